#include "Analysis/EQOptimizedProcessor.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

namespace
{
struct Controller
{
    std::atomic<float> rmsTime{10.0f};
    EQOptimizedProcessor processor;

    explicit Controller(int resolution, int channels = 2)
        : processor(rmsTime, BandLayout(resolution), channels)
    {
    }

    std::vector<float> levels()
    {
        std::vector<float> levels(processor.getNumBands(), -1.0f), changes(levels.size(), -1.0f);
        processor.getLevels(levels, changes);
        return levels;
    }

    void feed(const std::vector<std::vector<float>>& channels, int blockSize = 512)
    {
        std::vector<const float*> pointers(channels.size());
        for (size_t start = 0; start + static_cast<size_t>(blockSize) <= channels[0].size();
             start += static_cast<size_t>(blockSize))
        {
            for (size_t ch = 0; ch < channels.size(); ++ch)
                pointers[ch] = channels[ch].data() + start;
            processor.process(pointers.data(), blockSize, static_cast<int>(channels.size()));
        }
    }
};
} // namespace

TEST(AnalysisController, BuildsNothingBeforePrepare)
{
    Controller controller(1);
    EXPECT_EQ(controller.processor.getNumBands(), 0u);
    EXPECT_EQ(controller.processor.getResolution(), 1);
    EXPECT_EQ(controller.processor.getBandLayout(), BandLayout(1));

    std::vector<float> levels(33, 3.0f), changes(33, 3.0f);
    controller.processor.getLevels(levels, changes);
    EXPECT_EQ(levels, std::vector<float>(33, 3.0f));

    // Neither audio nor settings may build from an unknown sample rate.
    controller.processor.setRmsTime(200);
    controller.processor.setResolution(3);
    controller.feed({testsignals::sine(440, 44100, 1024), testsignals::sine(440, 44100, 1024)});
    EXPECT_EQ(controller.processor.getNumBands(), 0u);
    EXPECT_EQ(controller.processor.getResolution(), 3);

    controller.processor.prepare(44100, 512);
    EXPECT_EQ(controller.processor.getNumBands(), 135u);
}

TEST(AnalysisController, PrepareBuildsTheLayoutAndAppliesTheRmsTime)
{
    Controller smoothed(1), raw(1);
    smoothed.rmsTime = 20.0f; // two updates
    smoothed.processor.prepare(44100, 512);
    raw.processor.prepare(44100, 512);
    EXPECT_EQ(smoothed.processor.getNumBands(), 33u);

    BandLayout expected(1);
    expected.computeBands(44100);
    EXPECT_EQ(smoothed.processor.getBandLayout(), expected);

    const auto sine = testsignals::sine(440, 44100, 512);
    smoothed.feed({sine, sine});
    raw.feed({sine, sine});
    EXPECT_FLOAT_EQ(smoothed.levels()[16], raw.levels()[16] / 2.0f);
    EXPECT_GT(raw.levels()[16], 0.1f);
}

TEST(AnalysisController, EveryRebuildStartsAfresh)
{
    Controller controller(0);
    controller.processor.prepare(48000, 256);
    const auto sine = testsignals::sine(440, 48000, 4800);
    controller.feed({sine, sine});
    EXPECT_GT(controller.levels()[5], 0.5f);

    controller.processor.setResolution(0); // same resolution: still a new bank
    EXPECT_EQ(controller.levels(), std::vector<float>(11, 0.0f));

    controller.feed({sine, sine});
    controller.processor.prepare(48000, 256); // same arguments: still a new bank
    EXPECT_EQ(controller.levels(), std::vector<float>(11, 0.0f));

    controller.processor.setResolution(2);
    EXPECT_EQ(controller.processor.getNumBands(), 67u);
    EXPECT_EQ(controller.processor.getBandLayout().sampleRate, 48000.0);
}

