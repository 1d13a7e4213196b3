#include "Analysis/WideIIRFilterEigen.h"
#include "Analysis/BandFilterDesign.h"
#include "Analysis/PreciseBands.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
/** A bank for the resolution at the rate, with every band loaded, RMS time set. */
std::unique_ptr<DisplayFilterBank> makeBank(int resolution, double sampleRate, float rmsTimeMs,
                                            SimdLevel level = bestSimdLevel())
{
    BandLayout layout(resolution);
    layout.computeBands(sampleRate);
    auto bank = createFilterBank(layout, level);
    bank->setRmsTime(rmsTimeMs);
    loadBandCoefficients(*bank, layout);
    return bank;
}

/** Every instruction-set path this processor can run, the portable one included. */
std::vector<SimdLevel> supportedLevels()
{
    std::vector<SimdLevel> levels;
    for (auto level : {SimdLevel::portable, SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512})
        if (isSimdLevelSupported(level))
            levels.push_back(level);
    return levels;
}

/** Deterministic white noise in [-1, 1). */
std::vector<float> noise(size_t count, uint32_t seed)
{
    std::vector<float> samples(count);
    for (auto& s : samples)
    {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return samples;
}

struct Levels
{
    std::vector<float> levels, changes;
};

Levels readLevels(WideIIRFilter& bank)
{
    const auto count = bank.getBandLayout()->bands.size();
    Levels result{std::vector<float>(count, -1.0f), std::vector<float>(count, -1.0f)};
    bank.getLevels(result.levels, result.changes);
    return result;
}

/** Feeds the channels to the bank in blocks of blockSize (the last one may be shorter). */
void feed(WideIIRFilter& bank, const std::vector<std::vector<float>>& channels, int blockSize)
{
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
    for (size_t i = 0; i < bands.size(); ++i)
        if (std::abs(bands[i].centreFrequency - centre) < 1e-6 * centre)
            return i;
    throw std::runtime_error("no such band");
}

/** Plain per-sample model of one single-precision band, as the analysis is described: every
    channel through its own transposed-direct-form-II section in float, the outputs weighted and
    summed into the channel mean, its square accumulated, and the RMS over all samples. */
float singlePrecisionRms(const BiquadCoefficients& c, const std::vector<std::vector<float>>& channels)
{
    const size_t numChannels = channels.size();
    const float weight = 1.0f / static_cast<float>(numChannels);
    std::vector<float> z1(numChannels, 0), z2(numChannels, 0);
    float sum = 0;
    for (size_t n = 0; n < channels[0].size(); ++n)
    {
        float mean = 0;
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            const float x = channels[ch][n];
            const float out = c.b0 * x + z1[ch];
            z1[ch] = (c.b1 * x - c.a1 * out) + z2[ch];
            z2[ch] = c.b2 * x - c.a2 * out;
            mean = mean + out * weight;
        }
        sum += mean * mean;
    }
    return std::sqrt(sum / static_cast<float>(channels[0].size()));
}

/** The model of a band run in double precision: the channel mean formed in double (which by
    linearity is what the mean of the filtered channels is), one section in double, the RMS rounded
    to float at the end. */
float doublePrecisionRms(const PreciseBiquadCoefficients& c, const std::vector<std::vector<float>>& channels)
{
    const double weight = static_cast<double>(1.0f / static_cast<float>(channels.size()));
    double z1 = 0, z2 = 0, sum = 0;
    for (size_t n = 0; n < channels[0].size(); ++n)
    {
        double x = 0;
        for (const auto& channel : channels)
            x = x + static_cast<double>(channel[n]) * weight;
        const double out = c.b0 * x + z1;
        z1 = (c.b1 * x - c.a1 * out) + z2;
        z2 = c.b2 * x - c.a2 * out;
        sum += out * out;
    }
    return static_cast<float>(std::sqrt(sum / static_cast<double>(channels[0].size())));
}

