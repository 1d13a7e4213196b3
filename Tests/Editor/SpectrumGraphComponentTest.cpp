#include "GraphFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using graphtest::bandNearest;
using graphtest::differences;
using graphtest::mouseEventAt;

namespace
{
const juce::uint32 background = 0xff080808;
constexpr int graphWidth = 952, graphHeight = 352;
// A row above the labels and off every dB tick (ticks at 43, 87, ... 351).
constexpr int barRow = 322;

bool isBackground(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getARGB() == background;
}

bool isWhite(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getARGB() == 0xffffffff;
}

/** Number of runs of white pixels along a row: one per tick. */
int countTicks(const juce::Image& image, int y)
{
    int ticks = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        if (isWhite(image, x, y) && (x == 0 || !isWhite(image, x - 1, y)))
            ++ticks;
    return ticks;
}

/** First row, from the top, in which column x is fully coloured (no longer background). */
int firstSolidRow(const juce::Image& image, int x)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (!isBackground(image, x, y) && !isBackground(image, x, y + 1) &&
            image.getPixelAt(x, y) == image.getPixelAt(x, y + 1))
            return y;
    return image.getHeight();
}

juce::Image drawGraph(GraphFixture& fixture, int width = graphWidth, int height = graphHeight)
{
    SpectrumGraphComponent graph(fixture.controller, static_cast<int>(fixture.controller->getNumBands()));
    graph.setSize(width, height);
    graph.timerCallback();
    return GraphFixture::render(graph);
}
} // namespace

TEST(SpectrumGraph, BarModeGeometryWithOctaveBands)
{
    GraphFixture fixture(0);
    fixture.feed(GraphFixture::noise(44100, 0.9f));
    const auto image = drawGraph(fixture);

    // 11 bands over 952 pixels: gap 952 * 0.2 / 11, bars (952 - 10 gaps) / 11.
    const float gap = graphWidth * 0.2f / 11.0f;
    const float barWidth = (graphWidth - 10.0f * gap) / 11.0f;
    EXPECT_NEAR(gap, 17.3f, 0.01f);
    EXPECT_NEAR(barWidth, 70.8f, 0.05f);
    for (int i = 0; i < 11; ++i)
    {
        const float left = static_cast<float>(i) * (barWidth + gap);
        EXPECT_FALSE(isBackground(image, static_cast<int>(left + barWidth * 0.5f), barRow)) << "bar " << i;
        if (i < 10)
        {
            EXPECT_TRUE(isBackground(image, static_cast<int>(left + barWidth + gap * 0.5f), barRow))
                << "gap " << i;
        }
    }
    EXPECT_EQ(countTicks(image, graphHeight - 2), 11) << "every band labelled";
}

TEST(SpectrumGraph, LabelStepAndColumnMode)
{
    struct Case
    {
        int resolution;
        int ticks;
        bool columns;
    };
    for (const auto& c : {Case{3, 10, false}, Case{4, 10, true}, Case{7, 10, true}})
    {
        GraphFixture fixture(c.resolution);
        fixture.feed(GraphFixture::noise(44100, 0.9f));
        const auto image = drawGraph(fixture);
        EXPECT_EQ(countTicks(image, graphHeight - 2), c.ticks) << c.resolution;

        // Columns leave no gap: every pixel column at the bar row shows a band (from right of the
        // bottom of the scale's label).
        int backgroundColumns = 0;
        for (int x = 60; x < graphWidth; ++x)
            backgroundColumns += isBackground(image, x, barRow) ? 1 : 0;
        if (c.columns)
        {
            EXPECT_EQ(backgroundColumns, 0) << c.resolution;
        }
        else
        {
            EXPECT_GT(backgroundColumns, 30)
                << c.resolution << ": 1/12 octave bars have gaps of about 1.4 px";
        }
    }
}

