# A fault of the framework's VST2 wrapper (JUCE 7.0.5), mended in a copy that the VST2 target
# compiles instead of the framework's file: when the host aliases its output channels or passes a
# null one, the wrapper copies the block into temporary channels of twice the block size the host
# announced (effSetBlockSize); a longer block writes past them (a heap overflow from 1025 samples
# with 512 announced). The copy processes such a block in slices of the announced size, as the
# patched VST3 wrapper does.
#   tolvane_patch_vst2_wrapper(<VST2 wrapper target>)
# The change fails the configuration unless its text is there exactly once (cmake/ReplaceOnce.cmake).

include("${CMAKE_CURRENT_LIST_DIR}/ReplaceOnce.cmake")

# The wrapper's text (LF line ends) with the change made; also run on altered copies by the build
# checks' test.
function(tolvane_slice_vst2_wrapper_text variable)
    set(wrapper "${${variable}}")
    replace_once(wrapper
        "    void processReplacing (float** inputs, float** outputs, int32 sampleFrames)
    {
        jassert (! processor->isUsingDoublePrecision());
        internalProcessReplacing (inputs, outputs, sampleFrames, floatTempBuffers);
    }"
        "    // A block longer than the size the host announced is processed in slices of that size: the
    // temporary channels were made for twice it. Channel pointers are moved along on the stack, so
    // nothing is allocated; aliased outputs stay aliased.
    template <typename FloatType>
    void processInSlices (FloatType** inputs, FloatType** outputs, int32 sampleFrames,
                          VstTempBuffers<FloatType>& tmpBuffers)
    {
        constexpr int maxChannels = 64;
        const auto prepared = jmax ((int32) 1, blockSize);

        if (sampleFrames <= prepared || vstEffect.numInputs > maxChannels || vstEffect.numOutputs > maxChannels)
        {
            internalProcessReplacing (inputs, outputs, sampleFrames, tmpBuffers);
            return;
        }

        FloatType* slicedInputs[maxChannels] {};
        FloatType* slicedOutputs[maxChannels] {};

        for (int32 done = 0; done < sampleFrames; done += prepared)
        {
            for (int i = 0; i < vstEffect.numInputs; ++i)
                slicedInputs[i] = inputs[i] != nullptr ? inputs[i] + done : nullptr;

            for (int o = 0; o < vstEffect.numOutputs; ++o)
                slicedOutputs[o] = outputs[o] != nullptr ? outputs[o] + done : nullptr;

            internalProcessReplacing (slicedInputs, slicedOutputs, jmin (prepared, sampleFrames - done), tmpBuffers);
        }
    }

    void processReplacing (float** inputs, float** outputs, int32 sampleFrames)
    {
        jassert (! processor->isUsingDoublePrecision());
        processInSlices (inputs, outputs, sampleFrames, floatTempBuffers);
    }"
        "single-precision slicing")
    replace_once(wrapper
        "        internalProcessReplacing (inputs, outputs, sampleFrames, doubleTempBuffers);"
        "        processInSlices (inputs, outputs, sampleFrames, doubleTempBuffers);"
        "double-precision slicing")
    set(${variable} "${wrapper}" PARENT_SCOPE)
endfunction()

function(tolvane_patch_vst2_wrapper vst2_target)
    set(client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    if(NOT EXISTS "${client_dir}/VST/juce_VST_Wrapper.cpp")
        message(FATAL_ERROR "PatchVst2Wrapper: the framework's VST2 wrapper is not at ${client_dir}")
    endif()
    file(READ "${client_dir}/VST/juce_VST_Wrapper.cpp" wrapper)
    # The framework's sources end their lines with CR LF.
    string(REPLACE "\r\n" "\n" wrapper "${wrapper}")
    tolvane_slice_vst2_wrapper_text(wrapper)

    set(patched_dir "${CMAKE_CURRENT_BINARY_DIR}/vst2-wrapper")
    file(WRITE "${patched_dir}/juce_VST_Wrapper_sliced.cpp.new" "${wrapper}")
    file(COPY_FILE "${patched_dir}/juce_VST_Wrapper_sliced.cpp.new" "${patched_dir}/juce_VST_Wrapper_sliced.cpp"
         ONLY_IF_DIFFERENT)

    # The framework's unity file for VST2 only includes the wrapper: the copy takes its place.
    get_target_property(sources juce_audio_plugin_client_VST INTERFACE_SOURCES)
    list(FILTER sources EXCLUDE REGEX "juce_audio_plugin_client_VST2\\.cpp$")
    list(APPEND sources "${patched_dir}/juce_VST_Wrapper_sliced.cpp")
    set_property(TARGET juce_audio_plugin_client_VST PROPERTY INTERFACE_SOURCES "${sources}")
    # Its quoted includes ("../utility/...") resolve from the framework's own folder.
    target_include_directories(${vst2_target} PRIVATE "${client_dir}/VST")
endfunction()
