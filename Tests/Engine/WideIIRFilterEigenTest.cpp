/*
 * Runs known signals through the band-pass filter bank and compares the levels it reports with
 * theory, with a scalar filter, or with a second bank. A typical test builds a bank with makeBank,
 * pushes audio in blocks through feed, and takes a snapshot with readLevels. The bank publishes a
 * level update only once 10 ms of audio are gathered, so block lengths decide how many updates a
 * test sees. The RMS time decides how many updates are averaged: at 10 ms a reading depends on the
 * latest update alone, which is what makes exact comparisons possible.
 */
#include "Engine/WideIIRFilterEigen.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
/** A bank for the resolution at the rate, with every band loaded, RMS time set. */
std::unique_ptr<WideIIRFilter> makeBank(int resolution, double sampleRate, float rmsTimeMs)
{
    BandLayout layout(resolution);
    layout.computeBands(sampleRate);
    // The factory returns null for a resolution outside 0 to 7 and the result is used unchecked,
    // so callers must stay in that range.
    auto bank = createFilterBank(layout);
    bank->setRmsTime(rmsTimeMs);
    // Until coefficients are loaded the bank ignores audio and its levels stay at zero, so this
    // has to happen before the first block.
    for (size_t band = 0; band < layout.bands.size(); ++band)
        bank->setBandCoefficients(band, layout.bands[band].coefficients);
    return bank;
}

// One snapshot of a bank. Both vectors are indexed by band, in the order of the bank's layout.
struct Levels
{
    std::vector<float> levels, changes;
};

Levels readLevels(WideIIRFilter& bank)
{
    const auto count = bank.getBandLayout()->bands.size();
    // The size must equal the layout's band count, or getLevels writes nothing. A refused read
    // then shows up as -1, which cannot be mistaken for a silent band's 0.
    Levels result{std::vector<float>(count, -1.0f), std::vector<float>(count, -1.0f)};
    bank.getLevels(result.levels, result.changes);
    return result;
}

/** Feeds the channels to the bank in blocks of blockSize (the last one may be shorter). */
void feed(WideIIRFilter& bank, const std::vector<std::vector<float>>& channels, int blockSize)
{
    // The first channel sets the length, so the others must be at least as long. blockSize must be
    // positive, since the loop advances by it.
    const auto total = channels.empty() ? size_t{0} : channels[0].size();
    std::vector<const float*> pointers(channels.size());
    for (size_t start = 0; start < total; start += static_cast<size_t>(blockSize))
    {
        for (size_t ch = 0; ch < channels.size(); ++ch)
            pointers[ch] = channels[ch].data() + start;
        const auto count = static_cast<int>(std::min(total - start, static_cast<size_t>(blockSize)));
        bank.process(pointers.data(), count, static_cast<int>(channels.size()));
    }
}

size_t bandIndex(const WideIIRFilter& bank, double centre)
{
    const auto& bands = bank.getBandLayout()->bands;
    // The tolerance is relative, a millionth of the centre, because computed centres need not be
    // exact: 440 Hz matches within 0.00044 Hz. A miss throws, which fails the test instead of
    // reading a wrong band.
    for (size_t i = 0; i < bands.size(); ++i)
        if (std::abs(bands[i].centreFrequency - centre) < 1e-6 * centre)
            return i;
    throw std::runtime_error("no such band");
}

/** Plain per-sample reference of one band over one channel: the RMS of the filter output. */
float referenceRms(const BiquadCoefficients& c, const std::vector<float>& x)
{
    // A transposed direct form II biquad: z1 and z2 carry the state between samples and start at
    // zero, so the result only matches a bank that has heard nothing before x. Everything stays in
    // float, as double precision would round differently from the bank. x must not be empty,
    // because the sum is divided by its size.
    float z1 = 0, z2 = 0, sum = 0;
    for (float s : x)
    {
        const float out = c.b0 * s + z1;
        z1 = (c.b1 * s - c.a1 * out) + z2;
        z2 = c.b2 * s - c.a2 * out;
        const float mean = out * 1.0f;
        sum += mean * mean;
    }
    return std::sqrt(sum / static_cast<float>(x.size()));
}
} // namespace

