#include "Analysis/SharpBandBank.h"

#include "LayoutHelpers.h"
#include "Measurement/ClassOneMask.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double rate = 48000.0;

BandLayout layoutFor(int resolution, double sampleRate = rate)
{
    BandLayout layout(resolution);
    layout.computeBands(sampleRate);
    return layout;
}

/** A sine of the given amplitude faded in over 0.2 s, seconds long, through a new bank of the
    layout in blocks of 512 (the channels given, all alike), levels averaged over the last second. */
std::vector<float> steadyLevels(const BandLayout& layout, double frequency, double seconds,
                                float amplitude = 0.5f, int numChannels = 1)
{
    SharpBandBank bank(layout);
    bank.setRmsTime(1000.0f);
    const auto count = static_cast<size_t>(seconds * layout.sampleRate);
    auto samples = testsignals::sine(frequency, layout.sampleRate, count, amplitude);
    const auto fade = static_cast<size_t>(0.2 * layout.sampleRate);
    for (size_t n = 0; n < fade; ++n)
        samples[n] *= static_cast<float>(
            0.5 - 0.5 * std::cos(M_PI * static_cast<double>(n) / static_cast<double>(fade)));
    for (size_t start = 0; start < count; start += 512)
    {
        std::vector<const float*> channels(static_cast<size_t>(numChannels), samples.data() + start);
        bank.process(channels.data(), static_cast<int>(std::min<size_t>(512, count - start)), numChannels);
    }
    std::vector<float> levels(layout.bands.size()), changes(layout.bands.size());
    bank.getLevels(levels, changes);
    return levels;
}

double decibels(double level, double amplitude)
{
    return 20.0 * std::log10(level / (amplitude / std::sqrt(2.0)));
}

/** Runs the samples (mono) through the bank in blocks of the given length. */
void run(WideIIRFilter& bank, const std::vector<float>& samples, size_t blockLength = 512)
{
    for (size_t start = 0; start < samples.size(); start += blockLength)
    {
        const float* channel = samples.data() + start;
        bank.process(&channel, static_cast<int>(std::min(blockLength, samples.size() - start)), 1);
    }
}

std::vector<float> levelsOf(WideIIRFilter& bank)
{
    const size_t count = bank.getBandLayout()->bands.size();
    std::vector<float> levels(count), changes(count);
    bank.getLevels(levels, changes);
    return levels;
}
} // namespace

TEST(SharpBandBank, ASineAtABandCentreReadsItsRms)
{
    struct Case
    {
        int resolution;
        double frequency;
        int numChannels;
        double sampleRate;
    };
    // Bands at the top, middle and low stages; a stereo pair of equal channels reads as one; other
    // rates put the bands at other stages.
    for (const auto c :
         {Case{0, 55.0, 1, rate}, Case{0, 14080.0, 2, rate}, Case{1, 100.0, 1, rate},
          Case{1, 1000.0, 2, rate}, Case{2, 5000.0, 1, rate}, Case{3, 250.0, 1, rate},
          Case{4, 2000.0, 2, rate}, Case{5, 12000.0, 1, rate}, Case{6, 700.0, 1, rate},
          Case{7, 1000.0, 2, rate}, Case{7, 16000.0, 1, rate}, Case{1, 20000.0, 1, 44100.0},
          Case{3, 300.0, 2, 44100.0}, Case{5, 3000.0, 1, 96000.0}, Case{7, 18000.0, 1, 192000.0}})
    {
        const auto layout = layoutFor(c.resolution, c.sampleRate);
        const size_t band = layouthelpers::bandNearest(layout, c.frequency);
        const double centre = layout.bands[band].centreFrequency;
        const auto levels = steadyLevels(layout, centre, 3.0, 0.5f, c.numChannels);
        EXPECT_NEAR(decibels(levels[band], 0.5), 0.0, 0.05)
            << "resolution " << c.resolution << ", " << centre << " Hz at " << c.sampleRate;
    }
}

