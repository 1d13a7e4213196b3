/*
 * Checks the frequency grid that computeBands builds from a resolution and a sample rate, and the
 * filter coefficients stored with it. A table of cases drives the parameterised test for band
 * counts, end frequencies and spacing; the other tests build layouts directly and look at exact
 * centres, high and low rates, numerator signs and copying. A layout gets its resolution at
 * construction and holds bands after computeBands, which may be called again with another rate.
 */
#include "Analysis/BandLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
struct GridCase
{
    int resolution;
    double sampleRate;
    // Odd in each row, so that bands / 2 is the index of the middle band: 11 bands give index 5.
    size_t bands;
    double lowest;  // 0: not checked
    double highest; // 0: not checked
};

// Counts and extremes of the grid; extremes to 0.5 %.
const GridCase gridCases[] = {
    {0, 44100, 11, 13.75, 14080},  {1, 44100, 33, 10.9, 17700},   {2, 44100, 67, 9.72, 19900},
    {3, 44100, 135, 9.18, 21100},  {4, 44100, 271, 8.92, 21700},  {5, 44100, 543, 8.79, 22000},
    {6, 44100, 1085, 8.79, 22000}, {7, 44100, 2169, 8.79, 22000}, {0, 48000, 11, 13.75, 14080},
    {3, 48000, 135, 9.18, 21100},  {7, 48000, 2169, 8.79, 22000}, {1, 96000, 33, 10.9, 17700},
    {7, 96000, 2169, 8.79, 22000}, {0, 32000, 11, 13.75, 14080},  {1, 32000, 31, 13.75, 14080},
    {2, 32000, 63, 0, 0},          {3, 32000, 125, 0, 0},         {0, 22050, 9, 27.5, 7040},
    {1, 22050, 27, 0, 0},          {2, 22050, 55, 0, 0},          {3, 22050, 111, 0, 0},
};

class BandGrid : public ::testing::TestWithParam<GridCase>
{
};
} // namespace

TEST_P(BandGrid, CountsExtremesAndSpacing)
{
    const auto& c = GetParam();
    BandLayout layout(c.resolution);
    layout.computeBands(c.sampleRate);

    // Fatal on a mismatch, because the code below indexes the middle band and calls front() and
    // back().
    ASSERT_EQ(layout.bands.size(), c.bands);
    EXPECT_EQ(layout.sampleRate, c.sampleRate);
    // The lowest value guards both extremes, so a row has to give both or neither.
    if (c.lowest > 0)
    {
        EXPECT_NEAR(layout.bands.front().centreFrequency, c.lowest, c.lowest * 0.005);
        EXPECT_NEAR(layout.bands.back().centreFrequency, c.highest, c.highest * 0.005);
    }

    // 440 Hz sits exactly in the middle, neighbours are one band ratio apart, all below Nyquist.
    const size_t k = c.bands / 2;
    EXPECT_EQ(layout.bands[k].centreFrequency, 440.0);
    const double ratio = BandLayout::bandRatio(c.resolution);
    for (size_t i = 1; i < layout.bands.size(); ++i)
        EXPECT_NEAR(layout.bands[i].centreFrequency / layout.bands[i - 1].centreFrequency, ratio, 1e-12);
    // The limit stops rising at 44.1 kHz: a 96 kHz layout must still end below 22050 Hz, not 48000
    // Hz.
    EXPECT_LT(layout.bands.back().centreFrequency, std::min(c.sampleRate, 44100.0) / 2);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, BandGrid, ::testing::ValuesIn(gridCases));

TEST(BandLayout, OctaveGridIsPowersOfTwoAround440)
{
    BandLayout layout(0);
    layout.computeBands(44100);
    ASSERT_EQ(layout.bands.size(), 11u);
    // Exact comparison works because scaling by a power of two changes just the exponent: i = 0
    // gives 440 / 32 = 13.75, i = 10 gives 440 * 32 = 14080.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(layout.bands[static_cast<size_t>(i)].centreFrequency, std::ldexp(440.0, i - 5)) << i;
}