TEST(AnalysisController, IgnoresResolutionsOutsideTheGrids)
{
    Controller controller(4);
    controller.processor.prepare(44100, 512);
    for (int resolution : {-1, 8, 1000})
    {
        controller.processor.setResolution(resolution);
        EXPECT_EQ(controller.processor.getResolution(), 4);
        EXPECT_EQ(controller.processor.getNumBands(), 271u);
    }
}

TEST(AnalysisController, LayoutCopiesAreIndependent)
{
    Controller controller(1);
    controller.processor.prepare(44100, 512);
    auto copy = controller.processor.getBandLayout();
    copy.bands.clear();
    copy.resolution = 5;
    EXPECT_EQ(controller.processor.getNumBands(), 33u);
    EXPECT_EQ(controller.processor.getResolution(), 1);
}

TEST(AnalysisController, BankIsNeverToldMoreChannelsThanItGets)
{
    const auto sine = testsignals::sine(440, 44100, 44100);

    // A stereo controller given one channel analyses that channel alone, at full weight.
    Controller stereoConfigured(0, 2);
    stereoConfigured.rmsTime = 50.0f;
    stereoConfigured.processor.prepare(44100, 512);
    stereoConfigured.feed({sine});
    EXPECT_NEAR(stereoConfigured.levels()[5], 0.7071f, 0.002f);

    // A mono controller given two channels reads only the first.
    Controller monoConfigured(0, 1);
    monoConfigured.rmsTime = 50.0f;
    monoConfigured.processor.prepare(44100, 512);
    monoConfigured.feed({sine, testsignals::negated(sine)});
    EXPECT_EQ(monoConfigured.levels(), stereoConfigured.levels());
}

TEST(AnalysisController, EmptyLayoutAnalysesNothing)
{
    Controller controller(1);
    controller.processor.prepare(800, 64);
    EXPECT_EQ(controller.processor.getNumBands(), 0u);
    controller.feed({testsignals::sine(100, 800, 640)}, 64);
    std::vector<float> none, noChanges;
    controller.processor.getLevels(none, noChanges);
    EXPECT_TRUE(none.empty());
}

TEST(AnalysisController, ConcurrentUseFromAudioAndMessageThreads)
{
    // Audio keeps flowing while the editor reads levels and the settings change the bank.
    Controller controller(1);
    controller.processor.prepare(48000, 480);
    std::atomic<bool> running{true};
    std::thread audio(
        [&]
        {
            const auto sine = testsignals::sine(1000, 48000, 480);
            const float* pointers[] = {sine.data(), sine.data()};
            while (running)
                controller.processor.process(pointers, 480, 2);
        });

    for (int i = 0; i < 200; ++i)
    {
        controller.processor.setResolution(i % 4);
        controller.processor.setRmsTime(static_cast<float>(10 + i % 50));
        const auto layout = controller.processor.getBandLayout();
        std::vector<float> levels(controller.processor.getNumBands()), changes(levels.size());
        controller.processor.getLevels(levels, changes);
        for (float level : levels)
            ASSERT_TRUE(std::isfinite(level));
        EXPECT_EQ(layout.bands.size(), static_cast<size_t>(BandLayout::fullBandCount(layout.resolution)));
    }
    running = false;
    audio.join();
}

TEST(AnalysisController, CountsRebuildsAndReportsTheRmsTime)
{
    Controller controller(1);
    EXPECT_EQ(controller.processor.getLayoutGeneration(), 0u);
    EXPECT_EQ(controller.processor.getRmsTime(), 0.0f);
    controller.processor.setResolution(2); // waits for a sample rate: nothing built
    EXPECT_EQ(controller.processor.getLayoutGeneration(), 0u);

    controller.rmsTime = 80.0f;
    controller.processor.prepare(44100, 512);
    EXPECT_EQ(controller.processor.getLayoutGeneration(), 1u);
    EXPECT_EQ(controller.processor.getRmsTime(), 80.0f);

    controller.processor.prepare(48000, 512); // same band count, new layout
    controller.processor.setResolution(2);
    controller.processor.setResolution(9); // ignored
    EXPECT_EQ(controller.processor.getLayoutGeneration(), 3u);

    controller.processor.setRmsTime(120.0f);
    EXPECT_EQ(controller.processor.getRmsTime(), 120.0f);
    EXPECT_EQ(controller.processor.getLayoutGeneration(), 3u);
}

