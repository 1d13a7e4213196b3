// The spectrogram view: its colour map, its rows over time, and what the graph draws with it.
#include "GraphFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using graphtest::bandNearest;
using graphtest::mouseEventAt;

namespace
{
/** Relative luminance of a colour (sRGB, linearised). */
double luminance(juce::Colour c)
{
    const auto linear = [](float v)
    {
        return v <= 0.03928f ? v / 12.92 : std::pow((static_cast<double>(v) + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.getFloatRed()) + 0.7152 * linear(c.getFloatGreen()) +
           0.0722 * linear(c.getFloatBlue());
}

/** A spectrogram graph over a controller at 1/12 octave, 44.1 kHz, showing 5 s, on a simulated clock. */
struct SpectrogramGraph
{
    GraphFixture fixture{3};
    std::shared_ptr<DisplaySettings> settings = std::make_shared<DisplaySettings>();
    SpectrumGraphComponent graph{fixture.controller, static_cast<int>(fixture.controller->getNumBands()),
                                 settings};
    double now = 10.0;

    SpectrogramGraph()
    {
        settings->spectrogram = true;
        settings->spectrogramSpan = 0; // 5 s
        graph.setClock([this] { return now; });
        graph.setSize(952, 352);
        graph.timerCallback();
    }

    /** The x of the middle of a band's bar. */
    int xOf(double frequency)
    {
        const auto layout = fixture.controller->getBandLayout();
        const auto shape = SpectrumGeometry::barsFor(952, layout.bands.size());
        return static_cast<int>(static_cast<float>(bandNearest(layout, frequency)) *
                                    (shape.barWidth + shape.gap) +
                                shape.barWidth * 0.5f);
    }
};
} // namespace

TEST(Spectrogram, TheColourMapRunsFromDarkToBrightWithoutTurningBack)
{
    // Luminance rises all the way, so a louder band always looks brighter; the ends are the map's.
    EXPECT_EQ(Spectrogram::colourAt(0.0f).getARGB(), 0xff440154u);
    EXPECT_EQ(Spectrogram::colourAt(1.0f).getARGB(), 0xfffde725u);
    EXPECT_EQ(Spectrogram::colourAt(-3.0f), Spectrogram::colourAt(0.0f));
    EXPECT_EQ(Spectrogram::colourAt(std::nanf("")), Spectrogram::colourAt(0.0f));
    EXPECT_EQ(Spectrogram::colourAt(7.0f), Spectrogram::colourAt(1.0f));
    double previous = -1.0;
    for (int step = 0; step <= 100; ++step)
    {
        const double now = luminance(Spectrogram::colourAt(static_cast<float>(step) / 100.0f));
        EXPECT_GT(now, previous) << step;
        previous = now;
    }
    const SpectrumGeometry::Scale scale{10.0f, 80.0f};
    EXPECT_EQ(Spectrogram::colourOf(-70.0f, scale), Spectrogram::colourAt(0.0f));
    EXPECT_EQ(Spectrogram::colourOf(SpectrumGeometry::silenceDecibels, scale), Spectrogram::colourAt(0.0f));
    EXPECT_EQ(Spectrogram::colourOf(10.0f, scale), Spectrogram::colourAt(1.0f));
}

TEST(Spectrogram, RowsComeOneForEachStretchOfTimeNewestOnTop)
{
    // 100 rows over 1 s: 10 ms a row. Time left over counts towards the next row; a long gap fills
    // the picture at most once; the newest row is at the top, and painting shows the ring in order.
    const SpectrumGeometry::Scale scale{10.0f, 80.0f};
    Spectrogram spectrogram;
    spectrogram.reset(4, 100, 1.0, scale);
    EXPECT_FALSE(spectrogram.valueAt(0, 0)) << "no row yet";
    const auto row = [](float decibels)
    {
        return std::vector<float>(4, decibels);
    };
    EXPECT_EQ(spectrogram.add(row(-60.0f), 0.025, scale), 2);
    EXPECT_EQ(spectrogram.add(row(-40.0f), 0.006, scale), 1) << "0.005 s left over plus 0.006";
    EXPECT_EQ(spectrogram.add(row(-20.0f), 0.0, scale), 0);
    EXPECT_FLOAT_EQ(spectrogram.valueAt(2, 0)->first, -40.0f);
    EXPECT_NEAR(spectrogram.valueAt(2, 1)->second, 0.01, 1e-12);
    EXPECT_FLOAT_EQ(spectrogram.valueAt(2, 2)->first, -60.0f);
    EXPECT_FALSE(spectrogram.valueAt(2, 3));
    EXPECT_FALSE(spectrogram.valueAt(4, 0));

    EXPECT_EQ(spectrogram.add(row(0.0f), 50.0, scale), 100);
    for (int y = 0; y < 100; y += 9)
        EXPECT_FLOAT_EQ(spectrogram.valueAt(1, y)->first, 0.0f);
    // Wrapped many times over: rows of three levels, painted newest on top.
    for (int n = 0; n < 130; ++n)
        spectrogram.add(row(n % 2 == 0 ? -70.0f : 10.0f), 0.01, scale);
    juce::Image image(juce::Image::RGB, 4, 100, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        spectrogram.paint(g, {0, 0});
    }
    for (int y = 0; y < 100; ++y)
        EXPECT_EQ(image.getPixelAt(3, y), Spectrogram::colourOf(spectrogram.valueAt(3, y)->first, scale))
            << y;
    EXPECT_EQ(image.getPixelAt(0, 0), Spectrogram::colourAt(1.0f)) << "the newest (the 130th, loud) on top";

    // Another range recolours what is there.
    const SpectrumGeometry::Scale other{30.0f, 80.0f};
    spectrogram.recolour(other);
    juce::Graphics g(image);
    spectrogram.paint(g, {0, 0});
    EXPECT_EQ(image.getPixelAt(0, 0), Spectrogram::colourOf(10.0f, other));
}

TEST(Spectrogram, AToneThatMovesAnOctaveShowsInItsBandBeforeAndAfterTheRightRow)
{
    // 1 kHz for a second, then 2 kHz for a second: in the picture, rows older than a second show
    // the 1 kHz band at least 12 dB over the 2 kHz band (the display's one biquad per band lets an
    // octave away through at about -20 dB) and brighter, newer rows the other way round; the
    // change lies within 60 ms of the row a second ago (the 50 ms RMS time smears it).
    SpectrogramGraph s;
    auto signal = testsignals::sine(1000.0, 44100, 44100, 0.5f);
    const auto upper = testsignals::sine(2000.0, 44100, 44100, 0.5f);
    signal.insert(signal.end(), upper.begin(), upper.end());
    s.fixture.feedGraph(s.graph, signal, s.now);
    const auto image = GraphFixture::render(s.graph);
    const auto& spectrogram = s.graph.getSpectrogram();
    const double perRow = spectrogram.secondsPerRow();
    const int low = s.xOf(1000.0), high = s.xOf(2000.0);

    int checked = 0;
    for (int y = 0; y < spectrogram.getHeight(); ++y)
    {
        const double ago = static_cast<double>(y) * perRow;
        if (std::abs(ago - 1.0) < 0.06 || ago > 1.8 || ago < 0.1)
            continue;
        const bool lowerTone = ago > 1.0;
        const int toneX = lowerTone ? low : high, otherX = lowerTone ? high : low;
        const auto tone = spectrogram.valueAt(toneX, y), other = spectrogram.valueAt(otherX, y);
        ASSERT_TRUE(tone && other) << y;
        EXPECT_GT(tone->first, other->first + 12.0f) << "row " << y << ", " << ago << " s ago";
        // The picture shows those levels: the tone's band brighter.
        const auto tonePixel = image.getPixelAt(toneX, y), otherPixel = image.getPixelAt(otherX, y);
        EXPECT_EQ(tonePixel, Spectrogram::colourOf(tone->first, SpectrumGeometry::Scale{}));
        EXPECT_EQ(otherPixel, Spectrogram::colourOf(other->first, SpectrumGeometry::Scale{}));
        EXPECT_GT(luminance(tonePixel), 2.0 * luminance(otherPixel)) << "row " << y;
        ++checked;
    }
    EXPECT_GT(checked, 90);

    // The readout names the band, the time ago and the level there.
    s.graph.mouseMove(mouseEventAt(s.graph, {static_cast<float>(high), 10.5f}));
    const auto readout = s.graph.getReadout();
    ASSERT_TRUE(readout);
    const auto layout = s.fixture.controller->getBandLayout();
    EXPECT_EQ(readout->lines[0],
              GraphReadout::frequencyText(layout.bands[bandNearest(layout, 2000.0)].centreFrequency));
    EXPECT_EQ(readout->lines[1], juce::String(10.0 * perRow, 1) + " s ago");
    EXPECT_TRUE(readout->lines[2].endsWith(" dB")) << readout->lines[2];
}

TEST(Spectrogram, SilenceIsTheColourOfTheRangesBottomEverywhere)
{
    // Silence for two seconds, at the described range and another: every pixel of the picture
    // outside the text, the time ticks and the colour bar is the range's bottom colour.
    for (const int range : {0, 3})
    {
        SCOPED_TRACE(range);
        SpectrogramGraph s;
        s.settings->range = range;
        s.fixture.feedGraph(s.graph, std::vector<float>(88200, 0.0f), s.now);
        const auto image = GraphFixture::render(s.graph);
        const auto bottom = Spectrogram::colourAt(0.0f);
        const auto backings = s.graph.getTextBackings();
        const juce::Rectangle<int> colourBar(952 - 20, 24, 10, 120);
        int compared = 0;
        for (int y = 0; y < 352 - GraphTextPainter::axisHeight; ++y)
            for (int x = 6; x < 952; ++x)
            {
                const juce::Point<float> centre(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                if (colourBar.contains(x, y) ||
                    std::any_of(backings.begin(), backings.end(),
                                [&](const auto& b) { return b.contains(centre); }))
                    continue;
                ASSERT_EQ(image.getPixelAt(x, y), bottom) << x << "," << y;
                ++compared;
            }
        EXPECT_GT(compared, 900 * 300);
    }
}
