// Loads the built VST3, VST2 and LV2 plug-ins through JUCE's hosting classes, as a host does, and
// checks identity, I/O, parameters, bit-exact pass-through and the state round trip.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <cstring>

namespace
{
// lilv prefers a copy installed in ~/.lv2 to the build's: let it see the build's bundle and the
// system's LV2 specifications only, before any LV2 world is created.
const int lv2PathRestricted = ::setenv(
    "LV2_PATH",
    (juce::File(TOLVANE_LV2_PATH).getParentDirectory().getFullPathName() + ":/usr/lib/lv2").toRawUTF8(), 1);

struct FormatCase
{
    const char* formatName;
    const char* path;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.formatName;
}

class HostedPlugin : public ::testing::TestWithParam<FormatCase>
{
protected:
    void SetUp() override { formats.addDefaultFormats(); }

    juce::AudioPluginFormat* format()
    {
        for (auto* candidate : formats.getFormats())
            if (candidate->getName() == GetParam().formatName)
                return candidate;
        return nullptr;
    }

    std::unique_ptr<juce::PluginDescription> describe()
    {
        auto* pluginFormat = format();
        if (pluginFormat == nullptr)
            return nullptr;

        juce::String identifier = GetParam().path;
        if (juce::String(GetParam().formatName) == "LV2")
        {
            // LV2 plug-ins are found by URI once their bundle's folder is searched.
            const juce::FileSearchPath folder(
                juce::File(GetParam().path).getParentDirectory().getFullPathName());
            for (const auto& uri : pluginFormat->searchPathsForPlugins(folder, false, false))
                if (uri.contains("kestrune"))
                    identifier = uri;
        }
        juce::OwnedArray<juce::PluginDescription> found;
        pluginFormat->findAllTypesForFile(found, identifier);
        return found.isEmpty() ? nullptr : std::make_unique<juce::PluginDescription>(*found[0]);
    }

    std::unique_ptr<juce::AudioPluginInstance> load(const juce::PluginDescription& description)
    {
        juce::String error;
        auto instance = formats.createPluginInstance(description, 48000, 512, error);
        EXPECT_TRUE(error.isEmpty()) << error;
        return instance;
    }

    static juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& instance,
                                                         const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName(100) == name)
                return parameter;
        return nullptr;
    }

    juce::AudioPluginFormatManager formats;
};
} // namespace

TEST_P(HostedPlugin, IdentityAndParameters)
{
    const auto description = describe();
    ASSERT_NE(description, nullptr) << GetParam().path;
    EXPECT_EQ(description->name, "Tolvane");
    EXPECT_EQ(description->manufacturerName, "Kestrune");
    EXPECT_FALSE(description->isInstrument);
    const juce::String formatName = GetParam().formatName;
    // The compare input: none in VST2, an inactive auxiliary bus in VST3, two optional ports in LV2
    // (which the description counts; the instance starts with them off, as the others).
    EXPECT_EQ(description->numInputChannels, formatName == "LV2" ? 4 : 2);
    EXPECT_EQ(description->numOutputChannels, 2);
    if (formatName != "LV2")
    {
        EXPECT_TRUE(description->version.startsWith("1.0.2")) << description->version;
    }

    auto instance = load(*description);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getName(), "Tolvane");
    EXPECT_EQ(instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ(instance->getTotalNumOutputChannels(), 2);
    EXPECT_EQ(instance->getBusCount(true), formatName == "VST" ? 1 : 2);
    EXPECT_FALSE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());
    EXPECT_TRUE(instance->hasEditor());

    auto* time = parameterNamed(*instance, "Time");
    auto* res = parameterNamed(*instance, "Res");
    ASSERT_NE(time, nullptr);
    ASSERT_NE(res, nullptr);
    EXPECT_NEAR(time->getValue(), (50.0f - 10.0f) / 490.0f, 1e-5f);
    EXPECT_NEAR(res->getValue(), 1.0f / 7.0f, 1e-5f);
    if (formatName != "LV2") // LV2 has no notion of a parameter that cannot be automated
    {
        EXPECT_FALSE(time->isAutomatable());
        EXPECT_FALSE(res->isAutomatable());
    }
}

TEST_P(HostedPlugin, PassesAudioThroughBitForBit)
{
    const auto description = describe();
    ASSERT_NE(description, nullptr);
    auto instance = load(*description);
    ASSERT_NE(instance, nullptr);

    instance->prepareToPlay(48000, 512);
    juce::Random random(42);
    // Hosts send blocks of any size up to the one they announced, and some send more: 1024 and
    // 4096 with 512 announced are passed through whole too.
    for (int blockSize : {512, 101, 7, 512, 1024, 4096, 512})
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < blockSize; ++s)
                buffer.setSample(ch, s, random.nextFloat() * 2.0f - 1.0f);
        const juce::AudioBuffer<float> original(buffer);
        juce::MidiBuffer midi;
        instance->processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(std::memcmp(buffer.getReadPointer(ch), original.getReadPointer(ch),
                                  sizeof(float) * static_cast<size_t>(blockSize)),
                      0)
                << "channel " << ch << ", block " << blockSize;
    }
    instance->releaseResources();
}

TEST_P(HostedPlugin, StateRoundTripThroughTheHost)
{
    const auto description = describe();
    ASSERT_NE(description, nullptr);
    auto source = load(*description);
    auto target = load(*description);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);

    // Some formats (LV2) carry parameter changes to and from the plug-in with the audio: run a
    // block after each change, as a playing host would.
    const auto runBlock = [](juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        instance.processBlock(buffer, midi);
    };
    source->prepareToPlay(48000, 64);
    target->prepareToPlay(48000, 64);

    parameterNamed(*source, "Time")->setValueNotifyingHost(0.25f);
    parameterNamed(*source, "Res")->setValueNotifyingHost(5.0f / 7.0f);
    runBlock(*source);
    juce::MemoryBlock state;
    source->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    target->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    runBlock(*target);
    EXPECT_NEAR(parameterNamed(*target, "Time")->getValue(), 0.25f, 1e-5f);
    EXPECT_NEAR(parameterNamed(*target, "Res")->getValue(), 5.0f / 7.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedPlugin,
                         ::testing::Values(FormatCase{"VST3", TOLVANE_VST3_PATH},
                                           FormatCase{"VST", TOLVANE_VST2_PATH},
                                           FormatCase{"LV2", TOLVANE_LV2_PATH}),
                         [](const auto& testInfo) { return std::string(testInfo.param.formatName); });
