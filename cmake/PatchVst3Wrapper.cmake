# Two faults of the framework's VST3 wrapper (JUCE 7.0.5), mended in a copy that the VST3 target
# compiles instead of the framework's file:
# - It copies every block into buffers it prepared for the maxSamplesPerBlock the host announced in
#   setupProcessing; a host that then sends more samples makes it write past them (one output
#   channel corrupted from 513 samples with 512 announced, a crash from 4096). The copy processes
#   such a block in slices of the announced size.
# - Its buffer mapping (juce_VST3Common.h) copies each input bus's channel mapping, a vector, on
#   every process() call: an allocation on the audio thread each block. The copy's mapping takes a
#   reference.
# - A host that breaks the bus rules once an auxiliary input (the compare input) is active (gives
#   it fewer channels, null pointers, or leaves it out) had the whole input replaced by silence,
#   the main input too, while process() returned OK: the main output went silent. The copy maps
#   each input bus as the host gives it where it is whole, and silence only where it is not.
#   tolvane_patch_vst3_wrapper(<VST3 wrapper target>)
# Each change fails the configuration unless its text is there exactly once (cmake/ReplaceOnce.cmake).

include("${CMAKE_CURRENT_LIST_DIR}/ReplaceOnce.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/WrapperCopy.cmake")

# The wrapper's and the buffer mapping's texts (LF line ends) with the changes made; also run on
# altered copies by the build checks' test.
function(tolvane_slice_vst3_wrapper_text wrapper_variable mapping_variable)
    set(wrapper "${${wrapper_variable}}")
    set(mapping "${${mapping_variable}}")
    replace_once(wrapper
        "            if      (processSetup.symbolicSampleSize == Vst::kSample32) processAudio<float>  (data);
            else if (processSetup.symbolicSampleSize == Vst::kSample64) processAudio<double> (data);"
        "            if      (processSetup.symbolicSampleSize == Vst::kSample32) processInSlices<float>  (data);
            else if (processSetup.symbolicSampleSize == Vst::kSample64) processInSlices<double> (data);"
        "process call")

    replace_once(wrapper
        "    //==============================================================================
    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)"
        "    //==============================================================================
    // A block longer than the maxSamplesPerBlock announced in setupProcessing (which every buffer
    // here was prepared for) is processed in slices of that size: the channel pointers of the
    // host's buses are moved along for each slice and put back after. Nothing is allocated.
    template <typename FloatType>
    void processInSlices (Vst::ProcessData& data)
    {
        const auto prepared = jmax ((Steinberg::int32) 1, processSetup.maxSamplesPerBlock);
        const auto total = data.numSamples;

        if (total <= prepared)
        {
            processAudio<FloatType> (data);
            return;
        }

        for (Steinberg::int32 done = 0; done < total; done += prepared)
        {
            moveBuses<FloatType> (data, done);
            data.numSamples = jmin (prepared, total - done);
            processAudio<FloatType> (data);
            moveBuses<FloatType> (data, -done);
        }

        data.numSamples = total;
    }

    // Moves every channel pointer of the input and output buses by offset samples; a pointer array
    // an output bus shares with an input bus is moved once.
    template <typename FloatType>
    static void moveBuses (Vst::ProcessData& data, Steinberg::int32 offset)
    {
        const auto move = [offset] (Vst::AudioBusBuffers& bus)
        {
            if (auto** channels = getAudioBusPointer (detail::Tag<FloatType>{}, bus))
                for (Steinberg::int32 channel = 0; channel < bus.numChannels; ++channel)
                    if (channels[channel] != nullptr)
                        channels[channel] += offset;
        };

        for (Steinberg::int32 i = 0; data.inputs != nullptr && i < data.numInputs; ++i)
            move (data.inputs[i]);

        for (Steinberg::int32 o = 0; data.outputs != nullptr && o < data.numOutputs; ++o)
        {
            const auto* pointers = getAudioBusPointer (detail::Tag<FloatType>{}, data.outputs[o]);
            bool shared = false;

            for (Steinberg::int32 i = 0; data.inputs != nullptr && i < data.numInputs; ++i)
                shared = shared || (pointers != nullptr && pointers == getAudioBusPointer (detail::Tag<FloatType>{}, data.inputs[i]));

            if (! shared)
                move (data.outputs[o]);
        }
    }

    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)"
        "slicing")

    # The buffer mapping, taken by reference.
    replace_once(mapping "            const auto mapping = map[busIndex];"
                         "            const auto& mapping = map[busIndex];" "mapping copy")
    # Each input bus as given where it is whole, whatever the others are.
    replace_once(mapping
        "        if (! validateLayouts<FloatType> (data.inputs, data.inputs + vstInputs, inputMap))
            return getBlankBuffer (usedChannels, (int) data.numSamples);
"
        "        // A bus the host gives broken (fewer channels, null pointers, left out) reads silence
        // in setUpInputChannels; the others, the main input among them, still reach the plug-in.
        ignoreUnused (usedChannels);
"
        "input layout check")
    replace_once(mapping
        "            if (mapping.isHostActive() && busIndex < vstInputs)
            {"
        "            const auto whole = [&] (Steinberg::Vst::AudioBusBuffers& bus)
            {
                auto** pointers = getAudioBusPointer (detail::Tag<FloatType>{}, bus);
                return pointers != nullptr && (size_t) bus.numChannels == mapping.size()
                       && std::none_of (pointers, pointers + bus.numChannels, [] (auto* p) { return p == nullptr; });
            };

            if (mapping.isHostActive() && busIndex < vstInputs && whole (data.inputs[busIndex]))
            {"
        "input bus copy")
    replace_once(wrapper "#include <juce_audio_processors/format_types/juce_VST3Common.h>"
                         "#include \"juce_VST3Common_noalloc.h\"" "mapping include")

    set(${wrapper_variable} "${wrapper}" PARENT_SCOPE)
    set(${mapping_variable} "${mapping}" PARENT_SCOPE)
endfunction()

function(tolvane_patch_vst3_wrapper vst3_target)
    tolvane_read_framework_source(wrapper juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp)
    tolvane_read_framework_source(mapping juce_audio_processors/format_types/juce_VST3Common.h)
    tolvane_slice_vst3_wrapper_text(wrapper mapping)
    tolvane_write_if_changed("${CMAKE_CURRENT_BINARY_DIR}/VST3-wrapper/juce_VST3Common_noalloc.h" "${mapping}")
    # Their quoted includes ("../utility/...") resolve from the framework's own folders.
    tolvane_compile_wrapper_copy(VST3 VST3 "${wrapper}" juce_VST3_Wrapper_sliced.cpp ${vst3_target}
                                 "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3"
                                 "${JUCE_MODULES_DIR}/juce_audio_processors/format_types")
endfunction()