TEST(AnalysisController, AnRmsTimeChangeGoesOnWhereTheAnalysisWas)
{
    // Two controllers at 1/192 octave hear the same 440 Hz tone; one has its RMS time changed (to
    // the same 50 ms, a full rebuild of the bank) after 300 ms, once or several times before the
    // next block as a slider drag does. Its display keeps the values it had, and once the updates
    // from before the change have left its 5-update history it reads what the other reads: the
    // narrow bands' filter states went on, they did not restart (a restarted 30 Hz band would read
    // 20 dB low).
    for (const int changes : {1, 2, 10})
    {
        SCOPED_TRACE(::testing::Message() << changes << " changes between two blocks");
        Controller changed(7), unchanged(7);
        changed.rmsTime = unchanged.rmsTime = 50.0f;
        changed.processor.prepare(48000, 480);
        unchanged.processor.prepare(48000, 480);
        auto tone = testsignals::sine(440, 48000, 48000);
        const auto low = testsignals::sine(30, 48000, 48000);
        for (size_t n = 0; n < tone.size(); ++n)
            tone[n] = 0.5f * (tone[n] + low[n]);
        const std::vector<float> first(tone.begin(), tone.begin() + 14400),
            then(tone.begin() + 14400, tone.end());
        changed.feed({first, first}, 480);
        unchanged.feed({first, first}, 480);

        const auto before = changed.levels();
        for (int change = 0; change < changes; ++change)
            changed.processor.setRmsTime(50.0f);
        EXPECT_EQ(changed.levels(), before) << "the new bank shows the levels of the old until it updates";

        changed.feed({then, then}, 480);
        unchanged.feed({then, then}, 480);
        const auto reference = unchanged.levels();
        const auto levels = changed.levels();
        ASSERT_EQ(levels.size(), reference.size());
        const auto centre =
            static_cast<size_t>(std::max_element(reference.begin(), reference.end()) - reference.begin());
        EXPECT_NEAR(reference[centre], 0.5f * 0.7071f, 0.01f);
        for (size_t band = 0; band < levels.size(); ++band)
            ASSERT_NEAR(levels[band], reference[band], 1e-5f * reference[centre]) << "band " << band;
    }
}