TEST(FilterBankFactory, SizesPerResolution)
{
    for (int resolution = 0; resolution < 8; ++resolution)
    {
        BandLayout layout(resolution);
        layout.computeBands(44100);
        auto bank = createFilterBank(layout);
        ASSERT_NE(bank, nullptr);
        EXPECT_EQ(*bank->getBandLayout(), layout);
        // Filled with -1 so that the zeros expected below prove that getLevels wrote every entry.
        std::vector<float> exact(static_cast<size_t>(BandLayout::fullBandCount(resolution)), -1.0f),
            other = exact;
        bank->getLevels(exact, other);
        EXPECT_EQ(exact, std::vector<float>(exact.size(), 0.0f)) << "a new bank reads zero";
    }
    for (int resolution : {-1, 8, 100})
        EXPECT_EQ(createFilterBank(BandLayout(resolution)), nullptr);
}

TEST(FilterBank, SineAtBandCentreReadsOneOverRootTwo)
{
    // Two seconds of tone is far longer than the 50 ms average, so the filters have settled when
    // the levels are read.
    auto bank = makeBank(0, 44100, 50);
    const auto sine = testsignals::sine(440, 44100, 44100 * 2);
    feed(*bank, {sine}, 512);

    const auto read = readLevels(*bank);
    const size_t centre = bandIndex(*bank, 440);
    EXPECT_NEAR(read.levels[centre], 1 / std::sqrt(2.0f), 0.001f);
    // One octave away the Q = sqrt(2) band-pass passes 1 / sqrt(5.5) of the amplitude.
    EXPECT_NEAR(read.levels[bandIndex(*bank, 220)], 0.301f, 0.003f);
    // A full-scale sine has an RMS of 0.7071, and 0.7071 / sqrt(5.5) = 0.3015. The octave above
    // gives the same as the octave below because the response is symmetric in the frequency ratio.
    EXPECT_NEAR(read.levels[bandIndex(*bank, 880)], 0.301f, 0.003f);
    for (float change : read.changes)
        EXPECT_NEAR(change, 0.0f, 0.0005f);
}

TEST(FilterBank, ChannelsAreAveragedBeforeSquaring)
{
    const auto sine = testsignals::sine(1000, 48000, 48000);
    auto mono = makeBank(1, 48000, 50);
    auto stereo = makeBank(1, 48000, 50);
    auto opposed = makeBank(1, 48000, 50);
    feed(*mono, {sine}, 480);
    feed(*stereo, {sine, sine}, 480);
    feed(*opposed, {sine, testsignals::negated(sine)}, 480);

    EXPECT_EQ(readLevels(*stereo).levels, readLevels(*mono).levels);
    // The two outputs cancel sample by sample, so their mean is exactly zero. Averaging the power
    // of the channels instead would read the same as the mono bank.
    EXPECT_EQ(readLevels(*opposed).levels, std::vector<float>(33, 0.0f));
}

TEST(FilterBank, UpdatesOnlyOnceTenMillisecondsAreGathered)
{
    auto bank = makeBank(0, 44100, 10); // one update per level: no smoothing
    const auto sine = testsignals::sine(440, 44100, 500);
    const size_t centre = bandIndex(*bank, 440);

    // 10 ms at 44100 Hz is 441 samples. Four blocks of 100 make 400, which is too few; the fifth
    // makes 500 and triggers the update.
    for (int block = 0; block < 4; ++block)
    {
        const float* pointer = sine.data() + block * 100;
        bank->process(&pointer, 100, 1);
        EXPECT_EQ(readLevels(*bank).levels[centre], 0.0f) << "after block " << block;
    }
    EXPECT_EQ(bank->getNumLevelUpdates(), 0u);
    const float* pointer = sine.data() + 400;
    bank->process(&pointer, 100, 1);
    EXPECT_EQ(bank->getNumLevelUpdates(), 1u);

    // The update covers all 500 samples, exactly as a plain per-sample filter computes them.
    const auto& coefficients = bank->getBandLayout()->bands[centre].coefficients;
    const auto read = readLevels(*bank);
    EXPECT_FLOAT_EQ(read.levels[centre], referenceRms(coefficients, sine));
    EXPECT_EQ(read.changes[centre], read.levels[centre]) << "the first change equals the first level";

    // Empty blocks change nothing.
    bank->process(&pointer, 0, 1);
    EXPECT_EQ(readLevels(*bank).levels, read.levels);
}