TEST(SpectrumGraph, UnitLevelReachesTheZeroDecibelLine)
{
    // A sine of amplitude sqrt(2) at a band centre reads 1.0 in that band. 0 dB lies 10 dB below the
    // top edge: (352 - 1) / 80 pixels per dB. At 1/3 octave the level gain of sqrt(3) lifts the
    // same level by 4.77 dB.
    const float pxPerDb = (graphHeight - 1) / 80.0f;
    for (const auto& [resolution, decibels] : {std::pair{0, 0.0f}, std::pair{1, 4.771f}})
    {
        GraphFixture fixture(resolution);
        fixture.feed(testsignals::sine(440, 44100, 88200, std::sqrt(2.0f)));
        const auto image = drawGraph(fixture);

        const int bands = static_cast<int>(fixture.controller->getNumBands());
        const float gap = graphWidth * 0.2f / static_cast<float>(bands);
        const float barWidth = (graphWidth - static_cast<float>(bands - 1) * gap) / static_cast<float>(bands);
        const int centreBand = bands / 2;
        const int x = static_cast<int>(static_cast<float>(centreBand) * (barWidth + gap) + barWidth * 0.5f);

        const float expectedTop = (10.0f - decibels) * pxPerDb;
        EXPECT_NEAR(static_cast<float>(firstSolidRow(image, x)), std::ceil(expectedTop), 1.0f) << resolution;
        EXPECT_TRUE(isBackground(image, x, static_cast<int>(expectedTop) - 1)) << resolution;
    }
}

TEST(SpectrumGraph, HueFollowsTheBandAndBrightnessTheLevelChange)
{
    // Right after the first update every level changed by its whole value: vivid colours.
    GraphFixture onset(0, 44100, 10.0f);
    onset.feed(GraphFixture::noise(512, 0.9f));
    const auto vivid = drawGraph(onset);
    const float gap = graphWidth * 0.2f / 11.0f;
    const float pitch = (graphWidth - 10.0f * gap) / 11.0f + gap;
    for (int i = 2; i < 11; ++i)
    {
        const auto colour = vivid.getPixelAt(static_cast<int>(static_cast<float>(i) * pitch + 30.0f), barRow);
        EXPECT_NEAR(colour.getHue(), static_cast<float>(i) * 0.75f / 11.0f, 0.01f) << i;
        EXPECT_GT(colour.getBrightness(), 0.95f) << i;
    }

    // A steady tone: its band's level no longer changes, so the bar is dark and greyish.
    GraphFixture steady(0);
    steady.feed(testsignals::sine(440, 44100, 88200));
    const auto dark = drawGraph(steady);
    const auto colour = dark.getPixelAt(static_cast<int>(5 * pitch + 30.0f), barRow);
    EXPECT_LT(colour.getBrightness(), 0.15f);
    EXPECT_FALSE(isBackground(dark, static_cast<int>(5 * pitch + 30.0f), barRow));
}

TEST(SpectrumGraph, EmptyLayoutAndTinyHeightDrawOnlyTheScale)
{
    GraphFixture fixture(1, 800.0);
    ASSERT_EQ(fixture.controller->getNumBands(), 0u);
    const auto image = drawGraph(fixture);
    for (int y = 0; y < graphHeight; y += 3)
        for (int x = 70; x < graphWidth; x += 5)
            ASSERT_TRUE(isBackground(image, x, y)) << x << "," << y;
    EXPECT_TRUE(isWhite(image, 2, 43)) << "0 dB tick";

    GraphFixture loud(0);
    loud.feed(GraphFixture::noise(44100, 0.9f));
    for (int height : {1, 0})
    {
        const auto flat = drawGraph(loud, 300, height);
        EXPECT_EQ(flat.getWidth(), 300);
    }
}

TEST(SpectrumGraph, BeforeAnyAudioTheFrequencyAxisIsShown)
{
    // A Standalone with no audio device, or a host that has not started the audio: the controller
    // was never prepared. The graph shows the axis of the selected grid (as at 48 kHz), no bars.
    std::atomic<float> rmsTime{50.0f};
    for (const int resolution : {1, 7})
    {
        const auto controller = std::make_shared<EQOptimizedProcessor>(rmsTime, BandLayout(resolution), 2);
        SpectrumGraphComponent graph(controller, 0);
        graph.setSize(graphWidth, graphHeight);
        graph.timerCallback();
        const auto image = GraphFixture::render(graph);
        const auto labels = graph.getLabelBoxes();
        ASSERT_GE(labels.size(), 3u) << resolution;
        BandLayout at48k(resolution);
        at48k.computeBands(48000.0);
        EXPECT_EQ(labels.front().text, SpectrumGeometry::frequencyLabel(at48k.bands.front().centreFrequency));
        int white = 0;
        for (int y = graphHeight - 20; y < graphHeight; ++y)
            for (int x = 0; x < graphWidth; ++x)
                white += isWhite(image, x, y) ? 1 : 0;
        EXPECT_GT(white, 60) << resolution << ": labels and ticks are drawn";
        for (int x = 70; x < graphWidth; x += 5)
            EXPECT_TRUE(isBackground(image, x, barRow)) << resolution << ": no bar at " << x;
    }
}