TEST(AnalysisController, EachChannelViewMeasuresTheSignalItNames)
{
    // A tone in the left channel only, and the same noise in both: what each view measures.
    // Levels scaled by sqrt(3) as the display draws them at 1/3 octave; the display's floor is
    // -70 dB.
    const float floorLevel = std::pow(10.0f, -70.0f / 20.0f) / std::sqrt(3.0f);
    const auto tone = testsignals::sine(1000, 48000, 24064, 0.5f);
    const std::vector<float> silence(tone.size(), 0.0f);
    std::vector<float> noise(tone.size());
    uint32_t seed = 7;
    for (auto& sample : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = 0.3f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    const auto measure = [](ChannelView view, const std::vector<std::vector<float>>& channels)
    {
        Controller controller(1);
        controller.processor.setChannelView(view);
        controller.processor.prepare(48000, 512);
        controller.feed(channels);
        return controller.levels();
    };
    const auto allBelowTheFloor = [&](const std::vector<float>& levels)
    {
        return std::all_of(levels.begin(), levels.end(), [&](float level) { return level < floorLevel; });
    };

    const auto mid = measure(ChannelView::mid, {tone, silence});
    const auto left = measure(ChannelView::left, {tone, silence});
    const auto side = measure(ChannelView::side, {tone, silence});
    EXPECT_TRUE(allBelowTheFloor(measure(ChannelView::right, {tone, silence})));
    size_t compared = 0;
    for (size_t band = 0; band < mid.size(); ++band)
    {
        if (mid[band] < floorLevel)
            continue;
        ++compared;
        // The mean halves the left channel's amplitude: 6.02 dB.
        EXPECT_NEAR(20.0f * std::log10(left[band] / mid[band]), 6.0206f, 0.05f) << band;
        // Half the difference with a silent right channel is the mean.
        EXPECT_NEAR(20.0f * std::log10(side[band] / mid[band]), 0.0f, 0.01f) << band;
    }
    EXPECT_GT(compared, 5u);

    EXPECT_TRUE(allBelowTheFloor(measure(ChannelView::side, {noise, noise})));
    EXPECT_FALSE(allBelowTheFloor(measure(ChannelView::side, {noise, testsignals::negated(noise)})));

    // With one channel every view measures it, as the mean does.
    Controller mono(1, 1);
    mono.processor.setChannelView(ChannelView::side);
    mono.processor.prepare(48000, 512);
    mono.feed({tone});
    EXPECT_EQ(mono.levels(), measure(ChannelView::mid, {tone}));
}

TEST(AnalysisController, TheCompareBankRunsOnlyWhileTheCompareInputCarriesASignal)
{
    // At 1/3 octave and 48 kHz, main noise throughout; the compare input as a host may leave it:
    // no buffers, or digital silence (an unconnected LV2 port), never analysed; noise analysed
    // block for block as the main input; noise then silence stops a second into the silence, and
    // the first non-zero sample after that starts it again.
    Controller controller(1);
    controller.processor.setCompare(true);
    controller.processor.prepare(48000, 512);
    std::vector<float> noise(512);
    uint32_t seed = 5;
    const auto nextNoise = [&]
    {
        for (auto& sample : noise)
        {
            seed = seed * 1664525u + 1013904223u;
            sample = 0.3f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
    };
    const std::vector<float> silence(512, 0.0f);
    const auto block = [&](const float* compare, bool given = true)
    {
        nextNoise();
        const float* main[] = {noise.data(), noise.data()};
        const float* other[] = {compare, compare};
        controller.processor.process(main, 512, 2, given ? other : nullptr, 2);
    };
    auto& processor = controller.processor;

    for (int i = 0; i < 200; ++i)
        block(silence.data(), i % 2 == 0);
    EXPECT_GT(processor.getNumLevelUpdates(), 190u);
    EXPECT_EQ(processor.getNumCompareLevelUpdates(), 0u) << "silence and no buffers are never analysed";
    EXPECT_FALSE(processor.compareHasSignal());

    for (int i = 0; i < 100; ++i)
        block(noise.data());
    EXPECT_TRUE(processor.compareHasSignal());
    EXPECT_GE(processor.getNumCompareLevelUpdates(), 100u);

    // A second of silence is 93.75 blocks: the 94th stops the analysis.
    const auto beforeSilence = processor.getNumCompareLevelUpdates();
    for (int i = 0; i < 94; ++i)
        block(silence.data());
    EXPECT_FALSE(processor.compareHasSignal());
    const auto stopped = processor.getNumCompareLevelUpdates();
    // One level update a block (512 samples are more than 10 ms): the 94 blocks were analysed.
    EXPECT_EQ(stopped - beforeSilence, 94u) << "a second of silence analysed";
    for (int i = 0; i < 50; ++i)
        block(silence.data());
    EXPECT_EQ(processor.getNumCompareLevelUpdates(), stopped);

    // One non-zero sample near a block's end resumes the analysis from there.
    std::vector<float> click(512, 0.0f);
    click[500] = 0.5f;
    block(click.data());
    EXPECT_TRUE(processor.compareHasSignal());
    for (int i = 0; i < 20; ++i)
        block(noise.data());
    EXPECT_GT(processor.getNumCompareLevelUpdates(), stopped + 15);
}
