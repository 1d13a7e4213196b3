#include "Plugin/TolvaneAudioProcessor.h"

#include "ParameterHelpers.h"
#include "TestSignals.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include "LoopStopper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout layoutOf(const Set& input, const Set& output,
                                           const Set& compare = Set::disabled())
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(input);
    layout.inputBuses.add(compare);
    layout.outputBuses.add(output);
    return layout;
}

juce::AudioBuffer<float> noise(int channels, int samples, juce::int64 seed)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    juce::Random random(seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int s = 0; s < samples; ++s)
            buffer.setSample(ch, s, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}

bool identical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch),
                        sizeof(float) * (size_t)a.getNumSamples()) != 0)
            return false;
    return true;
}

std::vector<float> levelsOf(TolvaneAudioProcessor& processor)
{
    std::vector<float> levels(processor.eqProcessor->getNumBands(), -1.0f), changes(levels.size());
    processor.eqProcessor->getLevels(levels, changes);
    return levels;
}
} // namespace

TEST(TolvaneAudioProcessor, BusLayouts)
{
    TolvaneAudioProcessor processor;
    struct Case
    {
        Set input, output, compare;
        bool supported;
    };
    // Main mono or stereo, in and out alike, with no, a mono or a stereo compare input.
    const Case cases[] = {
        {Set::mono(), Set::mono(), Set::disabled(), true},
        {Set::stereo(), Set::stereo(), Set::disabled(), true},
        {Set::mono(), Set::mono(), Set::mono(), true},
        {Set::mono(), Set::mono(), Set::stereo(), true},
        {Set::stereo(), Set::stereo(), Set::mono(), true},
        {Set::stereo(), Set::stereo(), Set::stereo(), true},
        {Set::stereo(), Set::stereo(), Set::create5point1(), false},
        {Set::mono(), Set::stereo(), Set::disabled(), false},
        {Set::stereo(), Set::mono(), Set::disabled(), false},
        {Set::stereo(), Set::disabled(), Set::disabled(), false},
        {Set::disabled(), Set::stereo(), Set::stereo(), false},
        {Set::create5point1(), Set::create5point1(), Set::disabled(), false},
        {Set::stereo(), Set::create5point1(), Set::disabled(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(processor.checkBusesLayoutSupported(layoutOf(c.input, c.output, c.compare)), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription() << ", compare "
            << c.compare.getDescription();

    // By default the compare input is off: the plug-in looks as it always did.
    EXPECT_EQ(processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    ASSERT_EQ(processor.getBusCount(true), 2);
    EXPECT_EQ(processor.getBus(true, 1)->getName(), "Compare");
    EXPECT_FALSE(processor.getBus(true, 1)->isEnabledByDefault());
}

TEST(TolvaneAudioProcessor, Identity)
{
    TolvaneAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "Tolvane");
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);

    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), "Default");
    processor.setCurrentProgram(3);
    processor.changeProgramName(0, "Renamed");
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), "Default");
}