TEST(SpectrumGraph, ANewLayoutClearsTheBarsUntilTheNextTick)
{
    GraphFixture fixture(0, 48000);
    fixture.feed(GraphFixture::noise(48000, 0.9f));
    SpectrumGraphComponent graph(fixture.controller, 11);
    graph.setSize(graphWidth, graphHeight);
    graph.timerCallback();
    // The lowest bar, right of the scale's bottom label.
    EXPECT_FALSE(isBackground(GraphFixture::render(graph), 60, barRow));

    // Same band count, new sample rate: the next tick notices and starts from empty buffers.
    fixture.controller->prepare(44100, 512);
    graph.timerCallback();
    EXPECT_TRUE(isBackground(GraphFixture::render(graph), 60, barRow));

    // New resolution: likewise; the next tick after new audio brings bars back.
    fixture.controller->setResolution(1);
    graph.timerCallback();
    EXPECT_TRUE(isBackground(GraphFixture::render(graph), 8, barRow));
    fixture.feed(GraphFixture::noise(44100, 0.9f));
    graph.timerCallback();
    EXPECT_FALSE(isBackground(GraphFixture::render(graph), 8, barRow));
}

TEST(SpectrumGraph, ColumnsShowTheLoudestOfTheirBands)
{
    // More bands than columns: a -20 dBFS tone at the centre of a band that the first band of no
    // column would show still reads its band's level, within 1 dB, wherever it falls.
    for (int resolution : {5, 6, 7})
    {
        for (int width : {600, 952, 1920})
        {
            GraphFixture fixture(resolution);
            const auto& bands = fixture.controller->getBandLayout().bands;
            const size_t n = bands.size();
            // A band near 1 kHz that no column starts with (with fewer bands than columns every
            // band starts one: then simply the first band above 900 Hz).
            size_t band = 0;
            for (size_t b = 0; b < n && band == 0; ++b)
                if (bands[b].centreFrequency > 900.0)
                    band = b;
            for (size_t b = band; b < n && n > static_cast<size_t>(width); ++b)
            {
                bool startsAColumn = false;
                for (int x = 0; x < width && !startsAColumn; ++x)
                    startsAColumn = SpectrumGeometry::columnBands(x, width, n).first == b;
                if (!startsAColumn && bands[b].centreFrequency > 900.0)
                {
                    band = b;
                    break;
                }
            }
            ASSERT_GT(band, 0u) << resolution << " " << width;
            fixture.feed(testsignals::sine(bands[band].centreFrequency, 44100, 44100, 0.1f));

            std::vector<float> levels(n), changes(n);
            fixture.controller->getLevels(levels, changes);
            const float expectedDb =
                20.0f * std::log10(levels[band] * SpectrumGeometry::levelGainFor(resolution));

            const auto image = drawGraph(fixture, width, graphHeight);
            const int column = static_cast<int>(static_cast<double>(band) * width / static_cast<double>(n));
            int top = graphHeight;
            for (int x = std::max(column - 2, 0); x <= std::min(column + 2, width - 1); ++x)
                top = std::min(top, firstSolidRow(image, x));
            const float pxPerDb = (graphHeight - 1.0f) / 80.0f;
            const float drawnDb = 10.0f - static_cast<float>(top) / pxPerDb;
            EXPECT_NEAR(drawnDb, expectedDb, 1.0f)
                << "resolution " << resolution << ", width " << width << ", band " << band;
        }
    }
}