float referenceRms(const BiquadCoefficients& c, const std::vector<float>& x)
{
    return singlePrecisionRms(c, std::vector<std::vector<float>>{x});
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
    auto bank = makeBank(0, 44100, 50);
    const auto sine = testsignals::sine(440, 44100, 44100 * 2);
    feed(*bank, {sine}, 512);

    const auto read = readLevels(*bank);
    const size_t centre = bandIndex(*bank, 440);
    EXPECT_NEAR(read.levels[centre], 1 / std::sqrt(2.0f), 0.001f);
    // One octave away the Q = sqrt(2) band-pass passes 1 / sqrt(5.5) of the amplitude.
    EXPECT_NEAR(read.levels[bandIndex(*bank, 220)], 0.301f, 0.003f);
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
    EXPECT_EQ(readLevels(*opposed).levels, std::vector<float>(33, 0.0f));
}

TEST(FilterBank, UpdatesOnlyOnceTenMillisecondsAreGathered)
{
    auto bank = makeBank(0, 44100, 10); // one update per level: no smoothing
    const auto sine = testsignals::sine(440, 44100, 500);
    const size_t centre = bandIndex(*bank, 440);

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
    EXPECT_EQ(read.levels[centre], referenceRms(coefficients, sine));
    EXPECT_EQ(read.changes[centre], read.levels[centre]) << "the first change equals the first level";

    // Empty blocks change nothing.
    bank->process(&pointer, 0, 1);
    EXPECT_EQ(readLevels(*bank).levels, read.levels);
}

TEST(FilterBank, EveryBandOfEveryPathMatchesAPlainPerSampleFilter)
{
    // Every resolution, one to three channels, every band, on every instruction-set path this
    // processor has: the levels equal the plain models bit for bit (single-precision bands in float,
    // the bands run in double precision in double). 48 kHz has double-precision bands from 1/3 octave
    // on; 22050 Hz adds them at the top of the finest grids. Two block sizes, one not a multiple of
    // any vector width.
    for (double sampleRate : {48000.0, 22050.0})
    {
        const size_t updateSamples = sampleRate == 48000.0 ? 480 : 221;
        for (int resolution = 0; resolution < 8; ++resolution)
        {
            BandLayout layout(resolution);
            layout.computeBands(sampleRate);
            const PreciseBands precise(layout);
            for (size_t numChannels : {1u, 2u, 3u})
            {
                std::vector<std::vector<float>> channels;
                for (size_t ch = 0; ch < numChannels; ++ch)
                    channels.push_back(noise(updateSamples, 12345u + static_cast<uint32_t>(ch)));

                std::vector<float> expected(layout.bands.size());
                size_t telling = 0; // single-precision bands whose double-precision model reads otherwise
                for (size_t band = 0; band < layout.bands.size(); ++band)
                {
                    const float inDouble =
                        doublePrecisionRms(layout.bands[band].preciseCoefficients, channels);
                    const float inSingle = singlePrecisionRms(layout.bands[band].coefficients, channels);
                    expected[band] = precise.entryOf(band) >= 0 ? inDouble : inSingle;
                    telling += precise.entryOf(band) < 0 && inDouble != inSingle ? 1 : 0;
                }
                // The comparison tells a band run in float from one run in double: a bank that ran
                // its single-precision bands in double would not match.
                EXPECT_GT(telling, (layout.bands.size() - precise.size()) / 2)
                    << "fs " << sampleRate << " resolution " << resolution;

                for (const auto level : supportedLevels())
                {
                    for (int blockSize : {512, 37})
                    {
                        auto bank = makeBank(resolution, sampleRate, 10, level);
                        feed(*bank, channels, blockSize);
                        ASSERT_EQ(bank->getNumLevelUpdates(), 1u);
                        const auto read = readLevels(*bank);
                        size_t mismatches = 0;
                        for (size_t band = 0; band < expected.size(); ++band)
                            mismatches += read.levels[band] == expected[band] ? 0 : 1;
                        EXPECT_EQ(mismatches, 0u)
                            << "fs " << sampleRate << " resolution " << resolution << ", " << numChannels
                            << " channels, " << simdLevelName(level) << ", blocks of " << blockSize;
                    }
                }
            }
        }
    }
}

namespace
{
/** A band single precision cannot place: its rate, resolution and which band. */
struct EdgeBand
{
    double sampleRate;
    int resolution;
    const char* which;
};
const EdgeBand edgeBands[] = {
    {44100, 4, "lowest"},       {44100, 7, "lowest"},  {48000, 5, "lowest"},  {96000, 3, "lowest"},
    {96000, 7, "first single"}, {192000, 1, "lowest"}, {192000, 6, "lowest"}, {384000, 2, "lowest"},
    {384000, 5, "lowest"},      {22050, 7, "highest"}, {44100, 5, "highest"},
};
class FilterBankEdgeBand : public ::testing::TestWithParam<EdgeBand>
{
};
} // namespace

