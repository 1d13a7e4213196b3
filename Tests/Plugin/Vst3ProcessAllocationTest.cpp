// Included into the real-time test binary (which counts every allocation): loads the VST3 build with
// dlopen and drives it through the plain VST3 interfaces, as a VST3 host does, so the wrapper's own
// work in process() is counted too.
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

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

    /** One process() call on stereo buffers, as a host makes it each block. */
    tresult process(float* const* in, float* const* out, int32 numSamples)
    {
        Vst::AudioBusBuffers inputs{}, outputs{};
        inputs.numChannels = outputs.numChannels = 2;
        inputs.channelBuffers32 = const_cast<float**>(in);
        outputs.channelBuffers32 = const_cast<float**>(out);
        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inputs;
        data.outputs = &outputs;
        return processor->process(data);
    }

    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
};
} // namespace vst3harness

TEST(RealtimeSafety, Vst3ProcessCallsAllocateNothing)
{
    // Every process() call a VST3 host makes, after the first: no allocation, in the wrapper or in
    // the plug-in.
    vst3harness::Vst3Plugin plugin(512);
    ASSERT_NE(plugin.processor, nullptr) << "the VST3 build did not load";
    std::vector<float> left(512, 0.25f), right(512, -0.25f), outLeft(512), outRight(512);
    float* inputs[] = {left.data(), right.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};
    ASSERT_EQ(plugin.process(inputs, outputs, 512), Steinberg::kResultTrue);

    const long before = countedAllocations.load();
    countingThisThread = true;
    for (int block = 0; block < 100; ++block)
        plugin.process(inputs, outputs, block % 2 == 0 ? 512 : 97);
    countingThisThread = false;
    EXPECT_EQ(countedAllocations.load() - before, 0) << "over 100 process() calls";
    EXPECT_EQ(std::memcmp(outLeft.data(), left.data(), 97 * sizeof(float)), 0);
}
