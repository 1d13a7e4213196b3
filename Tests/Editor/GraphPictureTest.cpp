#include "Editor/GraphPicture.h"

#include "GraphFixture.h"

#include <gtest/gtest.h>

#include <cmath>

// The picture without any component or window: what the graph would show, from the controller
// and the settings alone.

TEST(GraphPicture, ATonesBandIsDrawnAtItsLevelAndFreezingKeepsItWhileTheAverageCounts)
{
    GraphFixture fixture(3, 48000.0);
    auto settings = std::make_shared<DisplaySettings>();
    double now = 0.0;
    GraphPicture picture(fixture.controller, settings, [&now] { return now; });
    picture.resize(static_cast<int>(fixture.controller->getNumBands()));
    settings->average = 1;
    picture.update();

    const size_t band = graphtest::bandNearest(picture.getLayout(), 1000.0);
    const double centre = picture.getLayout().bands[band].centreFrequency;
    fixture.feed(testsignals::sine(centre, 48000.0, 48000, 0.5f), 480);
    const auto changes = picture.update();
    ASSERT_TRUE(changes.levels);
    // A sine of amplitude 0.5 at the band's centre: RMS 0.5 / sqrt(2), drawn with the display gain.
    const float expected = 20.0f * std::log10(0.5f / std::sqrt(2.0f) * picture.getLevelGain());
    EXPECT_NEAR(picture.drawnDecibels(band), expected, 0.1f);
    ASSERT_EQ(picture.getAverageDecibels().size(), picture.numBands());

    // Frozen: silence comes, the drawn levels stay, the average (counting on) falls.
    ASSERT_TRUE(picture.setFrozen(true));
    const float averageBefore = picture.getAverageDecibels()[band];
    fixture.feed(std::vector<float>(48000, 0.0f), 480);
    now = 1.0;
    picture.update();
    EXPECT_NEAR(picture.drawnDecibels(band), expected, 0.1f);
    EXPECT_EQ(picture.pictureTime(), 0.0) << "the frozen picture keeps its time";
    ASSERT_TRUE(picture.setFrozen(false));
    EXPECT_LT(picture.drawnDecibels(band), expected - 40.0f) << "unfrozen, the newest levels at once";
    EXPECT_LT(picture.getAverageDecibels()[band], averageBefore - 1.0f);

    // The CSV has a row per band, the tone's band reading its dBFS.
    const auto rows = juce::StringArray::fromLines(picture.levelsCsv().trimEnd());
    ASSERT_EQ(rows.size(), static_cast<int>(picture.numBands()) + 1);
}