// One case a test, so that they run side by side (the low bands take long to settle).
INSTANTIATE_TEST_SUITE_P(FilterBank, FilterBankEdgeBand, ::testing::ValuesIn(edgeBands),
                         [](const ::testing::TestParamInfo<EdgeBand>& param)
                         {
                             std::string name = std::to_string(static_cast<int>(param.param.sampleRate)) +
                                                "Hz_" + std::to_string(param.param.resolution) + "_" +
                                                param.param.which;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_P(FilterBankEdgeBand, ASineAtItsCentreReadsOneOverRootTwo)
{
    // The bands single precision cannot place, as the bank runs them. A sine at the band's centre
    // reads 1/sqrt(2) within 0.05 dB; a sine an octave away reads what the double-precision design
    // gives there. The filter settles for eight time constants, then one long block is measured, so
    // the one level update spans many periods.
    const auto [sampleRate, resolution, which] = GetParam();
    {
        BandLayout layout(resolution);
        layout.computeBands(sampleRate);
        const PreciseBands precise(layout);
        const std::string where = which;
        const size_t band = where == "lowest"    ? 0
                            : where == "highest" ? layout.bands.size() - 1
                                                 : precise.singleBegin();
        const auto& testedBand = layout.bands[band];
        const double centre = testedBand.centreFrequency;
        // The time constant of the poles (radius sqrt(a2)): near Nyquist the prewarped band is far
        // narrower than centre / Q, and rings for longer.
        const double timeConstant = -2.0 / (sampleRate * std::log(testedBand.preciseCoefficients.a2));
        const double settle = 8.0 * timeConstant;
        const double neighbour = where == "highest" ? centre / 2 : centre * 2;

        for (const double frequency : {centre, neighbour})
        {
            auto bank = makeBank(resolution, sampleRate, 10);
            const auto settleSamples = static_cast<size_t>(settle * sampleRate);
            const auto measureSamples = static_cast<size_t>(std::max(2.0, 40.0 / centre) * sampleRate);
            const auto sine = testsignals::sine(frequency, sampleRate, settleSamples + measureSamples);
            const std::vector<float> settling(sine.begin(), sine.begin() + static_cast<long>(settleSamples));
            const std::vector<float> measured(sine.begin() + static_cast<long>(settleSamples), sine.end());
            feed(*bank, {settling}, 8192);
            feed(*bank, {measured}, static_cast<int>(measured.size()));

            const double expected =
                BandFilterDesign::magnitude(testedBand.preciseCoefficients, frequency, sampleRate) /
                std::sqrt(2.0);
            const double readDb = 20 * std::log10(readLevels(*bank).levels[band] / expected);
            EXPECT_NEAR(readDb, 0.0, 0.05)
                << "fs " << sampleRate << " resolution " << resolution << " band " << band << " (" << centre
                << " Hz), sine at " << frequency << " Hz";
        }
    }
}

TEST(FilterBank, RecoversFromNonFiniteAndOverflowingInput)
{
    // A 1 kHz sine, then bad samples (one, or a run of 4800), then the sine again. Every level stays
    // finite, and one RMS time plus the ring-down later the bank reads what a bank that never saw
    // the bad samples reads.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1.0e30f};
    for (int resolution : {1, 7})
    {
        for (const float value : bad)
        {
            for (size_t runLength : {1u, 4800u})
            {
                auto bank = makeBank(resolution, 48000, 50);
                auto clean = makeBank(resolution, 48000, 50);
                const auto before = testsignals::sine(1000, 48000, 24000);
                const auto after = testsignals::sine(1000, 48000, 48000, 1.0f, 24000 + runLength);
                auto poisoned = testsignals::sine(1000, 48000, runLength, 1.0f, 24000);
                std::fill(poisoned.begin(), poisoned.end(), value);

                feed(*bank, {before}, 512);
                feed(*bank, {poisoned}, 512);
                bool allFinite = true;
                for (size_t start = 0; start < after.size(); start += 512)
                {
                    const std::vector<float> block(
                        after.begin() + static_cast<long>(start),
                        after.begin() + static_cast<long>(std::min(start + 512, after.size())));
                    feed(*bank, {block}, 512);
                    for (float level : readLevels(*bank).levels)
                        allFinite = allFinite && std::isfinite(level);
                }
                feed(*clean, {testsignals::sine(1000, 48000, 48000, 1.0f, 24000 + runLength)}, 512);

                EXPECT_TRUE(allFinite) << value << " x" << runLength << " resolution " << resolution;
                const auto recovered = readLevels(*bank).levels;
                const auto reference = readLevels(*clean).levels;
                float worst = 0;
                for (size_t i = 0; i < recovered.size(); ++i)
                    worst = std::max(worst, std::abs(recovered[i] - reference[i]));
                EXPECT_LT(worst, 1e-3f) << value << " x" << runLength << " resolution " << resolution;
            }
        }
    }
}

TEST(FilterBank, LevelsDecayToExactlyZeroAfterSilence)
{
    auto bank = makeBank(1, 44100, 50);
    feed(*bank, {testsignals::sine(440, 44100, 44100)}, 512);
    const size_t centre = bandIndex(*bank, 440);
    const float settled = readLevels(*bank).levels[centre];

    // Twelve seconds: the lowest band (13.75 Hz, run in double precision) needs about 87 time
    // constants of 0.1 s to fall below the smallest normal float, where its states flush to zero.
    const std::vector<float> silence(512, 0.0f);
    bool sawNegativeChange = false;
    for (int block = 0; block < 86 * 12; ++block)
    {
        feed(*bank, {silence}, 512);
        const auto read = readLevels(*bank);
        sawNegativeChange = sawNegativeChange || read.changes[centre] < 0.0f;
        if (block == 2)
        {
            EXPECT_LT(read.levels[centre], settled);
        }
    }
    EXPECT_TRUE(sawNegativeChange);
    EXPECT_EQ(readLevels(*bank).levels, std::vector<float>(33, 0.0f));
}

TEST(FilterBank, ChannelCountChangesKeepRemainingStates)
{
    // Single-precision bands keep the states of the channels that remain; the bands run in double
    // precision filter the channel mean and restart from silence, like a bank that starts with the
    // second block. At 44.1 kHz and 1/3 octave the lowest bands are of the second kind.
    const auto first = testsignals::sine(300, 44100, 512);
    const auto second = testsignals::sine(300, 44100, 512, 0.5f, 512);
    const auto other = testsignals::sine(2000, 44100, 512);
    const std::vector<float> silence(512, 0.0f);
    BandLayout layout(1);
    layout.computeBands(44100);
    const PreciseBands precise(layout);
    ASSERT_GT(precise.size(), 0u);

    const auto expectKeptOrRestarted =
        [&](WideIIRFilter& changed, WideIIRFilter& keptModel, WideIIRFilter& restartedModel, const char* what)
    {
        const auto levels = readLevels(changed).levels;
        const auto kept = readLevels(keptModel).levels;
        const auto restarted = readLevels(restartedModel).levels;
        for (size_t band = 0; band < levels.size(); ++band)
            EXPECT_EQ(levels[band], precise.entryOf(band) >= 0 ? restarted[band] : kept[band])
                << what << band;
    };

    // 2 -> 1: channel 0 keeps its state, as if it had been alone.
    auto shrinking = makeBank(1, 44100, 10);
    auto monoAlways = makeBank(1, 44100, 10);
    auto monoFromSecond = makeBank(1, 44100, 10);
    feed(*shrinking, {first, other}, 512);
    feed(*shrinking, {second}, 512);
    feed(*monoAlways, {first}, 512);
    feed(*monoAlways, {second}, 512);
    feed(*monoFromSecond, {silence}, 512);
    feed(*monoFromSecond, {second}, 512);
    expectKeptOrRestarted(*shrinking, *monoAlways, *monoFromSecond, "2 -> 1, band ");

    // 1 -> 2: the new channel starts from zero state, like a channel that was silent so far.
    auto growing = makeBank(1, 44100, 10);
    auto stereoAlways = makeBank(1, 44100, 10);
    auto stereoFromSecond = makeBank(1, 44100, 10);
    feed(*growing, {first}, 512);
    feed(*growing, {second, other}, 512);
    feed(*stereoAlways, {first, silence}, 512);
    feed(*stereoAlways, {second, other}, 512);
    feed(*stereoFromSecond, {silence, silence}, 512);
    feed(*stereoFromSecond, {second, other}, 512);
    expectKeptOrRestarted(*growing, *stereoAlways, *stereoFromSecond, "1 -> 2, band ");

    // 1 -> 0 -> 1: a block with no channel reads nothing and weighs nothing (the sanitizer build
    // traps a division by zero); the bank goes on with finite levels.
    auto throughNone = makeBank(1, 44100, 10);
    feed(*throughNone, {first}, 512);
    const float* none[] = {nullptr};
    throughNone->process(none, 0, 0);
    feed(*throughNone, {second}, 512);
    for (const float level : readLevels(*throughNone).levels)
        EXPECT_TRUE(std::isfinite(level));
}

TEST(FilterBank, InactiveBankLeavesLevelsAlone)
{
    BandLayout layout(0);
    layout.computeBands(44100);
    auto fresh = createFilterBank(layout);
    fresh->setRmsTime(50);
    const auto sine = testsignals::sine(440, 44100, 44100);
    feed(*fresh, {sine}, 512);
    EXPECT_EQ(readLevels(*fresh).levels, std::vector<float>(11, 0.0f));

    auto bank = makeBank(0, 44100, 50);
    feed(*bank, {sine}, 512);
    const auto before = readLevels(*bank);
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
    EXPECT_EQ(full, std::vector<float>(33, 9.0f));
}

TEST(FilterBank, RmsTimeSetsHistoryLength)
{
    BandLayout layout(0);
    layout.computeBands(44100);
    WideIIRFilterEigen<11> bank(layout);
    EXPECT_EQ(bank.getHistoryLength(), 0);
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
    EXPECT_FLOAT_EQ(readLevels(*smoothed).levels[centre], readLevels(*raw).levels[centre] / 5.0f);
}

TEST(FilterBank, ResetClearsFilterStatesOnly)
{
    // The filters start afresh: what follows a reset reads as it does in a new bank.
    auto bank = makeBank(0, 44100, 10);
    auto fresh = makeBank(0, 44100, 10);
    feed(*bank, {testsignals::sine(440, 44100, 441)}, 441);
    bank->reset();
    const auto next = testsignals::sine(1000, 44100, 441);
    feed(*bank, {next}, 441);
    feed(*fresh, {next}, 441);
    EXPECT_EQ(readLevels(*bank).levels, readLevels(*fresh).levels);

    // The level histories stay: five updates of a tone, a reset, one update of silence; with
    // 50 ms of smoothing the level is still the mean of the four tone updates and the silent one.
    auto smoothed = makeBank(0, 44100, 50);
    feed(*smoothed, {testsignals::sine(440, 44100, 441 * 5)}, 441);
    const size_t centre = bandIndex(*smoothed, 440);
    const float toneLevel = readLevels(*smoothed).levels[centre];
    ASSERT_GT(toneLevel, 0.6f);
    smoothed->reset();
    feed(*smoothed, {std::vector<float>(441, 0.0f)}, 441);
    EXPECT_NEAR(readLevels(*smoothed).levels[centre], toneLevel * 4.0f / 5.0f, 0.02f);

    // Energy gathered towards the next update stays: 220 samples of a steady tone at the band's
    // centre, a reset, then 221 of silence: the update reads the tone over 220 of its 441 samples.
    // The expected level: the band's own filter over the tone, its last 220 squares over 441.
    auto pending = makeBank(0, 44100, 10);
    const auto tone = testsignals::sine(440, 44100, 441 * 4 + 220);
    feed(*pending, {tone}, 441);
    pending->reset();
    feed(*pending, {std::vector<float>(221, 0.0f)}, 221);
    ASSERT_EQ(pending->getNumLevelUpdates(), 5u);
    const auto& c = pending->getBandLayout()->bands[centre].coefficients;
    double z1 = 0, z2 = 0, tail = 0;
    for (size_t n = 0; n < tone.size(); ++n)
    {
        const double out = c.b0 * tone[n] + z1;
        z1 = (c.b1 * tone[n] - c.a1 * out) + z2;
        z2 = c.b2 * tone[n] - c.a2 * out;
        tail += n >= 441 * 4 ? out * out : 0.0;
    }
    EXPECT_NEAR(readLevels(*pending).levels[centre], std::sqrt(tail / 441.0), 1e-4);
}
