# A fault of the framework's VST2 wrapper (JUCE 7.0.5), mended in a copy that the VST2 target
# compiles instead of the framework's file: when the host aliases its output channels or passes a
# null one, the wrapper copies the block into temporary channels of twice the block size the host
# announced (effSetBlockSize); a longer block writes past them (a heap overflow from 1025 samples
# with 512 announced). The copy processes such a block in slices of the announced size, as the
# patched VST3 wrapper does.
#   tolvane_patch_vst2_wrapper(<VST2 wrapper target>)
# The change fails the configuration unless its text is there exactly once (cmake/ReplaceOnce.cmake).

include("${CMAKE_CURRENT_LIST_DIR}/ReplaceOnce.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/WrapperCopy.cmake")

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
    tolvane_read_framework_source(wrapper juce_audio_plugin_client/VST/juce_VST_Wrapper.cpp)
    tolvane_slice_vst2_wrapper_text(wrapper)
    # Its quoted includes ("../utility/...") resolve from the framework's own folder.
    tolvane_compile_wrapper_copy(VST VST2 "${wrapper}" juce_VST_Wrapper_sliced.cpp ${vst2_target}
                                 "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST")
endfunction()
