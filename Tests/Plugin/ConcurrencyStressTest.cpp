// Everything that may run at once in a host, at once: an audio thread with changing block sizes,
// the graph reading levels and painting on the message thread, and threads changing the
// resolution and RMS time, preparing at new rates and saving and restoring the state. Bounded
// iterations; the test command runs it under ThreadSanitizer with the processor, controller and
// graph code instrumented, where any data race is a failure.
#include "Editor/SpectrumGraphComponent.h"
#include "ParameterHelpers.h"
#include "Plugin/TolvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

TEST(ConcurrencyStress, AudioGraphSettingsPrepareAndStateAllAtOnce)
{
    TolvaneAudioProcessor processor;
    processor.prepareToPlay(48000, 512);
    SpectrumGraphComponent graph(processor.eqProcessor,
                                 static_cast<int>(processor.eqProcessor->getNumBands()),
                                 processor.displaySettings);
    graph.setBounds(0, 0, 320, 120);

    std::atomic<int> running{4};
    std::atomic<bool> audioDone{false};
    std::atomic<long> blocks{0};
    std::thread audio(
        [&]
        {
            const int sizes[] = {1, 64, 512, 2000, 8192, 37};
            juce::MidiBuffer midi;
            // At least 400 blocks, and on until the other threads are done, so all of them overlap.
            for (int i = 0; i < 400 || running > 1; ++i)
            {
                juce::AudioBuffer<float> buffer(2, sizes[i % 6]);
                for (int ch = 0; ch < 2; ++ch)
                    for (int s = 0; s < buffer.getNumSamples(); ++s)
                        buffer.setSample(ch, s, std::sin(0.05f * static_cast<float>(s + ch)));
                processor.processBlock(buffer, midi);
                ++blocks;
            }
            audioDone = true;
        });
    std::thread settings(
        [&]
        {
            for (int i = 0; i < 60; ++i)
            {
                processor.eqProcessor->setResolution(i % 8);
                processor.eqProcessor->setRmsTime(static_cast<float>(10 + 40 * (i % 12)));
            }
            --running;
        });
    std::thread preparing(
        [&]
        {
            const double rates[] = {44100.0, 48000.0, 96000.0, 22050.0};
            for (int i = 0; i < 40; ++i)
                processor.prepareToPlay(rates[i % 4], 512);
            --running;
        });
    std::thread state(
        [&]
        {
            for (int i = 0; i < 60; ++i)
            {
                // Peak marks switched on and off by the saved blocks, while the graph draws them.
                processor.displaySettings->peakHold = i % 3 != 0;
                juce::MemoryBlock block;
                processor.getStateInformation(block);
                processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
            }
            --running;
        });

    // The message thread: the graph's timer and paint, and level reads of the right size.
    int reads = 0;
    bool allFinite = true;
    bool countsMatch = true;
    juce::Image image(juce::Image::ARGB, 320, 120, true, juce::SoftwareImageType());
    while (running > 1 || !audioDone || reads < 50)
    {
        graph.timerCallback();
        {
            juce::Graphics g(image);
            graph.paintEntireComponent(g, false);
        }
        const auto layout = processor.eqProcessor->getBandLayout();
        std::vector<float> levels(layout.bands.size(), 0.0f), changes(levels.size(), 0.0f);
        processor.eqProcessor->getLevels(levels, changes);
        for (float level : levels)
            allFinite = allFinite && std::isfinite(level);
        if (layout.sampleRate >= 44100.0)
            countsMatch =
                countsMatch &&
                layout.bands.size() == static_cast<size_t>(BandLayout::fullBandCount(layout.resolution));
        ++reads;
        if (running == 1 && audioDone && reads >= 50)
            break;
    }
    audio.join();
    settings.join();
    preparing.join();
    state.join();

    EXPECT_GE(blocks.load(), 400);
    EXPECT_TRUE(allFinite);
    EXPECT_TRUE(countsMatch);
}
