# A gap of the framework's LV2 wrapper (JUCE 7.0.5), mended in a copy that the LV2 target compiles
# instead of the framework's file: it takes the host's maximum block length only from an option of
# exactly the size of its declared type, and refuses to instantiate otherwise. Audacity 3.2 passes
# the option as an atom:Int holding a 64-bit value, so the plug-in never loaded there ("incompatible"
# at every start). The copy also reads such an 8-byte atom:Int (a positive value only).
#   tolvane_patch_lv2_wrapper(<LV2 wrapper target>)
# The change fails the configuration unless its text is there exactly once (cmake/ReplaceOnce.cmake).

include("${CMAKE_CURRENT_LIST_DIR}/ReplaceOnce.cmake")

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
    set(${variable} "${wrapper}" PARENT_SCOPE)
endfunction()

function(tolvane_patch_lv2_wrapper lv2_target)
    set(client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    if(NOT EXISTS "${client_dir}/LV2/juce_LV2_Client.cpp")
        message(FATAL_ERROR "PatchLv2Wrapper: the framework's LV2 wrapper is not at ${client_dir}")
    endif()
    file(READ "${client_dir}/LV2/juce_LV2_Client.cpp" wrapper)
    # The framework's sources end their lines with CR LF.
    string(REPLACE "\r\n" "\n" wrapper "${wrapper}")
    tolvane_widen_lv2_wrapper_text(wrapper)

    set(patched_dir "${CMAKE_CURRENT_BINARY_DIR}/lv2-wrapper")
    file(WRITE "${patched_dir}/juce_LV2_Client_options.cpp.new" "${wrapper}")
    file(COPY_FILE "${patched_dir}/juce_LV2_Client_options.cpp.new" "${patched_dir}/juce_LV2_Client_options.cpp"
         ONLY_IF_DIFFERENT)

    # The framework's unity file for LV2 only includes the wrapper: the copy takes its place.
    get_target_property(sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
    list(FILTER sources EXCLUDE REGEX "juce_audio_plugin_client_LV2\\.cpp$")
    list(APPEND sources "${patched_dir}/juce_LV2_Client_options.cpp")
    set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES "${sources}")
    target_include_directories(${lv2_target} PRIVATE "${client_dir}/LV2")
endfunction()
