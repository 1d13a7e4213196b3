#pragma once

// The VST3 build loaded with dlopen and driven through the plain VST3 interfaces, as a VST3 host
// does: the framework's wrapper runs as it does in a host.
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <dlfcn.h>

#include <cstring>

namespace vst3harness
{
using namespace Steinberg;

/** The plug-in's audio processor, set up for stereo 48 kHz with the given block size. */
class Vst3Plugin
{
public:
    explicit Vst3Plugin(int32 maxBlock)
    {
        library = dlopen(TOLVANE_VST3_BINARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        using Entry = bool (*)(void*);
        using Factory = IPluginFactory* (*)();
        if (auto entry = reinterpret_cast<Entry>(dlsym(library, "ModuleEntry")))
            entry(library);
        auto getFactory = reinterpret_cast<Factory>(dlsym(library, "GetPluginFactory"));
        factory = getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
            return;
        const TUID componentIid = INLINE_UID(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
        const TUID processorIid = INLINE_UID(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info{};
            if (factory->getClassInfo(i, &info) == kResultOk &&
                std::strcmp(info.category, kVstAudioEffectClass) == 0)
                factory->createInstance(info.cid, componentIid, reinterpret_cast<void**>(&component));
        }
        if (component == nullptr || component->initialize(nullptr) != kResultOk)
            return;
        component->queryInterface(processorIid, reinterpret_cast<void**>(&processor));
        if (processor == nullptr)
            return;
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, maxBlock, 48000.0};
        processor->setupProcessing(setup);
        component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
        component->setActive(true);
        processor->setProcessing(true);
    }

    ~Vst3Plugin()
    {
        if (processor != nullptr)
        {
            processor->setProcessing(false);
            component->setActive(false);
            processor->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (library != nullptr)
        {
            if (auto exit = reinterpret_cast<bool (*)()>(dlsym(library, "ModuleExit")))
                exit();
            dlclose(library);
        }
    }

    /** One process() call on stereo buffers, as a host makes it each block; with compare
        channels (compareChannels of them) the second input bus carries them. */
    tresult process(float* const* in, float* const* out, int32 numSamples, float* const* compare = nullptr,
                    int32 compareChannels = 0)
    {
        Vst::AudioBusBuffers inputs[2]{}, outputs{};
        inputs[0].numChannels = outputs.numChannels = 2;
        inputs[0].channelBuffers32 = const_cast<float**>(in);
        inputs[1].numChannels = compareChannels;
        inputs[1].channelBuffers32 = const_cast<float**>(compare);
        outputs.channelBuffers32 = const_cast<float**>(out);
        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = compare != nullptr ? 2 : 1;
        data.numOutputs = 1;
        data.inputs = inputs;
        data.outputs = &outputs;
        return processor->process(data);
    }

    /** Restarts processing with the given arrangements (main in and out, compare in), the compare
        bus activated when its arrangement has channels; the plug-in's answer. */
    tresult arrange(Vst::SpeakerArrangement main, Vst::SpeakerArrangement compare)
    {
        processor->setProcessing(false);
        component->setActive(false);
        Vst::SpeakerArrangement ins[] = {main, compare}, outs[] = {main};
        const auto result = processor->setBusArrangements(ins, 2, outs, 1);
        component->activateBus(Vst::kAudio, Vst::kInput, 1, compare != 0);
        component->setActive(true);
        processor->setProcessing(true);
        return result;
    }

    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
};
} // namespace vst3harness
