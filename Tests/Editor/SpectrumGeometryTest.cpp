/*
 * Tests the arithmetic that turns band levels into a drawing: gain and decibels, bar or column
 * shapes, colours and frequency labels. The functions take plain numbers and return plain values,
 * so the tests need no component or image. The tests run tables of cases chosen around limits,
 * such as the width at which bars give way to columns or the gap at which a label is dropped.
 */
#include "Editor/SpectrumGeometry.h"
#include "Analysis/BandLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace SpectrumGeometry;

TEST(SpectrumGeometry, LevelGainIsTheRootOfTheBandsPerOctave)
{
    for (int resolution = 0; resolution < BandLayout::numResolutions; ++resolution)
        EXPECT_FLOAT_EQ(levelGainFor(resolution),
                        std::sqrt(static_cast<float>(BandLayout::bandsPerOctave(resolution))))
            << resolution;
    // A resolution outside the range takes the gain of the nearest end instead of failing.
    EXPECT_EQ(levelGainFor(-1), levelGainFor(0));
    EXPECT_EQ(levelGainFor(99), levelGainFor(7));
}

TEST(SpectrumGeometry, FrequencyLabelsRoundToTheHertz)
{
    // Rounded, not cut off: 54.99999999 gives 55 Hz. Large values stay in hertz, and anything
    // below a half becomes 0 Hz.
    const struct
    {
        double frequency;
        const char* label;
    } cases[] = {{13.75, "14 Hz"},      {54.99999999, "55 Hz"}, {109.4, "109 Hz"},
                 {14080.0, "14080 Hz"}, {0.4, "0 Hz"},          {19999.6, "20000 Hz"}};
    for (const auto& c : cases)
        EXPECT_EQ(frequencyLabel(c.frequency), c.label) << c.frequency;
}

TEST(SpectrumGeometry, DecibelsAndBarTopsOnTheScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The gain multiplies the level before the logarithm: 0.5 x 2 = 1 gives 0 dB. The result stops
    // at -100 dB, where 1e-6 would otherwise give -120; zero, negative and NaN levels end there as
    // well. y does not clamp to the graph: -100 dB lies at 2 * (10 + 100) = 220 px.
    const struct
    {
        float level, gain, decibels;
    } cases[] = {{1.0f, 1.0f, 0.0f},        {0.5f, 2.0f, 0.0f},       {0.1f, 1.0f, -20.0f},
                 {3.1622777f, 1.0f, 10.0f}, {1.0e-6f, 1.0f, -100.0f}, {0.0f, 1.0f, -100.0f},
                 {-1.0f, 1.0f, -100.0f},    {nan, 1.0f, -100.0f}};
    for (const auto& c : cases)
    {
        EXPECT_NEAR(displayedDecibels(c.level, c.gain), c.decibels, 1e-5f) << c.level << " x " << c.gain;
        // 2 pixels a decibel: +10 dB is the top edge, each decibel below it 2 pixels further down.
        EXPECT_NEAR(Scale{}.y(displayedDecibels(c.level, c.gain), 2.0f), 2.0f * (topDecibels - c.decibels),
                    1e-4f)
            << c.level;
    }
}

TEST(SpectrumGeometry, BarsFillTheWidthOrBecomeColumns)
{
    // What counts is the room for each band: 44 px for 11 bands is exactly 4 px and still gives
    // bars, while 43 px is about 3.9 and gives columns.
    const struct
    {
        int width;
        size_t bands;
        bool columns;
    } cases[] = {{100, 11, false}, {44, 11, false},    {43, 11, true},  {952, 135, false},
                 {952, 271, true}, {1920, 2169, true}, {320, 33, false}};
    for (const auto& c : cases)
    {
        const auto bars = barsFor(c.width, c.bands);
        EXPECT_EQ(bars.columns, c.columns) << c.width << " px, " << c.bands << " bands";
        if (bars.columns)
            continue;
        // A gap is a fifth of a band's room; bars and gaps together span the width exactly.
        const auto n = static_cast<float>(c.bands);
        // There is one gap fewer than there are bars. For 100 px and 11 bands the gap is about
        // 1.82 px and a bar about 7.44, and 11 bars with 10 gaps make 100.
        EXPECT_NEAR(bars.gap, 0.2f * static_cast<float>(c.width) / n, 1e-4f);
        EXPECT_NEAR(n * bars.barWidth + (n - 1.0f) * bars.gap, static_cast<float>(c.width), 1e-3f);
    }
}