TEST(SpectrumGraph, LabelsStayInsideTheGraphAndApart)
{
    for (int resolution : {0, 1, 3, 5, 7})
    {
        for (int width : {600, 952, 1920})
        {
            GraphFixture fixture(resolution);
            SpectrumGraphComponent graph(fixture.controller,
                                         static_cast<int>(fixture.controller->getNumBands()));
            graph.setSize(width, graphHeight);
            GraphFixture::render(graph);
            const auto boxes = graph.getLabelBoxes();
            ASSERT_GE(boxes.size(), 2u) << resolution << " " << width;
            for (size_t i = 0; i < boxes.size(); ++i)
            {
                const auto& box = boxes[i];
                EXPECT_GE(box.left, 0.0f) << box.text;
                EXPECT_LE(box.left + box.width, static_cast<float>(width)) << box.text;
                EXPECT_GE(box.width, juce::Font(9.0f).getStringWidthFloat(juce::String(box.text)))
                    << box.text;
                if (i > 0)
                {
                    EXPECT_GT(box.left, boxes[i - 1].left + boxes[i - 1].width)
                        << boxes[i - 1].text << " and " << box.text << " overlap";
                }
            }
            if (resolution == 0)
            {
                // Every octave band is labelled at these widths; 55, 110 and 220 Hz read so.
                juce::StringArray texts;
                for (const auto& box : boxes)
                    texts.add(juce::String(box.text));
                for (const char* expected : {"55 Hz", "110 Hz", "220 Hz"})
                    EXPECT_TRUE(texts.contains(expected)) << width << ": " << texts.joinIntoString(", ");
            }
        }
    }
}

TEST(SpectrumGraph, RepaintsOnlyForNewLevelsOrANewLayout)
{
    GraphFixture fixture(1, 48000);
    SpectrumGraphComponent graph(fixture.controller, static_cast<int>(fixture.controller->getNumBands()));
    graph.setSize(graphWidth, graphHeight);
    fixture.feed(GraphFixture::noise(4800, 0.5f));
    graph.timerCallback();
    const auto afterLevels = graph.getRepaintRequests();
    const auto picture = GraphFixture::render(graph);

    // No new audio: ticks ask for nothing, and painting again draws the same picture.
    for (int tick = 0; tick < 5; ++tick)
        graph.timerCallback();
    EXPECT_EQ(graph.getRepaintRequests(), afterLevels);
    const auto again = GraphFixture::render(graph);
    int differing = 0;
    for (int y = 0; y < graphHeight; ++y)
        for (int x = 0; x < graphWidth; ++x)
            differing += picture.getPixelAt(x, y) == again.getPixelAt(x, y) ? 0 : 1;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(graph.getRepaintRequests(), afterLevels) << "painting never asks for a repaint";

    // One level update (480 samples at 48 kHz): one repaint; a new layout: one more.
    fixture.feed(GraphFixture::noise(512, 0.5f));
    graph.timerCallback();
    graph.timerCallback();
    EXPECT_EQ(graph.getRepaintRequests(), afterLevels + 1);
    fixture.controller->setResolution(2);
    graph.timerCallback();
    EXPECT_GT(graph.getRepaintRequests(), afterLevels + 1);
}