// The whole chain, decimators included, keeps the class-1 attenuation limits in the bands' own
// proportions (edges at the band ratio's square root) at every resolution: a tone read by every
// band samples each band's response at its own normalised frequency, so a few tones check the
// limits from the passband out to the far skirts of thousands of bands. The tones lie at band
// centres, between them, on band edges, high in the range (the decimators' images fall onto the
// low bands) and at the frequencies the first decimators fold onto the middle band.
TEST(SharpBandBank, KeepsTheClassOneShapeThroughTheChain)
{
    for (int resolution = 0; resolution < BandLayout::numResolutions; ++resolution)
    {
        const auto layout = layoutFor(resolution);
        const double ratio = BandLayout::bandRatio(resolution);
        const size_t middle = layouthelpers::bandNearest(layout, 1000.0);
        const double centre = layout.bands[middle].centreFrequency;
        std::vector<double> tones{centre,
                                  centre * std::pow(ratio, 0.25),
                                  centre * std::sqrt(ratio),
                                  centre * std::pow(ratio, 0.75),
                                  9000.0,
                                  17000.0};
        // Decimator k halves the rate to fs / 2^k: fs / 2^k - f folds onto f.
        SharpBandBank bank(layout);
        for (size_t k = 1; k <= bank.stageOfBand(middle); ++k)
            tones.push_back(rate / static_cast<double>(size_t{1} << k) - centre);
        for (const double tone : tones)
        {
            const auto levels = steadyLevels(layout, tone, 3.0);
            for (size_t band = 0; band < layout.bands.size(); ++band)
            {
                const double f = layout.bands[band].centreFrequency;
                // Bands that cannot settle within the run (narrower than 2 Hz) are left out.
                if (f * (ratio - 1.0) < 2.0)
                    continue;
                const auto [least, most] = classone::limitsAtForEdge(tone / f, std::sqrt(ratio));
                const double attenuation = -decibels(levels[band], 0.5);
                EXPECT_GE(attenuation, least - 0.02)
                    << "resolution " << resolution << ", tone " << tone << " Hz, band at " << f << " Hz";
                EXPECT_LE(attenuation, most + 0.02)
                    << "resolution " << resolution << ", tone " << tone << " Hz, band at " << f << " Hz";
            }
        }
    }
}

TEST(SharpBandBank, AThirdOctaveToneTwoBandsAwayIsFortyDecibelsDown)
{
    const auto layout = layoutFor(1);
    const size_t band = layouthelpers::bandNearest(layout, 1000.0);
    const auto levels = steadyLevels(layout, layout.bands[band].centreFrequency, 2.0);
    for (const size_t other : {band - 2, band + 2})
        EXPECT_GT(20.0 * std::log10(levels[band] / levels[other]), 40.0)
            << layout.bands[other].centreFrequency;
}

TEST(SharpBandBank, EveryInstructionSetGivesTheSameLevels)
{
    const auto samples = testsignals::uniformNoise(48000, 0.5f, 7);
    for (const int resolution : {1, 7})
    {
        const auto layout = layoutFor(resolution);
        SharpBandBank reference(layout, SimdLevel::sse2);
        run(reference, samples, 500);
        for (const auto level : {SimdLevel::avx2, SimdLevel::avx512})
        {
            if (!isSimdLevelSupported(level))
                continue;
            SharpBandBank bank(layout, level);
            run(bank, samples, 500);
            EXPECT_EQ(levelsOf(bank), levelsOf(reference)) << simdLevelName(level);
        }
    }
}

// Blocks of any length whose ends meet every 10 ms update (one sample, a third of an update)
// give the levels of the same signal in blocks of one update, bit for bit, and a bank that
// continues another (as after an RMS-time change) reads as if it had run all along.
TEST(SharpBandBank, LevelsDoNotDependOnBlocksOrOnContinuingAnotherBank)
{
    const auto layout = layoutFor(4);
    const auto samples = testsignals::uniformNoise(24000, 0.5f, 3);
    SharpBandBank whole(layout);
    run(whole, samples, 480);
    for (const size_t blockLength : {1, 160})
    {
        SharpBandBank other(layout);
        run(other, samples, blockLength);
        EXPECT_EQ(levelsOf(other), levelsOf(whole)) << "blocks of " << blockLength;
    }

    SharpBandBank first(layout), second(layout);
    const std::vector<float> head(samples.begin(), samples.begin() + 12000),
        tail(samples.begin() + 12000, samples.end());
    run(first, head, 480);
    second.continueFrom(first);
    run(second, tail, 480);
    EXPECT_EQ(levelsOf(second), levelsOf(whole));

    SharpBandBank restarted(layout);
    run(restarted, tail, 480);
    EXPECT_NE(levelsOf(restarted), levelsOf(whole)) << "continuing must carry the filters' states";
}

TEST(SharpBandBank, RecoversFromNonFiniteInput)
{
    const auto layout = layoutFor(3);
    const size_t band = layouthelpers::bandNearest(layout, 1000.0);
    const double centre = layout.bands[band].centreFrequency;
    SharpBandBank bank(layout);
    bank.setRmsTime(500.0f);
    auto broken = testsignals::sine(centre, rate, 4800, 0.5f);
    broken[100] = std::numeric_limits<float>::quiet_NaN();
    broken[200] = std::numeric_limits<float>::infinity();
    run(bank, broken);
    for (const float level : levelsOf(bank))
        ASSERT_TRUE(std::isfinite(level));
    run(bank, testsignals::sine(centre, rate, 3 * 48000, 0.5f, 4800));
    EXPECT_NEAR(decibels(levelsOf(bank)[band], 0.5), 0.0, 0.05);
}