TEST(FilterBank, EveryBandMatchesAPlainPerSampleFilter)
{
    // Covers the packet loop for every bank size, including the padding after the last band.
    for (int resolution = 0; resolution < 8; ++resolution)
    {
        auto bank = makeBank(resolution, 48000, 10);
        std::vector<float> noise(480);
        uint32_t seed = 12345;
        for (auto& s : noise)
        {
            seed = seed * 1664525u + 1013904223u;
            // The shift leaves 24 bits, 0 to 16777215; dividing by 2^23 and subtracting 1 maps
            // them to the range from -1 up to just below 1. The fixed seed repeats the same noise
            // for each resolution.
            s = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        }
        // 480 samples at 48 kHz are exactly 10 ms, so the bank makes one update over the same
        // samples as the reference.
        feed(*bank, {noise}, 480);
        const auto read = readLevels(*bank);
        const auto& bands = bank->getBandLayout()->bands;
        // The stride keeps this to at most ten bands however large the bank is: 11 bands give a
        // step of 2, 33 a step of 4. The last band can be stepped over, so it is checked
        // separately.
        for (size_t i = 0; i < bands.size(); i += bands.size() / 10 + 1)
            EXPECT_FLOAT_EQ(read.levels[i], referenceRms(bands[i].coefficients, noise))
                << resolution << " " << i;
        EXPECT_FLOAT_EQ(read.levels.back(), referenceRms(bands.back().coefficients, noise)) << resolution;
    }
}

TEST(FilterBank, LevelsDecayToExactlyZeroAfterSilence)
{
    auto bank = makeBank(1, 44100, 50);
    feed(*bank, {testsignals::sine(440, 44100, 44100)}, 512);
    const size_t centre = bandIndex(*bank, 440);
    const float settled = readLevels(*bank).levels[centre];

    const std::vector<float> silence(512, 0.0f);
    bool sawNegativeChange = false;
    // 516 blocks of 512 samples are about 6 s of silence. Each block exceeds 441 samples and so
    // brings one update.
    for (int block = 0; block < 86 * 6; ++block)
    {
        feed(*bank, {silence}, 512);
        const auto read = readLevels(*bank);
        sawNegativeChange = sawNegativeChange || read.changes[centre] < 0.0f;
        // Three silent updates into a five-update average, the level must already be falling
        // although older loud updates still count.
        if (block == 2)
        {
            EXPECT_LT(read.levels[centre], settled);
        }
    }
    EXPECT_TRUE(sawNegativeChange);
    // The comparison is exact: a tiny remainder left by rounding in the smoothing or by ringing
    // filters would fail here.
    EXPECT_EQ(readLevels(*bank).levels, std::vector<float>(33, 0.0f));
}

TEST(FilterBank, ChannelCountChangesKeepRemainingStates)
{
    // Each 512-sample block completes an update, and at 10 ms nothing older is averaged in. The
    // first block can therefore affect the final reading only through the filter states it leaves
    // behind, which is what both comparisons examine.
    const auto first = testsignals::sine(300, 44100, 512);
    const auto second = testsignals::sine(300, 44100, 512, 0.5f, 512);
    const auto other = testsignals::sine(2000, 44100, 512);
    const std::vector<float> silence(512, 0.0f);

    // 2 -> 1: channel 0 keeps its state, as if it had been alone.
    auto shrinking = makeBank(1, 44100, 10);
    auto monoAlways = makeBank(1, 44100, 10);
    feed(*shrinking, {first, other}, 512);
    feed(*shrinking, {second}, 512);
    feed(*monoAlways, {first}, 512);
    feed(*monoAlways, {second}, 512);
    EXPECT_EQ(readLevels(*shrinking).levels, readLevels(*monoAlways).levels);

    // 1 -> 2: the new channel starts from zero state, like a channel that was silent so far.
    auto growing = makeBank(1, 44100, 10);
    auto stereoAlways = makeBank(1, 44100, 10);
    feed(*growing, {first}, 512);
    feed(*growing, {second, other}, 512);
    feed(*stereoAlways, {first, silence}, 512);
    feed(*stereoAlways, {second, other}, 512);
    EXPECT_EQ(readLevels(*growing).levels, readLevels(*stereoAlways).levels);
}

TEST(FilterBank, InactiveBankLeavesLevelsAlone)
{
    BandLayout layout(0);
    layout.computeBands(44100);
    // Created directly because makeBank would load the coefficients, and this bank has to stay
    // without them.
    auto fresh = createFilterBank(layout);
    fresh->setRmsTime(50);
    const auto sine = testsignals::sine(440, 44100, 44100);
    feed(*fresh, {sine}, 512);
    EXPECT_EQ(readLevels(*fresh).levels, std::vector<float>(11, 0.0f));

    auto bank = makeBank(0, 44100, 50);
    feed(*bank, {sine}, 512);
    const auto before = readLevels(*bank);
    // Deactivating freezes the last levels and changes instead of clearing them, so the 2000 Hz
    // tone fed next must leave no trace.
    bank->deactivate();
    feed(*bank, {testsignals::sine(2000, 44100, 44100)}, 512);
    EXPECT_EQ(readLevels(*bank).levels, before.levels);
    EXPECT_EQ(readLevels(*bank).changes, before.changes);
}

