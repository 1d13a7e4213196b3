/*
 * Compares the CSV writer's output with what snprintf gives for %.9g, first number by number and
 * then as whole rows of a finished file. Both number tests go through the same pair of helpers,
 * one for the reference text and one for the writer's own formatting. The row test needs the bands
 * computed before the writer is built, and the writer finished before the file is read back.
 */
#include "Analyze/LevelsCsvWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

namespace
{
std::string printfFormat(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string fastFormat(double value)
{
    // The buffer has just the size the writer promises to be enough. The end of the text comes
    // from appendNumber's result, so no terminating NUL is needed.
    char text[LevelsCsvWriter::maxNumberLength];
    return {text, LevelsCsvWriter::appendNumber(text, value)};
}
} // namespace

TEST(LevelsCsvWriter, NumbersAreWrittenExactlyAsPrintfWritesThem)
{
    // The file keeps its format byte for byte: edge cases of %g (exponent switch at 1e-5 and 1e9,
    // trailing zeros, signed zero, subnormal, infinities, NaN) and a million random levels.
    const double cases[] = {0.0,
                            -0.0,
                            1.0,
                            0.1,
                            1.0e-5,
                            9.99999999e-5,
                            0.000123456789,
                            123456789.0,
                            1234567890.0,
                            1.0e21,
                            440.0,
                            54.999999999999,
                            static_cast<double>(std::numeric_limits<float>::denorm_min()),
                            static_cast<double>(std::numeric_limits<float>::max()),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            0.70710678118654752};
    // Texts are compared, not values: NaN never equals itself, and -0.0 equals 0.0 although they
    // print differently.
    for (const double value : cases)
        EXPECT_EQ(fastFormat(value), printfFormat(value)) << value;

    std::mt19937 random(3);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    // Scaling by a random power of two spreads the values from tiny ones up to about 1024; a
    // uniform draw alone would seldom give small exponents.
    std::uniform_int_distribution<int> exponent(-40, 10);
    // Counted so that a broken formatter reports one failure, not up to a million.
    size_t mismatches = 0;
    for (int i = 0; i < 1000000; ++i)
    {
        const double value = static_cast<double>(std::ldexp(mantissa(random), exponent(random)));
        mismatches += fastFormat(value) == printfFormat(value) ? 0 : 1;
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(LevelsCsvWriter, RowsCarryTimeBandCentreLevelAndChange)
{
    BandLayout layout(0);
    layout.computeBands(48000);
    const auto file = juce::File::createTempFile(".csv");
    {
        LevelsCsvWriter writer(file.getFullPathName().toStdString(), layout);
        std::vector<float> levels(layout.bands.size()), changes(layout.bands.size());
        for (size_t band = 0; band < levels.size(); ++band)
        {
            // Levels rise and changes fall with the band, so swapped columns or shifted rows show
            // up. Band 0 has a change of negative zero, written as -0.
            levels[band] = 0.1f * static_cast<float>(band);
            changes[band] = -0.01f * static_cast<float>(band);
        }
        writer.addUpdate(0.0106666667, levels, changes);
        writer.finish();
    }
    juce::StringArray lines;
    file.readLines(lines);
    file.deleteFile();
    ASSERT_GE(lines.size(), 12);
    EXPECT_EQ(lines[0], "time_s,band,centre_hz,level,level_change");
    for (int band = 0; band < 11; ++band)
    {
        char expected[200];
        // The products are taken in float and then widened, as the writer received them: band 3
        // prints 0.300000012, where double arithmetic would give 0.3.
        std::snprintf(expected, sizeof expected, "%.9g,%d,%.9g,%.9g,%.9g", 0.0106666667, band,
                      layout.bands[static_cast<size_t>(band)].centreFrequency,
                      static_cast<double>(0.1f * static_cast<float>(band)),
                      static_cast<double>(-0.01f * static_cast<float>(band)));
        EXPECT_EQ(lines[band + 1].toStdString(), expected);
    }
}
