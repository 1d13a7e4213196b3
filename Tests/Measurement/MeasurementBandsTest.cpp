/*
 * Checks the band grid: mid-band frequencies, edges and labels for single bands, the rounding
 * behind the finer labels, and the standard range at a given sample rate. Expected values are
 * written out as tables, while edges are also tested by their ratio and product, which hold for
 * any band.
 */
#include "Measurement/MeasurementBands.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MeasurementBands, GridAndLabels)
{
    struct Case
    {
        // For even bandsPerOctave, index 0 lies half a band above 1000 Hz: for 6 it is 1000 *
        // 10^(0.3 / 12) = 1059.25, and index -1 mirrors it at 944.061.
        int bandsPerOctave, index;
        double midband;
        const char* label;
    };
    // The worked examples, the reference band and both ends of the nominal tables.
    const Case cases[] = {{1, -5, 31.6228, "31.5"},  {1, 0, 1000.0, "1000"},    {1, 4, 15848.9, "16000"},
                          {3, -16, 25.1189, "25"},   {3, 0, 1000.0, "1000"},    {3, 13, 19952.6, "20000"},
                          {3, -19, 12.5893, "12.5"}, {3, 10, 10000.0, "10000"}, {6, 0, 1059.25, "1060"},
                          {6, -1, 944.061, "940"},   {12, 0, 1029.20, "1030"},  {24, -5, 878.517, "880"},
                          {24, 57, 5232.99, "5200"}};
    for (const auto& c : cases)
    {
        const auto band = MeasurementBands::band(c.bandsPerOctave, c.index);
        // The tolerance is relative because the table gives only six significant digits.
        EXPECT_NEAR(band.midband, c.midband, c.midband * 1e-5) << c.bandsPerOctave << " " << c.index;
        EXPECT_EQ(band.label, c.label) << c.bandsPerOctave << " " << c.index;
        // Edges: a band 1/b octave (base 10) wide, centred on its mid-band frequency geometrically.
        EXPECT_NEAR(band.upper / band.lower, std::pow(MeasurementBands::octaveRatio, 1.0 / c.bandsPerOctave),
                    1e-12);
        EXPECT_NEAR(band.lower * band.upper, band.midband * band.midband,
                    band.midband * band.midband * 1e-12);
    }
    // The rounding rule of the finer bands.
    EXPECT_EQ(MeasurementBands::roundedLabel(41.567), "41.6");
    // A leading digit of 5 or more keeps two significant digits, a smaller one three.
    EXPECT_EQ(MeasurementBands::roundedLabel(8785.2), "8800");
    EXPECT_EQ(MeasurementBands::roundedLabel(22.387), "22.4");
    EXPECT_EQ(MeasurementBands::roundedLabel(5623.4), "5600");
    // The digit count follows the unrounded value: 49.96 starts with 4, so it keeps three digits
    // and becomes 50.0, not 50.
    EXPECT_EQ(MeasurementBands::roundedLabel(49.96), "50.0");
}

TEST(MeasurementBands, StandardRangesAndWhatTheSampleRateDrops)
{
    struct Case
    {
        int bandsPerOctave;
        double sampleRate;
        const char *first, *last;
        // In each row count plus dropped is ten times bandsPerOctave. At 32 kHz the limit is 14.4
        // kHz: the 12500 third, upper edge about 14.1 kHz, stays, and two thirds go, 28 + 2 = 30.
        size_t count, dropped;
    };
    // 0.45 of 48 kHz is 21.6 kHz: the 20 kHz third (upper edge 22.4 kHz) goes, as does the 16 kHz
    // octave (22.4 kHz) at 44.1 kHz.
    const Case cases[] = {{3, 48000, "25", "16000", 29, 1},     {3, 44100, "25", "16000", 29, 1},
                          {1, 44100, "31.5", "8000", 9, 1},     {1, 96000, "31.5", "16000", 10, 0},
                          {3, 32000, "25", "12500", 28, 2},     {6, 48000, "23.7", "18800", 59, 1},
                          {24, 96000, "22.7", "22100", 240, 0}, {12, 44100, "23.0", "18300", 117, 3}};
    for (const auto& c : cases)
    {
        const auto range = MeasurementBands::standardRange(c.bandsPerOctave, c.sampleRate);
        // Stops here on an empty range, since front() and back() below need an element.
        ASSERT_FALSE(range.bands.empty());
        EXPECT_EQ(range.bands.front().label, c.first) << c.bandsPerOctave << " at " << c.sampleRate;
        EXPECT_EQ(range.bands.back().label, c.last) << c.bandsPerOctave << " at " << c.sampleRate;
        EXPECT_EQ(range.bands.size(), c.count) << c.bandsPerOctave << " at " << c.sampleRate;
        EXPECT_EQ(range.dropped.size(), c.dropped) << c.bandsPerOctave << " at " << c.sampleRate;
        for (const auto& band : range.bands)
            EXPECT_LT(band.upper, 0.45 * c.sampleRate);
        // Consecutive indices show that no band is missing between the first and the last.
        for (size_t i = 1; i < range.bands.size(); ++i)
            EXPECT_EQ(range.bands[i].index, range.bands[i - 1].index + 1);
    }
    // An unsupported resolution gives an empty range.
    EXPECT_TRUE(MeasurementBands::standardRange(5, 48000).bands.empty());
}