TEST(TolvaneAudioProcessor, Parameters)
{
    TolvaneAudioProcessor processor;
    const auto& all = processor.getParameters();
    ASSERT_EQ(all.size(), 2);

    auto* time = dynamic_cast<juce::RangedAudioParameter*>(all[0]);
    auto* res = dynamic_cast<juce::RangedAudioParameter*>(all[1]);
    ASSERT_NE(time, nullptr);
    ASSERT_NE(res, nullptr);

    EXPECT_EQ(time->getParameterID(), "time");
    EXPECT_EQ(time->getName(100), "Time");
    EXPECT_EQ(time->getNormalisableRange().start, 10.0f);
    EXPECT_EQ(time->getNormalisableRange().end, 500.0f);
    EXPECT_EQ(time->convertFrom0to1(time->getDefaultValue()), 50.0f);
    EXPECT_FALSE(time->isDiscrete());

    EXPECT_EQ(res->getParameterID(), "res");
    EXPECT_EQ(res->getName(100), "Res");
    EXPECT_EQ(res->getNormalisableRange().start, 0.0f);
    EXPECT_EQ(res->getNormalisableRange().end, 7.0f);
    EXPECT_EQ(res->convertFrom0to1(res->getDefaultValue()), 1.0f);
    EXPECT_TRUE(res->isDiscrete());
    EXPECT_EQ(res->getNumSteps(), 8);

    for (auto* parameter : {time, res})
    {
        EXPECT_FALSE(parameter->isAutomatable());
        EXPECT_FALSE(parameter->isMetaParameter());
        EXPECT_FALSE(parameter->isBoolean());
        EXPECT_EQ(parameter->getLabel(), "");
        EXPECT_EQ(parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }

    // "time" takes any value of its range; "res" snaps to whole resolutions.
    time->setValueNotifyingHost(time->convertTo0to1(123.4f));
    EXPECT_NEAR(processor.parameters.getRawParameterValue("time")->load(), 123.4f, 1e-3f);
    res->setValueNotifyingHost(res->convertTo0to1(3.4f));
    EXPECT_EQ(processor.parameters.getRawParameterValue("res")->load(), 3.0f);
    res->setValueNotifyingHost(1.5f);
    EXPECT_EQ(processor.parameters.getRawParameterValue("res")->load(), 7.0f);
}

TEST(TolvaneAudioProcessor, ControllerStartsAtTheDefaultResolutionWithoutABank)
{
    TolvaneAudioProcessor processor;
    EXPECT_EQ(processor.eqProcessor->getResolution(), 1);
    EXPECT_EQ(processor.eqProcessor->getNumBands(), 0u);

    // Audio before prepareToPlay passes through and builds nothing.
    auto buffer = noise(2, 256, 1);
    const auto original = buffer;
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    EXPECT_TRUE(identical(buffer, original));
    EXPECT_EQ(processor.eqProcessor->getNumBands(), 0u);
}

TEST(TolvaneAudioProcessor, PassesAudioThroughBitForBit)
{
    for (int channels : {2, 1})
    {
        TolvaneAudioProcessor processor;
        const auto set = channels == 2 ? Set::stereo() : Set::mono();
        ASSERT_TRUE(processor.setBusesLayout(layoutOf(set, set)));
        processor.prepareToPlay(44100, 4097);

        juce::int64 seed = 7;
        for (int blockSize : {1, 37, 511, 512, 4097, 0, 129})
        {
            auto buffer = noise(channels, blockSize, seed++);
            const auto original = buffer;
            juce::MidiBuffer midi;
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 0);
            processor.processBlock(buffer, midi);
            EXPECT_TRUE(identical(buffer, original)) << channels << " channels, block " << blockSize;
            EXPECT_EQ(midi.getNumEvents(), 1);
        }
    }
}

TEST(TolvaneAudioProcessor, BadSamplesPassThroughAndTheAnalysisRecovers)
{
    // NaN, infinities and overflowing values pass through bit for bit; the levels stay finite and
    // a sine after them reads true again.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1.0e30f};
    for (const float value : bad)
    {
        TolvaneAudioProcessor processor;
        ASSERT_TRUE(processor.setBusesLayout(layoutOf(Set::stereo(), Set::stereo())));
        processor.prepareToPlay(48000, 512);
        const auto sine = testsignals::sine(440, 48000, 512 * 188);
        for (size_t start = 0; start < sine.size(); start += 512)
        {
            juce::AudioBuffer<float> buffer(2, 512);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, sine.data() + start, 512);
            if (start == 512 * 47)
                for (int s = 100; s < 300; ++s)
                    buffer.setSample(s % 2, s, value);
            const auto original = buffer;
            juce::MidiBuffer midi;
            processor.processBlock(buffer, midi);
            ASSERT_TRUE(identical(buffer, original)) << value;
            for (float level : levelsOf(processor))
                ASSERT_TRUE(std::isfinite(level)) << value;
        }
        EXPECT_NEAR(levelsOf(processor)[16], 0.7071f, 0.003f) << value;
    }
}

TEST(TolvaneAudioProcessor, AnalysesEveryInputChannel)
{
    // Stereo: a sine on the left only reads half; mono: the one channel reads at full weight.
    for (const auto& [channels, expected] : {std::pair{2, 0.7071f / 2}, std::pair{1, 0.7071f}})
    {
        TolvaneAudioProcessor processor;
        const auto set = channels == 2 ? Set::stereo() : Set::mono();
        ASSERT_TRUE(processor.setBusesLayout(layoutOf(set, set)));
        processor.prepareToPlay(48000, 480);
        const auto sine = testsignals::sine(440, 48000, 48000);
        for (size_t start = 0; start < sine.size(); start += 480)
        {
            juce::AudioBuffer<float> buffer(channels, 480);
            buffer.clear();
            buffer.copyFrom(0, 0, sine.data() + start, 480);
            juce::MidiBuffer midi;
            processor.processBlock(buffer, midi);
        }
        const auto levels = levelsOf(processor);
        ASSERT_EQ(levels.size(), 33u);
        EXPECT_NEAR(levels[16], expected, 0.003f) << channels;
    }
}