TEST(FilterBank, SamplesAreOnlyRead)
{
    auto bank = makeBank(7, 96000, 50);
    auto left = testsignals::sine(440, 96000, 4096);
    auto right = testsignals::sine(5000, 96000, 4096, 0.25f);
    const auto leftCopy = left, rightCopy = right;
    feed(*bank, {left, right}, 1000);
    EXPECT_EQ(std::memcmp(left.data(), leftCopy.data(), left.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(right.data(), rightCopy.data(), right.size() * sizeof(float)), 0);
}

TEST(FilterBank, GetLevelsNeedsVectorsOfTheLayoutsBandCount)
{
    auto bank = makeBank(1, 44100, 10);
    feed(*bank, {testsignals::sine(440, 44100, 4410)}, 441);
    // The layout has 33 bands here; one too few, one too many and none are all refused, leaving
    // the 9s in place.
    for (size_t size : {32u, 34u, 0u})
    {
        std::vector<float> levels(size, 9.0f), changes(size, 9.0f);
        bank->getLevels(levels, changes);
        EXPECT_EQ(levels, std::vector<float>(size, 9.0f));
        EXPECT_EQ(changes, std::vector<float>(size, 9.0f));
    }
    std::vector<float> levels(33, 9.0f), wrong(34, 9.0f);
    bank->getLevels(levels, wrong);
    EXPECT_EQ(levels, std::vector<float>(33, 9.0f)) << "both vectors must fit";

    // Below 44100 Hz the layout has fewer bands than the bank; readers sized by it get levels.
    auto lowRate = makeBank(1, 22050, 10);
    feed(*lowRate, {testsignals::sine(440, 22050, 2205)}, 441);
    EXPECT_EQ(lowRate->getBandLayout()->bands.size(), 27u);
    const auto read = readLevels(*lowRate);
    EXPECT_GT(read.levels[bandIndex(*lowRate, 440)], 0.5f);
    std::vector<float> full(33, 9.0f), fullChanges(33, 9.0f);
    lowRate->getLevels(full, fullChanges);
    // 33 would fit the full bank, but the current layout has 27 bands and that is the size that
    // counts.
    EXPECT_EQ(full, std::vector<float>(33, 9.0f));
}

TEST(FilterBank, RmsTimeSetsHistoryLength)
{
    BandLayout layout(0);
    layout.computeBands(44100);
    WideIIRFilterEigen<11> bank(layout);
    EXPECT_EQ(bank.getHistoryLength(), 0);
    // The length is the number of whole 10 ms updates in the RMS time: 50 ms gives 5, while 9.99
    // ms rounds down to 0. Negative and NaN times also give 0.
    const std::pair<float, int64_t> cases[] = {{50.0f, 5}, {500.0f, 50}, {10.0f, 1},
                                               {9.99f, 0}, {-20.0f, 0},  {std::nanf(""), 0}};
    for (const auto& [ms, length] : cases)
    {
        bank.setRmsTime(ms);
        EXPECT_EQ(bank.getHistoryLength(), length) << ms;
    }
}

TEST(FilterBank, SmoothingAveragesTheLastUpdates)
{
    // With L = 5 the first update reads a fifth of the raw level, then climbs.
    auto raw = makeBank(0, 44100, 10);
    auto smoothed = makeBank(0, 44100, 50);
    const auto sine = testsignals::sine(440, 44100, 441);
    feed(*raw, {sine}, 441);
    feed(*smoothed, {sine}, 441);
    const size_t centre = bandIndex(*raw, 440);
    // After one update the four empty history places count as zero. The ratio is 5 and not
    // sqrt(5), so the average is taken over levels, not over their squares.
    EXPECT_FLOAT_EQ(readLevels(*smoothed).levels[centre], readLevels(*raw).levels[centre] / 5.0f);
}

TEST(FilterBank, ResetClearsFilterStatesOnly)
{
    auto bank = makeBank(0, 44100, 10);
    auto fresh = makeBank(0, 44100, 10);
    feed(*bank, {testsignals::sine(440, 44100, 441)}, 441);
    // The 441 samples before this complete an update, so no partly gathered audio is pending. The
    // coefficients survive the reset: the bank matches a fresh one afterwards without being loaded
    // again.
    bank->reset();
    const auto next = testsignals::sine(1000, 44100, 441);
    feed(*bank, {next}, 441);
    feed(*fresh, {next}, 441);
    EXPECT_EQ(readLevels(*bank).levels, readLevels(*fresh).levels);
}