TEST(SpectrumGraph, ReadoutFrequenciesAndNoteNames)
{
    struct Case
    {
        double frequency;
        const char* text;
        const char* note;
    };
    const Case cases[] = {{54.99999999, "55.0 Hz", "A1 +0 cents"},  {13.75, "13.8 Hz", "A-1 +0 cents"},
                          {99.96, "100 Hz", "G2 +34 cents"},        {880.0, "880 Hz", "A5 +0 cents"},
                          {1000.0, "1000 Hz", "B5 +21 cents"},      {261.6256, "262 Hz", "C4 +0 cents"},
                          {19912.127, "19912 Hz", "D#10 +0 cents"}, {435.0, "435 Hz", "A4 -20 cents"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(SpectrumGraphComponent::readoutFrequency(c.frequency), c.text) << c.frequency;
        EXPECT_EQ(SpectrumGraphComponent::noteName(c.frequency), c.note) << c.frequency;
    }
}

TEST(SpectrumGraph, ReadoutNamesTheBandUnderThePointerBesideIt)
{
    // A 0.5-amplitude tone at the 880 Hz band's centre reads -9.0 dBFS (its RMS is 0.5 / sqrt 2);
    // at 1/3 octave the bar is drawn sqrt(3) higher, 4.8 dB.
    struct Case
    {
        int resolution, width;
    };
    for (const auto c : {Case{2, graphWidth}, Case{7, 600}})
    {
        SCOPED_TRACE(::testing::Message() << "resolution " << c.resolution << ", width " << c.width);
        GraphFixture fixture(c.resolution);
        const auto& layout = fixture.controller->getBandLayout();
        const size_t band = bandNearest(layout, 880.0);
        fixture.feed(testsignals::sine(layout.bands[band].centreFrequency, 44100, 44100, 0.5f));
        SpectrumGraphComponent graph(fixture.controller, static_cast<int>(fixture.controller->getNumBands()));
        graph.setSize(c.width, graphHeight);
        graph.timerCallback();
        const auto before = GraphFixture::render(graph);

        // The pointer over the tone's bar (or the column that draws its band), low in the graph.
        const float n = static_cast<float>(layout.bands.size());
        const float x = (static_cast<float>(band) + 0.5f) * static_cast<float>(c.width) / n;
        const juce::Point<float> pointer(x, 250.0f);
        graph.mouseMove(mouseEventAt(graph, pointer));
        const auto readout = graph.getReadout();
        ASSERT_TRUE(readout.has_value());
        EXPECT_EQ(readout->band, band);
        ASSERT_EQ(readout->lines.size(), 4);
        EXPECT_EQ(readout->lines[0], "880 Hz");
        const float drawn = readout->lines[1].upToFirstOccurrenceOf(" dB", false, false).getFloatValue();
        const float fullScale =
            readout->lines[2].upToFirstOccurrenceOf(" dBFS", false, false).getFloatValue();
        EXPECT_TRUE(readout->lines[1].endsWith(" dB") && readout->lines[2].endsWith(" dBFS"));
        EXPECT_NEAR(fullScale, -9.03f, 0.15f);
        EXPECT_NEAR(drawn - fullScale, 10.0f * std::log10(BandLayout::bandsPerOctave(c.resolution)), 0.11f);
        EXPECT_EQ(readout->lines[3], "A5 +0 cents");

        // The box is inside the graph, beside the pointer and clear of it, and the picture
        // changes only inside it; the pointer leaving brings back the picture as it was.
        const auto box = readout->box;
        EXPECT_TRUE(juce::Rectangle<float>(0, 0, float(c.width), float(graphHeight)).contains(box));
        EXPECT_FALSE(box.contains(pointer));
        EXPECT_LT(box.getCentre().getDistanceFrom(pointer), 14.0f + box.getWidth() + box.getHeight());
        const auto hovered = GraphFixture::render(graph);
        const auto changed = differences(before, hovered);
        EXPECT_GT(changed.size(), 100u);
        for (const auto& point : changed)
            ASSERT_TRUE(box.contains(point.toFloat())) << point.toString();
        graph.mouseExit(mouseEventAt(graph, pointer));
        EXPECT_FALSE(graph.getReadout().has_value());
        EXPECT_TRUE(differences(before, GraphFixture::render(graph)).empty());
    }
}

TEST(SpectrumGraph, PeakMarksHoldTwoSecondsThenFallTwentyDecibelsPerSecond)
{
    // A tone plays, then silence: the mark stays where the tone's bar reached for 2 s, then falls
    // 10 dB in the next half second and 20 dB in the next second. Bars (octaves) and columns
    // (1/192 octave in 600 pixels).
    struct Case
    {
        int resolution, width;
        float amplitude;
    };
    for (const auto c : {Case{0, graphWidth, 0.5f}, Case{7, 600, 0.05f}})
    {
        SCOPED_TRACE(::testing::Message() << "resolution " << c.resolution << ", width " << c.width);
        GraphFixture fixture(c.resolution);
        const auto& layout = fixture.controller->getBandLayout();
        const size_t band = bandNearest(layout, 880.0);
        const int x = static_cast<int>((static_cast<double>(band) + 0.5) * c.width /
                                       static_cast<double>(layout.bands.size()));
        auto settings = std::make_shared<DisplaySettings>();
        settings->peakHold = true;
        double now = 100.0;
        SpectrumGraphComponent graph(fixture.controller, static_cast<int>(layout.bands.size()), settings);
        graph.setClock([&now] { return now; });
        graph.setSize(c.width, graphHeight);
        SpectrumGraphComponent plain(fixture.controller, static_cast<int>(layout.bands.size()));
        plain.setSize(c.width, graphHeight);

        const auto markTop = [&]
        {
            const auto image = GraphFixture::render(graph);
            for (int y = 0; y < graphHeight; ++y)
                if (image.getPixelAt(x, y).getARGB() == 0xffe8e8e8)
                    return y;
            return -1;
        };
        fixture.feed(testsignals::sine(layout.bands[band].centreFrequency, 44100, 44100, c.amplitude));
        graph.timerCallback();
        plain.timerCallback();
        const int toneTop = firstSolidRow(GraphFixture::render(plain), x);
        ASSERT_LT(toneTop, graphHeight / 2);
        // While the tone plays the mark sits on its bar's top.
        EXPECT_NEAR(markTop(), toneTop - 1, 1);

        fixture.feed(std::vector<float>(22050, 0.0f));
        now += 1.0;
        graph.timerCallback();
        plain.timerCallback();
        ASSERT_GT(firstSolidRow(GraphFixture::render(plain), x), toneTop + 100) << "the bar has fallen";
        EXPECT_NEAR(markTop(), toneTop - 1, 1) << "held after 1 s";
        now += 0.95;
        EXPECT_NEAR(markTop(), toneTop - 1, 1) << "held after 1.95 s";

        const float pxPerDb = (graphHeight - 1.0f) / 80.0f;
        now += 0.55;
        EXPECT_NEAR(static_cast<float>(markTop()), static_cast<float>(toneTop - 1) + 10.0f * pxPerDb, 1.5f)
            << "10 dB down after 2.5 s";
        now += 0.5;
        EXPECT_NEAR(static_cast<float>(markTop()), static_cast<float>(toneTop - 1) + 20.0f * pxPerDb, 1.5f)
            << "20 dB down after 3 s";

        // Reset: no marks until the next levels, then marks at the bars.
        graph.contextMenuItemChosen(SpectrumGraphComponent::resetPeaksItem);
        EXPECT_EQ(markTop(), -1);
        // Off: the graph draws exactly what a graph without peak marks draws.
        graph.contextMenuItemChosen(SpectrumGraphComponent::peakHoldItem);
        EXPECT_FALSE(settings->peakHold.load());
        EXPECT_TRUE(differences(GraphFixture::render(graph), GraphFixture::render(plain)).empty());
    }
}

TEST(SpectrumGraph, ContextMenuOffersPeakHoldAndReset)
{
    GraphFixture fixture(1);
    auto settings = std::make_shared<DisplaySettings>();
    SpectrumGraphComponent graph(fixture.controller, static_cast<int>(fixture.controller->getNumBands()),
                                 settings);
    const auto items = [&]
    {
        std::vector<std::tuple<int, juce::String, bool, bool>> found;
        const auto menu = graph.createContextMenu();
        // The peak marks' items, up to the first separator.
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next() && !it.getItem().isSeparator;)
        {
            const auto& item = it.getItem();
            found.emplace_back(item.itemID, item.text, item.isTicked, item.isEnabled);
        }
        return found;
    };
    using Item = std::tuple<int, juce::String, bool, bool>;
    EXPECT_EQ(items(),
              (std::vector<Item>{{SpectrumGraphComponent::peakHoldItem, "Peak hold", false, true},
                                 {SpectrumGraphComponent::resetPeaksItem, "Reset peaks", false, false}}));
    graph.contextMenuItemChosen(SpectrumGraphComponent::peakHoldItem);
    EXPECT_TRUE(settings->peakHold.load());
    EXPECT_EQ(items(),
              (std::vector<Item>{{SpectrumGraphComponent::peakHoldItem, "Peak hold", true, true},
                                 {SpectrumGraphComponent::resetPeaksItem, "Reset peaks", false, true}}));
    graph.contextMenuItemChosen(0);
    EXPECT_TRUE(settings->peakHold.load());
}
