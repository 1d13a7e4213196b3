// The loudness strip's meters as the processor runs them: only while the strip is chosen, with
// the audio passing untouched, and afresh when the host's transport starts from the top.
#include "Plugin/TolvaneAudioProcessor.h"

#include "LoopStopper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** A host's transport: playing or not, at a sample position. */
struct Transport final : juce::AudioPlayHead
{
    bool playing = false;
    juce::int64 sample = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setIsPlaying(playing);
        position.setTimeInSamples(sample);
        return position;
    }
};

using testloop::LoopStopper;

/** Plays seconds of a stereo 1 kHz tone at the peak level in dBFS, in blocks of 512. */
void play(TolvaneAudioProcessor& processor, double levelDb, double seconds, Transport* transport = nullptr)
{
    const double rate = 48000.0;
    const double amplitude = std::pow(10.0, levelDb / 20.0);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    const auto blocks = static_cast<int>(seconds * rate / 512.0);
    static juce::int64 n = 0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int s = 0; s < 512; ++s, ++n)
        {
            const auto x = static_cast<float>(amplitude * std::sin(2.0 * juce::MathConstants<double>::pi *
                                                                   1000.0 * static_cast<double>(n) / rate));
            buffer.setSample(0, s, x);
            buffer.setSample(1, s, x);
        }
        const juce::AudioBuffer<float> input(buffer);
        processor.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ(std::memcmp(buffer.getReadPointer(ch), input.getReadPointer(ch), 512 * sizeof(float)),
                      0);
        if (transport != nullptr)
            transport->sample += 512;
    }
}
} // namespace

TEST(ProcessorLoudness, MeasuredOnlyWhileTheStripIsChosen)
{
    TolvaneAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    play(processor, -23.0, 2.0);
    EXPECT_EQ(processor.stripMeters->samplesMeasured(), 0) << "no strip, no cost";

    processor.displaySettings->set(DisplayChoice::loudness, 1);
    play(processor, -23.0, 5.0);
    const auto figures = processor.stripMeters->figures();
    EXPECT_NEAR(figures.loudness.integrated, -23.0, 0.1);
    EXPECT_NEAR(figures.loudness.shortTerm, -23.0, 0.1);
    EXPECT_NEAR(figures.truePeakDbtp, -23.0, 0.2);
    EXPECT_NEAR(figures.correlation, 1.0f, 1e-4f) << "the same signal left and right";
}

TEST(ProcessorLoudness, TheTransportStartingFromTheTopStartsItAfresh)
{
    TolvaneAudioProcessor processor;
    Transport transport;
    processor.setPlayHead(&transport);
    processor.prepareToPlay(48000.0, 512);
    processor.displaySettings->set(DisplayChoice::loudness, 1);

    transport.playing = true;
    play(processor, -10.0, 4.0, &transport);
    EXPECT_NEAR(processor.stripMeters->figures().loudness.integrated, -10.0, 0.1);

    // Stopped and started again where it was: the programme goes on.
    transport.playing = false;
    play(processor, -10.0, 0.1, &transport);
    transport.playing = true;
    play(processor, -30.0, 4.0, &transport);
    EXPECT_GT(processor.stripMeters->figures().loudness.integrated, -20.0);

    // From the top: only what follows counts. (The processor's timer makes the loudness meter's
    // next fresh state meanwhile, as it does while a host plays.)
    transport.playing = false;
    play(processor, -30.0, 0.1, &transport);
    LoopStopper stopper(200);
    juce::MessageManager::getInstance()->runDispatchLoop(); // once a process
    transport.sample = 0;
    transport.playing = true;
    play(processor, -30.0, 4.0, &transport);
    EXPECT_NEAR(processor.stripMeters->figures().loudness.integrated, -30.0, 0.1);
    EXPECT_NEAR(processor.stripMeters->figures().truePeakDbtp, -30.0, 0.2)
        << "the true peak starts afresh too";
    processor.setPlayHead(nullptr);
}

TEST(ProcessorLoudness, TheUsersOwnTargetIsSavedWhileChosenAndReadOnlyWithinTheScale)
{
    const int own = static_cast<int>(DisplayChoice::loudnessTargets.size());
    juce::MemoryBlock saved;
    {
        TolvaneAudioProcessor processor;
        processor.displaySettings->set(DisplayChoice::loudnessTarget, own);
        processor.displaySettings->ownTarget = -18.5f;
        processor.getStateInformation(saved);
    }
    TolvaneAudioProcessor restored;
    restored.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_EQ(restored.displaySettings->get(DisplayChoice::loudnessTarget), own);
    EXPECT_EQ(restored.displaySettings->loudnessTargetLufs(), -18.5f);

    // Not written while another target is chosen; refused outside -70 to 0 LUFS.
    restored.displaySettings->set(DisplayChoice::loudnessTarget, 2);
    restored.getStateInformation(saved);
    const auto written =
        juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_NE(written, nullptr);
    EXPECT_FALSE(written->hasAttribute("loudnessTargetLufs"));
    EXPECT_EQ(restored.displaySettings->loudnessTargetLufs(), -16.0f);
    for (const char* bad : {"-500", "abc", "1", "-18.5x", "nan"})
    {
        TolvaneAudioProcessor processor;
        processor.displaySettings->set(DisplayChoice::loudnessTarget, own);
        processor.displaySettings->ownTarget = -18.5f;
        processor.getStateInformation(saved);
        // The block is the framework's binary wrapping of the XML: the attribute changed in it.
        auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
        ASSERT_NE(xml, nullptr);
        ASSERT_EQ(xml->getStringAttribute("loudnessTargetLufs"), "-18.5");
        xml->setAttribute("loudnessTargetLufs", bad);
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary(*xml, changed);
        TolvaneAudioProcessor reading;
        reading.setStateInformation(changed.getData(), static_cast<int>(changed.getSize()));
        EXPECT_EQ(reading.displaySettings->ownTarget.load(), -23.0f) << bad;
    }
}
