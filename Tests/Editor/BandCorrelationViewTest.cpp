// The band correlation as the graph draws it: a line at +1 (the top) for a centred tone's band,
// at -1 (the bottom) for an inverted one; drawn as colour, the inverted band's bar turns red and
// the centred one's green; nothing with a mono input.
#include "Editor/BarsPainter.h"

#include "GraphFixture.h"

#include <gtest/gtest.h>

using graphtest::bandNearest;

namespace
{
constexpr int width = 952, height = 352;

struct StereoGraph
{
    std::atomic<float> rmsTime{50.0f};
    std::shared_ptr<EQOptimizedProcessor> controller =
        std::make_shared<EQOptimizedProcessor>(rmsTime, BandLayout(1), 2);
    std::shared_ptr<DisplaySettings> settings = std::make_shared<DisplaySettings>();
    std::unique_ptr<SpectrumGraphComponent> graph;

    explicit StereoGraph(int inputChannels = 2)
    {
        settings->inputChannels = inputChannels;
        settings->set(DisplayChoice::bandCorrelation, 1);
        controller->setCorrelation(true);
        controller->prepare(44100.0, 512);
        graph = std::make_unique<SpectrumGraphComponent>(
            controller, static_cast<int>(controller->getNumBands()), settings);
        graph->setSize(width, height);
    }

    /** A tone at the band's centre, the right side multiplied by rightGain. */
    juce::Image play(double frequency, float rightGain)
    {
        const auto left = testsignals::sine(frequency, 44100, 44100, 0.5f);
        auto right = left;
        for (auto& x : right)
            x *= rightGain;
        for (size_t start = 0; start + 512 <= left.size(); start += 512)
        {
            const float* channels[] = {left.data() + start, right.data() + start};
            controller->process(channels, 512, 2);
        }
        graph->timerCallback();
        return GraphFixture::render(*graph);
    }

    int x(size_t band) const
    {
        const auto shape = SpectrumGeometry::barsFor(width, controller->getNumBands());
        return static_cast<int>(static_cast<float>(band) * (shape.barWidth + shape.gap) +
                                shape.barWidth * 0.5f);
    }
};

/** The topmost row in the column where the correlation line's near-white is. */
int lineRow(const juce::Image& image, int x)
{
    for (int y = 0; y < image.getHeight() - GraphTextPainter::axisHeight; ++y)
    {
        const auto pixel = image.getPixelAt(x, y);
        if (pixel.getRed() > 140 && pixel.getGreen() > 140 && pixel.getBlue() > 140)
            return y;
    }
    return -1;
}
} // namespace

TEST(BandCorrelationView, ALineAtPlusOneForACentredToneAndMinusOneForAnInvertedOne)
{
    StereoGraph centred;
    const auto layout = centred.controller->getBandLayout();
    const size_t band = bandNearest(layout, 1000.0);
    const double f = layout.bands[band].centreFrequency;
    EXPECT_NEAR(lineRow(centred.play(f, 1.0f), centred.x(band)), 0, 2) << "+1 at the top";
    EXPECT_TRUE(centred.graph->statusWords().contains("Band correlation"));

    StereoGraph inverted;
    EXPECT_NEAR(lineRow(inverted.play(f, -1.0f), inverted.x(band)), height - GraphTextPainter::axisHeight - 1,
                2)
        << "-1 at the bottom (above the frequency axis)";
}

TEST(BandCorrelationView, AsColourTheInvertedBandIsRedAndTheCentredGreen)
{
    // The inverted side at half the level, so mid (what the bars measure) keeps a bar.
    for (const float rightGain : {1.0f, -0.5f})
    {
        StereoGraph graph;
        graph.settings->set(DisplayChoice::correlationStyle, 1);
        const auto layout = graph.controller->getBandLayout();
        const size_t band = bandNearest(layout, 1000.0);
        const auto image = graph.play(layout.bands[band].centreFrequency, rightGain);
        const auto pixel = image.getPixelAt(graph.x(band), height - 40);
        EXPECT_EQ(pixel, BarsPainter::correlationColour(rightGain > 0.0f ? 1.0f : -1.0f)) << rightGain;
        EXPECT_EQ(lineRow(image, graph.x(band)), -1) << "no line drawn as colour";
    }
    EXPECT_EQ(BarsPainter::correlationColour(1.0f).getGreen() > 150, true);
    EXPECT_EQ(BarsPainter::correlationColour(-1.0f).getRed() > 200, true);
}

TEST(BandCorrelationView, NothingWithAMonoInput)
{
    StereoGraph mono(1);
    const auto layout = mono.controller->getBandLayout();
    const size_t band = bandNearest(layout, 1000.0);
    mono.play(layout.bands[band].centreFrequency, 1.0f);
    EXPECT_TRUE(mono.graph->getPicture().getBandCorrelation().empty());
}
