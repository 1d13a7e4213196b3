# Two gaps of the framework's LV2 wrapper (JUCE 7.0.5), mended in a copy that the LV2 target compiles
# instead of the framework's file:
# - it takes the host's maximum block length only from an option of exactly the size of its
#   declared type, and refuses to instantiate otherwise. Audacity 3.2 passes the option as an
#   atom:Int holding a 64-bit value, so the plug-in never loaded there ("incompatible" at every
#   start). The copy also reads such an 8-byte atom:Int (a positive value only).
# - it copies every input port into its buffer, also an optional one (the compare input) that the
#   host left unconnected, whose buffer is null: a crash at the first block. The copy reads silence
#   there.
#   tolvane_patch_lv2_wrapper(<LV2 wrapper target>)
# The change fails the configuration unless its text is there exactly once (cmake/ReplaceOnce.cmake).

include("${CMAKE_CURRENT_LIST_DIR}/ReplaceOnce.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/WrapperCopy.cmake")

# The wrapper's text (LF line ends) with the change made; also run on altered copies by the build
# checks' test.
function(tolvane_widen_lv2_wrapper_text variable)
    set(wrapper "${${variable}}")
    replace_once(wrapper
        "            const auto blockSize = parser.parseNumericOption<int64_t> (findMatchingOption (options, blockLengthUrid));"
        "            const auto* blockLengthOption = findMatchingOption (options, blockLengthUrid);
            auto blockSize = parser.parseNumericOption<int64_t> (blockLengthOption);

            // Some hosts (Audacity 3.2) declare a 64-bit block length as an atom:Int.
            if (! blockSize.hasValue() && blockLengthOption != nullptr
                && blockLengthOption->type == mapFeature->map (mapFeature->handle, LV2_ATOM__Int)
                && blockLengthOption->size == sizeof (int64_t) && blockLengthOption->value != nullptr)
            {
                int64_t declared = 0;
                std::memcpy (&declared, blockLengthOption->value, sizeof (declared));

                if (declared > 0 && declared <= std::numeric_limits<int>::max())
                    blockSize = declared;
            }"
        "block length option")
    replace_once(wrapper
        "            audio.copyFrom (i, 0, ports.getBufferForAudioInput (i), audio.getNumSamples());"
        "        {
            // An optional input the host left unconnected reads silence.
            if (const auto* connected = ports.getBufferForAudioInput (i))
                audio.copyFrom (i, 0, connected, audio.getNumSamples());
            else
                audio.clear (i, 0, audio.getNumSamples());
        }"
        "unconnected input ports")
    set(${variable} "${wrapper}" PARENT_SCOPE)
endfunction()

function(tolvane_patch_lv2_wrapper lv2_target)
    tolvane_read_framework_source(wrapper juce_audio_plugin_client/LV2/juce_LV2_Client.cpp)
    tolvane_widen_lv2_wrapper_text(wrapper)
    tolvane_compile_wrapper_copy(LV2 LV2 "${wrapper}" juce_LV2_Client_options.cpp ${lv2_target}
                                 "${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2")
endfunction()