TEST(TolvaneAudioProcessor, PrepareToPlayAppliesTheCurrentTime)
{
    TolvaneAudioProcessor processor;
    auto* time = processor.parameters.getParameter("time");
    time->setValueNotifyingHost(time->convertTo0to1(20.0f)); // two updates per level
    processor.prepareToPlay(44100, 441);
    juce::AudioBuffer<float> buffer(2, 441);
    const auto sine = testsignals::sine(440, 44100, 441);
    buffer.copyFrom(0, 0, sine.data(), 441);
    buffer.copyFrom(1, 0, sine.data(), 441);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    const float first = levelsOf(processor)[16];

    time->setValueNotifyingHost(time->convertTo0to1(10.0f));
    processor.prepareToPlay(44100, 441);
    buffer.copyFrom(0, 0, sine.data(), 441);
    buffer.copyFrom(1, 0, sine.data(), 441);
    processor.processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(first, levelsOf(processor)[16] / 2.0f);
}

TEST(TolvaneAudioProcessor, TheStandaloneOffersJackAmongItsDeviceTypes)
{
    // The Standalone's device list is the framework's, built with JACK support (libjack is loaded
    // when the type is used, so a desktop without JACK still starts): with JACK or PipeWire's JACK
    // a user finds a device.
    juce::AudioDeviceManager devices;
    juce::StringArray names;
    for (auto* type : devices.getAvailableDeviceTypes())
        names.add(type->getTypeName());
    EXPECT_TRUE(names.contains("JACK")) << names.joinIntoString(", ");
    EXPECT_TRUE(names.contains("ALSA")) << names.joinIntoString(", ");
}

namespace
{
using testloop::LoopStopper;

} // namespace

TEST(TolvaneAudioProcessor, ParametersReachTheAnalysisWithNoEditor)
{
    // No editor anywhere: the host's values are the ones the analysis uses. On the message thread
    // (a generic parameter view, a restore) they apply at once.
    TolvaneAudioProcessor processor;
    processor.prepareToPlay(48000, 512);
    testparameters::set(processor, "res", 7.0f);
    EXPECT_EQ(processor.eqProcessor->getNumBands(), 2169u);
    testparameters::set(processor, "time", 230.0f);
    EXPECT_EQ(processor.eqProcessor->getRmsTime(), 230.0f);

    // From a host's own thread (VST2 setParameter, an LV2 control message): on the message thread
    // shortly after, by the processor's timer, never on the calling thread.
    const auto generation = processor.eqProcessor->getLayoutGeneration();
    std::thread([&] { testparameters::set(processor, "res", 0.0f); }).join();
    EXPECT_EQ(processor.eqProcessor->getLayoutGeneration(), generation) << "rebuilt on the host's thread";
    {
        LoopStopper stopper(300);
        juce::MessageManager::getInstance()->runDispatchLoop(); // the message loop runs once a process
    }
    EXPECT_EQ(processor.eqProcessor->getNumBands(), 11u);
    EXPECT_EQ(processor.eqProcessor->getLayoutGeneration(), generation + 1);

    // A value set before the first prepare is the one the bank is built at.
    TolvaneAudioProcessor fresh;
    std::thread([&] { testparameters::set(fresh, "res", 5.0f); }).join();
    fresh.prepareToPlay(48000, 512);
    EXPECT_EQ(fresh.eqProcessor->getNumBands(), 543u);
    EXPECT_EQ(fresh.eqProcessor->getLayoutGeneration(), 1u) << "built once, at the parameter's value";
}