TEST(SpectrumGeometry, ColumnsCoverEveryBandOnceInOrder)
{
    const struct
    {
        int width;
        size_t bands;
    } cases[] = {{10, 25}, {600, 1085}, {952, 2169}, {1920, 2169}, {7, 7}, {3, 1000}};
    for (const auto& c : cases)
    {
        // The first band not yet covered. Each column must start there and hold at least one band,
        // so no band is skipped or drawn twice; the cases all have at least as many bands as
        // pixels.
        size_t next = 0;
        for (int x = 0; x < c.width; ++x)
        {
            const auto [first, end] = columnBands(x, c.width, c.bands);
            ASSERT_EQ(first, next) << c.width << " px, " << c.bands << " bands, column " << x;
            ASSERT_GT(end, first);
            next = end;
        }
        EXPECT_EQ(next, c.bands) << c.width << " px, " << c.bands << " bands";
    }
    // The end is exclusive. With 2.5 bands to a column, column 0 takes bands 0 and 1, and column 9
    // takes 22, 23 and 24, so the last band is not lost to rounding.
    EXPECT_EQ(columnBands(0, 10, 25), std::make_pair(size_t{0}, size_t{2}));
    EXPECT_EQ(columnBands(9, 10, 25), std::make_pair(size_t{22}, size_t{25}));
}

TEST(SpectrumGeometry, BandColoursRunRedToVioletAndBrightenWithChange)
{
    // The hue is 0.75 * band / bands, so band 10 of 100 gives 0.075, and it does not depend on the
    // change. A change of 0.01 either way raises saturation from 0.25 to 1 and brightness from 0.1
    // to 1.1; the sign is ignored and brightness may pass 1.
    const struct
    {
        size_t band, bands;
        float change;
        Hsb colour;
    } cases[] = {{0, 100, 0.0f, {0.0f, 0.25f, 0.1f}},
                 {50, 100, 0.0f, {0.375f, 0.25f, 0.1f}},
                 {100, 100, 0.0f, {0.75f, 0.25f, 0.1f}},
                 {10, 100, 0.01f, {0.075f, 1.0f, 1.1f}},
                 {10, 100, -0.01f, {0.075f, 1.0f, 1.1f}}};
    for (const auto& c : cases)
    {
        const auto colour = bandColour(c.band, c.bands, c.change);
        EXPECT_FLOAT_EQ(colour.hue, c.colour.hue) << c.band;
        EXPECT_FLOAT_EQ(colour.saturation, c.colour.saturation) << c.change;
        EXPECT_FLOAT_EQ(colour.brightness, c.colour.brightness) << c.change;
    }
}

TEST(SpectrumGeometry, LabelsStayInsideAndNeverCrowd)
{
    // 6 pixels a character: "55 Hz" is 30 wide, "110 Hz" 36.
    const auto sixPerCharacter = [](const std::string& text)
    {
        return 6.0f * static_cast<float>(text.size());
    };
    // Labels are centred on their position, then moved inside. In the first case 440 Hz would span
    // 372 to 408 and moves to 364. Labels are taken from left to right and an earlier one keeps
    // its place: in the second case 110 Hz starts at 34, 4 px after 55 Hz ends, while 220 Hz would
    // start at 73.5, only 3.5 px after 70.
    const struct
    {
        std::vector<std::pair<double, float>> wanted;
        int width;
        std::vector<LabelBox> placed;
    } cases[] = {
        // Moved inside at both ends; 110 Hz would come within 4 pixels of 55 Hz and is left out.
        {{{55.0, 0.0f}, {110.0, 10.0f}, {220.0, 100.0f}, {440.0, 390.0f}},
         400,
         {{"55 Hz", 0.0f, 30.0f}, {"220 Hz", 82.0f, 36.0f}, {"440 Hz", 364.0f, 36.0f}}},
        // Exactly 4 pixels apart is room enough; 3.5 is not.
        {{{55.0, 15.0f}, {110.0, 52.0f}, {220.0, 91.5f}},
         200,
         {{"55 Hz", 0.0f, 30.0f}, {"110 Hz", 34.0f, 36.0f}}},
        // A label wider than the graph is never drawn.
        {{{14080.0, 10.0f}}, 40, {}},
    };
    for (const auto& c : cases)
    {
        const auto placed = placeLabels(c.wanted, c.width, sixPerCharacter);
        // Stops the test on a wrong count, since the loop below indexes both lists together.
        ASSERT_EQ(placed.size(), c.placed.size()) << c.width;
        for (size_t i = 0; i < placed.size(); ++i)
        {
            EXPECT_EQ(placed[i].text, c.placed[i].text);
            EXPECT_FLOAT_EQ(placed[i].left, c.placed[i].left) << placed[i].text;
            EXPECT_FLOAT_EQ(placed[i].width, c.placed[i].width) << placed[i].text;
        }
    }
}