TEST(BandLayout, RatesFrom44100UpGiveIdenticalCentres)
{
    for (int resolution = 0; resolution < BandLayout::numResolutions; ++resolution)
    {
        BandLayout reference(resolution);
        reference.computeBands(44100);
        EXPECT_EQ(static_cast<int>(reference.bands.size()), BandLayout::fullBandCount(resolution));
        for (double rate : {48000.0, 96000.0, 192000.0})
        {
            BandLayout other(resolution);
            other.computeBands(rate);
            ASSERT_EQ(other.bands.size(), reference.bands.size());
            for (size_t i = 0; i < other.bands.size(); ++i)
                EXPECT_EQ(other.bands[i].centreFrequency, reference.bands[i].centreFrequency);
            // The coefficients use the true rate.
            EXPECT_NE(other.bands[0].coefficients, reference.bands[0].coefficients);
        }
    }
}

TEST(BandLayout, ThirdOctaveAt32kHzUsesTheSinglePrecisionExponent)
{
    BandLayout layout(1);
    // The 31 bands put each end 15 steps from 440 Hz, five octaves if a step were exactly a third.
    // The rounded exponent shifts the ends by about 1e-7 of their value, inside the 1e-6 allowed
    // below.
    layout.computeBands(32000);
    ASSERT_EQ(layout.bands.size(), 31u);
    // Exact octave values would be 440 / 32 and 440 * 32; 1/3 rounded to float moves them slightly.
    const double lowest = layout.bands.front().centreFrequency;
    const double highest = layout.bands.back().centreFrequency;
    EXPECT_NE(lowest, 13.75);
    EXPECT_NEAR(lowest / 13.75, 1.0, 1e-6);
    EXPECT_NEAR(highest / 14080.0, 1.0, 1e-6);
}

TEST(BandLayout, LowSampleRates)
{
    for (int resolution = 0; resolution < BandLayout::numResolutions; ++resolution)
    {
        BandLayout atOctave(resolution);
        // Half of 880 is 440, so the middle band lies exactly on the Nyquist frequency and is
        // still kept; at 879 the limit is 439.5 and nothing remains.
        atOctave.computeBands(880);
        ASSERT_EQ(atOctave.bands.size(), 1u);
        EXPECT_EQ(atOctave.bands[0].centreFrequency, 440.0);

        for (double rate : {879.0, 600.0, 440.0, 100.0, 0.0, -44100.0, std::nan("")})
        {
            BandLayout layout(resolution);
            // Fill the layout first, so that an empty result proves the second call removed the
            // old bands, for zero, negative and NaN rates too.
            layout.computeBands(44100);
            layout.computeBands(rate);
            EXPECT_TRUE(layout.bands.empty()) << rate;
        }
    }
    BandLayout layout(1);
    layout.computeBands(440);
    // The rate is stored even when it is too low for a single band.
    EXPECT_EQ(layout.sampleRate, 440.0);
}

TEST(BandLayout, NumeratorIsAlwaysB0TimesOneMinusZSquared)
{
    for (int resolution = 0; resolution < BandLayout::numResolutions; ++resolution)
    {
        for (double rate : {22050.0, 44100.0, 96000.0})
        {
            BandLayout layout(resolution);
            layout.computeBands(rate);
            for (const auto& band : layout.bands)
            {
                EXPECT_EQ(band.coefficients.b1, 0.0f);
                const float negatedB0 = -band.coefficients.b0;
                // Compares bytes because == treats 0.0f and -0.0f as equal; b2 has to match the
                // negated b0 down to its sign bit.
                EXPECT_EQ(std::memcmp(&band.coefficients.b2, &negatedB0, sizeof(float)), 0);
            }
        }
    }
}

TEST(BandLayout, CopiesCompareEqualAndStayIndependent)
{
    BandLayout layout(4);
    layout.computeBands(48000);
    BandLayout copy = layout;
    EXPECT_EQ(copy, layout);
    // Changing one coefficient of one band is enough to make the layouts unequal, so comparison
    // reaches into the bands.
    copy.bands[3].coefficients.a1 += 1.0f;
    EXPECT_NE(copy, layout);
}