TEST(TolvaneAudioProcessor, SharpBandsReadAToneWhereItIs)
{
    // Chosen while playing, the sharp bands reach the analysis by the processor's timer: a tone at
    // a band's centre reads 1/sqrt(2) of its amplitude there and at least 40 dB less two third-
    // octave bands away.
    TolvaneAudioProcessor processor;
    processor.prepareToPlay(48000, 512);
    processor.displaySettings->sharpBands = true;
    {
        LoopStopper stopper(300);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }
    ASSERT_TRUE(processor.eqProcessor->getSharpBands());
    const auto layout = processor.eqProcessor->getBandLayout();
    const double centre = layout.bands[20].centreFrequency;
    const auto sine = testsignals::sine(centre, 48000, 188 * 512);
    for (size_t start = 0; start < sine.size(); start += 512)
    {
        juce::AudioBuffer<float> buffer(2, 512);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, sine.data() + start, 512);
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
    }
    const auto levels = levelsOf(processor);
    EXPECT_NEAR(20.0 * std::log10(levels[20] * std::sqrt(2.0)), 0.0, 0.05) << centre << " Hz";
    for (const size_t other : {18, 22})
        EXPECT_GT(20.0 * std::log10(levels[20] / levels[other]), 40.0) << layout.bands[other].centreFrequency;
}

TEST(TolvaneAudioProcessor, TheCompareInputIsMeasuredBesideTheMainOneAndNeverHeard)
{
    // Stereo main with a stereo compare input: the compare input equal to the main one reads the
    // same in every band; 6 dB lower (half the amplitude) it reads 6.02 dB lower in the tone's band;
    // the output is the main input bit for bit whatever the compare input carries; a host that
    // hands no buffer for the compare input (a block of the main channels only) changes nothing.
    const auto levelsIn = [](TolvaneAudioProcessor& processor, bool compare)
    {
        std::vector<float> levels(processor.eqProcessor->getNumBands(), -1.0f), changes(levels.size());
        if (compare)
            EXPECT_TRUE(processor.eqProcessor->getCompareLevels(levels, changes));
        else
            processor.eqProcessor->getLevels(levels, changes);
        return levels;
    };
    for (const float compareGain : {1.0f, 0.5f})
    {
        SCOPED_TRACE(compareGain);
        TolvaneAudioProcessor processor;
        ASSERT_TRUE(processor.setBusesLayout(layoutOf(Set::stereo(), Set::stereo(), Set::stereo())));
        processor.prepareToPlay(48000, 480);
        ASSERT_TRUE(processor.eqProcessor->getCompare());
        const auto sine = testsignals::sine(1000, 48000, 48000);
        juce::int64 seed = 3;
        for (size_t start = 0; start < sine.size(); start += 480)
        {
            juce::AudioBuffer<float> buffer(4, 480);
            auto other = noise(2, 480, seed++);
            for (int ch = 0; ch < 2; ++ch)
            {
                buffer.copyFrom(ch, 0, sine.data() + start, 480);
                buffer.addFrom(ch, 0, other, ch, 0, 480, 0.01f);
                buffer.copyFrom(ch + 2, 0, buffer, ch, 0, 480);
                buffer.applyGain(ch + 2, 0, 480, compareGain);
            }
            const auto original = buffer;
            juce::MidiBuffer midi;
            processor.processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ(
                    std::memcmp(buffer.getReadPointer(ch), original.getReadPointer(ch), 480 * sizeof(float)),
                    0);
        }
        const auto main = levelsIn(processor, false), compare = levelsIn(processor, true);
        ASSERT_EQ(main.size(), compare.size());
        const auto toneBand = static_cast<size_t>(std::max_element(main.begin(), main.end()) - main.begin());
        const auto differenceDb = [&](size_t band)
        {
            return 20.0 * std::log10(static_cast<double>(main[band]) / static_cast<double>(compare[band]));
        };
        if (compareGain == 1.0f)
        {
            for (size_t band = 0; band < main.size(); ++band)
                ASSERT_EQ(main[band], compare[band]) << band;
        }
        else
            EXPECT_NEAR(differenceDb(toneBand), 6.02, 0.05);

        // No buffer for the compare input: the main analysis and the output go on as before.
        const auto before = levelsIn(processor, true);
        juce::AudioBuffer<float> mainOnly(2, 480);
        for (int ch = 0; ch < 2; ++ch)
            mainOnly.copyFrom(ch, 0, sine.data(), 480);
        const auto original = mainOnly;
        juce::MidiBuffer midi;
        processor.processBlock(mainOnly, midi);
        EXPECT_TRUE(identical(mainOnly, original));
        EXPECT_EQ(levelsIn(processor, true), before) << "the compare bank is left alone";
    }

    // With the compare input off there is no compare bank.
    TolvaneAudioProcessor plain;
    plain.prepareToPlay(48000, 480);
    std::vector<float> levels(plain.eqProcessor->getNumBands()), changes(levels.size());
    EXPECT_FALSE(plain.eqProcessor->getCompareLevels(levels, changes));
}
