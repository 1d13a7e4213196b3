// The graph's display choices (range, tilt, colour, freeze, average, reference, copied levels)
// checked by what they draw.
#include "GraphFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using graphtest::bandNearest;
using graphtest::differences;
using graphtest::mouseEventAt;

namespace
{
const juce::uint32 background = 0xff080808;

/** First row, from the top, at which column x is not background; the height when none is. */
int firstLitRow(const juce::Image& image, int x)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt(x, y).getARGB() != background)
            return y;
    return image.getHeight();
}

/** The middle of a band's bar or the column that draws it. */
int bandX(size_t band, size_t numBands, int width)
{
    const auto shape = SpectrumGeometry::barsFor(width, numBands);
    if (shape.columns)
        return static_cast<int>((static_cast<double>(band) + 0.5) * width / static_cast<double>(numBands));
    return static_cast<int>(static_cast<float>(band) * (shape.barWidth + shape.gap) + shape.barWidth * 0.5f);
}

/** The sum of equal sines at the given frequencies. */
std::vector<float> tones(const std::vector<double>& frequencies, double rate, size_t count, float amplitude)
{
    std::vector<float> sum(count, 0.0f);
    for (const double frequency : frequencies)
    {
        const auto tone = testsignals::sine(frequency, rate, count, amplitude);
        for (size_t i = 0; i < count; ++i)
            sum[i] += tone[i];
    }
    return sum;
}

/** Least-squares slope of y over x. */
double slope(const std::vector<double>& x, const std::vector<double>& y)
{
    const double n = static_cast<double>(x.size());
    const double meanX = std::accumulate(x.begin(), x.end(), 0.0) / n;
    const double meanY = std::accumulate(y.begin(), y.end(), 0.0) / n;
    double covariance = 0.0, variance = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        covariance += (x[i] - meanX) * (y[i] - meanY);
        variance += (x[i] - meanX) * (x[i] - meanX);
    }
    return covariance / variance;
}

/** A graph (952 x 352, at 44.1 kHz) over a steady tone at the centre of the band nearest the
    frequency asked for, its levels taken. */
struct ToneOnGraph
{
    GraphFixture fixture{1};
    BandLayout layout = fixture.controller->getBandLayout();
    size_t band;
    std::shared_ptr<DisplaySettings> settings = std::make_shared<DisplaySettings>();
    SpectrumGraphComponent graph{fixture.controller, static_cast<int>(layout.bands.size()), settings};

    ToneOnGraph(double frequency, size_t samples, float amplitude) : band(bandNearest(layout, frequency))
    {
        fixture.feed(testsignals::sine(layout.bands[band].centreFrequency, 44100, samples, amplitude));
        graph.setSize(952, 352);
        graph.timerCallback();
    }
};

/** One row of the copied levels, by band number (from 1): its fields. */
juce::StringArray csvRow(const juce::String& csv, size_t band)
{
    const auto lines = juce::StringArray::fromLines(csv.trimEnd());
    return juce::StringArray::fromTokens(lines[static_cast<int>(band) + 1], ",", "");
}
} // namespace

TEST(DisplayChoices, TiltRaisesTheBarsByItsSlopeAboutOneKilohertz)
{
    // Equal tones an octave apart from 55 Hz to 7 kHz at their bands' centres: without tilt the
    // tops stand level; with a tilt of T dB per octave a line fitted to them rises T per octave.
    // 20 pixels per dB, so a whole pixel is 0.05 dB.
    for (const int resolution : {1, 4})
    {
        SCOPED_TRACE(::testing::Message() << "resolution " << resolution);
        GraphFixture fixture(resolution, 48000.0);
        const auto layout = fixture.controller->getBandLayout();
        const size_t n = layout.bands.size();
        std::vector<size_t> toneBands;
        std::vector<double> frequencies, octaves;
        for (double frequency = 55.0; frequency < 8000.0; frequency *= 2.0)
        {
            toneBands.push_back(bandNearest(layout, frequency));
            frequencies.push_back(layout.bands[toneBands.back()].centreFrequency);
            octaves.push_back(std::log2(frequencies.back() / 1000.0));
        }
        // Each tone's bar at about -20 dB as drawn.
        const float amplitude = 0.1f * std::sqrt(2.0f) / SpectrumGeometry::levelGainFor(resolution);
        fixture.feed(tones(frequencies, 48000.0, 48000, amplitude));

        const int width = std::max(952, static_cast<int>(6 * n)), height = 1601;
        const float pxPerDb = (static_cast<float>(height) - 1.0f) / 80.0f;
        for (size_t tilt = 0; tilt < DisplaySettings::tilts.size(); ++tilt)
        {
            auto settings = std::make_shared<DisplaySettings>();
            settings->tilt = static_cast<int>(tilt);
            SpectrumGraphComponent graph(fixture.controller, static_cast<int>(n), settings);
            graph.setSize(width, height);
            graph.timerCallback();
            const auto image = GraphFixture::render(graph);
            std::vector<double> tops;
            for (const size_t band : toneBands)
                tops.push_back(10.0 -
                               firstLitRow(image, bandX(band, n, width)) / static_cast<double>(pxPerDb));
            const float tiltPerOctave = DisplaySettings::tilts[tilt];
            EXPECT_NEAR(slope(octaves, tops), tiltPerOctave, 0.2) << tiltPerOctave << " dB per octave";
            if (tilt == 0)
            {
                const auto [lowest, highest] = std::minmax_element(tops.begin(), tops.end());
                EXPECT_LT(*highest - *lowest, 0.5)
                    << "the tops stand level: " << ::testing::PrintToString(tops);
                EXPECT_NEAR(tops[3], -20.0, 0.3);
            }
        }
    }
}

TEST(DisplayChoices, ARangeShowsALoudToneAtFineResolutionAndTheReadoutMatchesItsTop)
{
    // A -1 dBFS sine at 1/192 octave draws at about +18.8 dB: above the described scale's top,
    // inside the +30 to -50 dB range; the readout's level is the top of its column.
    GraphFixture fixture(7, 48000.0);
    const auto layout = fixture.controller->getBandLayout();
    const size_t n = layout.bands.size();
    const size_t band = bandNearest(layout, 1000.0);
    fixture.feed(testsignals::sine(layout.bands[band].centreFrequency, 48000.0, 24000,
                                   static_cast<float>(std::pow(10.0, -1.0 / 20.0))));
    const int width = 952, height = 352;
    const int x = bandX(band, n, width);

    auto settings = std::make_shared<DisplaySettings>();
    SpectrumGraphComponent graph(fixture.controller, static_cast<int>(n), settings);
    graph.setSize(width, height);
    graph.timerCallback();
    EXPECT_EQ(firstLitRow(GraphFixture::render(graph), x), 0) << "the described scale cuts it off";

    settings->range = 4;
    graph.timerCallback();
    const int top = firstLitRow(GraphFixture::render(graph), x);
    EXPECT_GT(top, 10);
    graph.mouseMove(mouseEventAt(graph, {static_cast<float>(x), 300.0f}));
    const auto readout = graph.getReadout();
    ASSERT_TRUE(readout.has_value());
    ASSERT_EQ(readout->band, band);
    const float drawn = readout->lines[1].upToFirstOccurrenceOf(" dB", false, false).getFloatValue();
    EXPECT_NEAR(drawn, -1.0f - 3.0103f + 10.0f * std::log10(192.0f), 0.1f);
    const float pxPerDb = (static_cast<float>(height) - 1.0f) / 80.0f;
    EXPECT_NEAR(static_cast<float>(top), (30.0f - drawn) * pxPerDb, 1.0f);
}

TEST(DisplayChoices, TheScaleIsLabelledEveryTwentyDecibelsInEveryRange)
{
    // The label of every 20 dB between the edges, and a tick every 10 dB.
    struct Case
    {
        int range;
        std::vector<std::string> labels;
        size_t ticks;
    };
    const Case cases[] = {
        {0, {"0 dB", "-20 dB", "-40 dB", "-60 dB"}, 8},
        {1, {"-20 dB", "-40 dB"}, 6},
        {2, {"0 dB", "-20 dB", "-40 dB", "-60 dB", "-80 dB"}, 10},
        {3, {"0 dB", "-20 dB", "-40 dB", "-60 dB", "-80 dB"}, 12},
        {4, {"+20 dB", "0 dB", "-20 dB", "-40 dB"}, 8},
    };
    for (const auto& c : cases)
    {
        const auto range = DisplaySettings::rangeAt(c.range);
        const SpectrumGeometry::Scale scale{range.top, range.top - range.bottom};
        const float pxPerDb = scale.pixelsPerDecibel(352);
        const auto marks = SpectrumGeometry::scaleMarks(scale, pxPerDb);
        std::vector<std::string> labels;
        for (const auto& mark : marks)
        {
            if (!mark.label.empty())
                labels.push_back(mark.label);
            // Each tick where its level is drawn, the lowest on the bottom row.
            EXPECT_NEAR(mark.tickY, (range.top - mark.decibels) * pxPerDb, 1e-3f);
            EXPECT_LE(mark.tickY, 351.0f + 1e-3f);
        }
        EXPECT_EQ(labels, c.labels) << c.range;
        EXPECT_EQ(marks.size(), c.ticks) << c.range;
    }
}

TEST(DisplayChoices, SteadyColourLightsASteadyTone)
{
    // By change a steady tone's bar is dark (brightness 0.1); by level its top is bright.
    ToneOnGraph tone(1000.0, 44100, 0.9f);
    auto& graph = tone.graph;
    const int x = bandX(tone.band, tone.layout.bands.size(), 952);
    const auto brightnessAtTop = [&]
    {
        const auto image = GraphFixture::render(graph);
        return image.getPixelAt(x, firstLitRow(image, x) + 2).getBrightness();
    };
    EXPECT_LT(brightnessAtTop(), 0.2f);
    tone.settings->steadyColour = true;
    graph.timerCallback();
    EXPECT_GT(brightnessAtTop(), 0.5f);
}

TEST(DisplayChoices, FreezeHoldsThePictureAndUnfreezingShowsTheNewest)
{
    GraphFixture fixture(1);
    const auto layout = fixture.controller->getBandLayout();
    const size_t first = bandNearest(layout, 250.0), second = bandNearest(layout, 4000.0);
    const auto toneAt = [&](size_t band)
    {
        return testsignals::sine(layout.bands[band].centreFrequency, 44100, 44100, 0.5f);
    };
    SpectrumGraphComponent graph(fixture.controller, static_cast<int>(layout.bands.size()));
    graph.setSize(952, 352);
    fixture.feed(toneAt(first));
    graph.timerCallback();
    const auto live = GraphFixture::render(graph);

    graph.contextMenuItemChosen(SpectrumGraphComponent::freezeItem);
    ASSERT_TRUE(graph.isFrozen());
    // The same bars, and the graph says it is frozen.
    const auto frozen = GraphFixture::render(graph);
    EXPECT_EQ(graph.statusWords(), juce::StringArray("Frozen"));
    const auto changed = differences(live, frozen);
    EXPECT_FALSE(changed.empty());
    for (const auto& point : changed)
        EXPECT_LT(point.y, 24) << "only the status text at the top changes";
    // A second of the other tone, the graph ticking as it goes: not a pixel changes.
    const auto next = toneAt(second);
    for (size_t start = 0; start < next.size(); start += 4410)
    {
        fixture.feed(
            std::vector<float>(next.begin() + static_cast<long>(start),
                               next.begin() + static_cast<long>(std::min(start + 4410, next.size()))));
        graph.timerCallback();
        ASSERT_TRUE(differences(frozen, GraphFixture::render(graph)).empty()) << start;
    }

    // Unfrozen, the next frame shows the new tone, before any new levels.
    graph.contextMenuItemChosen(SpectrumGraphComponent::freezeItem);
    const auto image = GraphFixture::render(graph);
    const size_t n = layout.bands.size();
    EXPECT_LT(firstLitRow(image, bandX(second, n, 952)), 100);
    EXPECT_GT(firstLitRow(image, bandX(first, n, 952)), firstLitRow(frozen, bandX(first, n, 952)) + 100);
}

TEST(DisplayChoices, TheAverageOfAToneHeldHalfTheTimeLiesThreeDecibelsBelowIt)
{
    // A tone for 1 s, then silence for 1 s: its band's energy average is half its power. The graph
    // takes every level update (one per 512-sample block).
    GraphFixture fixture(1, 44100.0, 10.0f);
    const auto layout = fixture.controller->getBandLayout();
    const size_t band = bandNearest(layout, 1000.0);
    auto settings = std::make_shared<DisplaySettings>();
    settings->average = true;
    SpectrumGraphComponent graph(fixture.controller, static_cast<int>(layout.bands.size()), settings);
    graph.setSize(952, 352);
    graph.timerCallback();
    const auto play = [&](const std::vector<float>& samples)
    {
        for (size_t start = 0; start + 512 <= samples.size(); start += 512)
        {
            fixture.feed(std::vector<float>(samples.begin() + static_cast<long>(start),
                                            samples.begin() + static_cast<long>(start + 512)));
            graph.timerCallback();
        }
    };
    play(testsignals::sine(layout.bands[band].centreFrequency, 44100, 44032, 0.5f));
    const auto whileTone = csvRow(graph.levelsCsv(), band);
    const float toneLevel = whileTone[3].getFloatValue();
    play(std::vector<float>(44032, 0.0f));
    const auto csv = graph.levelsCsv();
    EXPECT_TRUE(csv.startsWith("band,centre_hz,dbfs,drawn_db,average_db,reference_db\n"));
    const auto row = csvRow(csv, band);
    ASSERT_EQ(row.size(), 6) << csv;
    EXPECT_EQ(row[0], juce::String(band + 1));
    EXPECT_NEAR(row[1].getDoubleValue(), layout.bands[band].centreFrequency, 0.001);
    EXPECT_NEAR(row[4].getFloatValue(), toneLevel - 3.0103f, 0.1f) << csv;
    EXPECT_TRUE(row[5].isEmpty()) << "no reference";

    // The readout names it; a reset forgets it until the next update.
    graph.mouseMove(mouseEventAt(graph, {static_cast<float>(bandX(band, layout.bands.size(), 952)), 300.0f}));
    const auto readout = graph.getReadout();
    ASSERT_TRUE(readout.has_value());
    EXPECT_EQ(readout->lines[4], "average " + juce::String(row[4].getFloatValue(), 1) + " dB");
    graph.contextMenuItemChosen(SpectrumGraphComponent::resetAverageItem);
    EXPECT_TRUE(csvRow(graph.levelsCsv(), band)[4].isEmpty());

    // Another channel analysed: the readout names it, and the average starts again.
    graph.contextMenuItemChosen(SpectrumGraphComponent::averageItem);
    graph.contextMenuItemChosen(SpectrumGraphComponent::averageItem);
    play(testsignals::sine(layout.bands[band].centreFrequency, 44100, 4096, 0.5f));
    EXPECT_FALSE(csvRow(graph.levelsCsv(), band)[4].isEmpty());
    fixture.controller->setChannelView(ChannelView::side);
    graph.timerCallback();
    EXPECT_TRUE(csvRow(graph.levelsCsv(), band)[4].isEmpty());
    EXPECT_TRUE(graph.getReadout()->lines.contains("Side"));
}

TEST(DisplayChoices, AReferenceIsDrawnOnlyInTheLayoutItWasTakenIn)
{
    ToneOnGraph tone(1000.0, 22050, 0.5f);
    auto& fixture = tone.fixture;
    auto& graph = tone.graph;
    const auto& layout = tone.layout;
    const auto band = tone.band;
    const auto& settings = tone.settings;
    const auto plain = GraphFixture::render(graph);

    // Captured from the levels (no average is on): the reference column reads the drawn level.
    graph.contextMenuItemChosen(SpectrumGraphComponent::captureReferenceItem);
    const auto reference = settings->getReference();
    EXPECT_EQ(reference.resolution, 1);
    ASSERT_EQ(reference.decibels.size(), layout.bands.size());
    const auto row = csvRow(graph.levelsCsv(), band);
    EXPECT_EQ(row[3], row[5]);
    EXPECT_FALSE(differences(plain, GraphFixture::render(graph)).empty()) << "a line is drawn";

    const auto clearItemText = [&]
    {
        const auto menu = graph.createContextMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().itemID == SpectrumGraphComponent::clearReferenceItem)
                return it.getItem().text;
        return juce::String();
    };
    EXPECT_EQ(clearItemText(), "Clear reference");

    // Another resolution: kept, not drawn, and the menu says why; back again, it is drawn.
    fixture.controller->setResolution(3);
    graph.timerCallback();
    EXPECT_TRUE(graph.referenceIsForAnotherLayout());
    EXPECT_TRUE(clearItemText().contains("another resolution"));
    fixture.controller->setResolution(1);
    fixture.feed(testsignals::sine(layout.bands[band].centreFrequency, 44100, 22050, 0.5f));
    graph.timerCallback();
    EXPECT_FALSE(graph.referenceIsForAnotherLayout());
    EXPECT_EQ(csvRow(graph.levelsCsv(), band)[5], row[5]);

    graph.contextMenuItemChosen(SpectrumGraphComponent::clearReferenceItem);
    EXPECT_TRUE(settings->getReference().decibels.empty());
    EXPECT_TRUE(differences(plain, GraphFixture::render(graph)).empty()) << "the line is gone";
}

TEST(DisplayChoices, EveryRowStandsAtItsIdWithItsTexts)
{
    // A row left out of the table would leave a default one (no texts) at its place.
    for (size_t index = 0; index < DisplayChoice::table().size(); ++index)
    {
        const auto& row = DisplayChoice::table()[index];
        EXPECT_EQ(static_cast<size_t>(row.id), index);
        ASSERT_NE(row.attribute, nullptr) << index;
        ASSERT_NE(row.menuText, nullptr) << index;
        ASSERT_NE(row.option, nullptr) << row.attribute;
        ASSERT_NE(row.optionHelp, nullptr) << row.attribute;
        EXPECT_GE(row.values.size(), 2u) << row.attribute;
        EXPECT_EQ(row.valid(row.defaultValue), row.defaultValue) << row.attribute;
    }
}

TEST(DisplayChoices, TheMenuSetsEveryChoiceAndOffersOnlyMidForMonoInput)
{
    GraphFixture fixture(1);
    auto settings = std::make_shared<DisplaySettings>();
    SpectrumGraphComponent graph(fixture.controller, static_cast<int>(fixture.controller->getNumBands()),
                                 settings);
    using Item = GraphMenuItems;
    const auto item = [&](int id)
    {
        const auto menu = graph.createContextMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
            if (it.getItem().itemID == id)
                return std::make_pair(it.getItem().isEnabled, it.getItem().isTicked);
        ADD_FAILURE() << "no item " << id;
        return std::make_pair(false, false);
    };

    graph.contextMenuItemChosen(Item::firstRangeItem + 4);
    EXPECT_EQ(settings->range.load(), 4);
    EXPECT_TRUE(item(Item::firstRangeItem + 4).second);
    graph.contextMenuItemChosen(Item::firstTiltItem + 2);
    EXPECT_EQ(settings->tilt.load(), 2);
    graph.contextMenuItemChosen(Item::firstChannelItem + static_cast<int>(ChannelView::side));
    EXPECT_EQ(settings->channelView(), ChannelView::side);
    graph.contextMenuItemChosen(Item::firstColourItem + 1);
    EXPECT_TRUE(settings->steadyColour.load());
    EXPECT_TRUE(item(Item::firstColourItem + 1).second);
    graph.contextMenuItemChosen(Item::averageItem);
    EXPECT_TRUE(settings->average.load());
    EXPECT_TRUE(item(Item::resetAverageItem).first);
    EXPECT_FALSE(item(Item::sharpBandsItem).second);
    graph.contextMenuItemChosen(Item::sharpBandsItem);
    EXPECT_TRUE(settings->sharpBands.load());
    EXPECT_TRUE(item(Item::sharpBandsItem).second);
    EXPECT_TRUE(item(Item::firstPeakLabelsItem).second) << "peak labels off by default";
    graph.contextMenuItemChosen(Item::firstPeakLabelsItem + 2);
    EXPECT_EQ(settings->peakLabels.load(), 2);
    EXPECT_TRUE(item(Item::firstPeakLabelsItem + 2).second);
    graph.contextMenuItemChosen(Item::noteAxisItem);
    EXPECT_TRUE(settings->noteAxis.load());
    EXPECT_TRUE(item(Item::noteAxisItem).second);
    EXPECT_TRUE(item(Item::firstSpectrogramSpanItem + 1).second) << "10 s by default";
    graph.contextMenuItemChosen(Item::spectrogramItem);
    EXPECT_TRUE(settings->spectrogram.load());
    EXPECT_TRUE(item(Item::spectrogramItem).second);
    graph.contextMenuItemChosen(Item::firstSpectrogramSpanItem + 3);
    EXPECT_EQ(settings->spectrogramSpan.load(), 3);

    // Stereo input: every channel; mono: Mid only.
    for (const auto view : {ChannelView::left, ChannelView::right, ChannelView::side})
        EXPECT_TRUE(item(Item::firstChannelItem + static_cast<int>(view)).first);
    settings->inputChannels = 1;
    for (const auto view : {ChannelView::left, ChannelView::right, ChannelView::side})
        EXPECT_FALSE(item(Item::firstChannelItem + static_cast<int>(view)).first);
    EXPECT_TRUE(item(Item::firstChannelItem).first);
}

TEST(DisplayChoices, EveryLabelStaysReadableOverAnyPicture)
{
    // A full-scale tone and pink noise at every range, with peak marks, the average and a
    // reference line, peak labels, in both colourings, at a tilt, with the note axis and as a
    // spectrogram: every text (frequency, dB and time labels, the range's ends, the status text,
    // the peak labels) sits on its own opaque
    // backing, drawn last, so nothing coloured shows inside it, only white text on the background; and the
    // range's ends are labelled.
    const auto rate = 48000.0;
    for (const int resolution : {1, 4})
        for (const bool noise : {false, true})
            for (int range = 0; range < static_cast<int>(DisplaySettings::ranges.size()); ++range)
            {
                SCOPED_TRACE(::testing::Message()
                             << "resolution " << resolution << (noise ? ", pink noise" : ", tone")
                             << ", range " << range);
                GraphFixture fixture(resolution, rate);
                auto settings = std::make_shared<DisplaySettings>();
                settings->peakHold = true;
                settings->average = true;
                settings->range = range;
                settings->steadyColour = range % 2 == 1;
                settings->tilt = range % 3 == 2 ? 2 : 0;
                settings->peakLabels = noise ? 2 : 1;
                settings->noteAxis = range == 3;
                settings->spectrogram = range == 4;
                SpectrumGraphComponent graph(fixture.controller,
                                             static_cast<int>(fixture.controller->getNumBands()), settings);
                double now = 10.0;
                graph.setClock([&now] { return now; });
                graph.setSize(952, 352);
                const auto samples = noise ? testsignals::pinkNoise(static_cast<size_t>(rate), 4)
                                           : testsignals::sine(1000.0, rate, static_cast<size_t>(rate), 1.0f);
                fixture.feedGraph(graph, samples, now,
                                  [&](size_t start)
                                  {
                                      if (start == 24000)
                                          graph.contextMenuItemChosen(
                                              SpectrumGraphComponent::captureReferenceItem);
                                  });
                const auto image = GraphFixture::render(graph);
                const auto backings = graph.getTextBackings();
                ASSERT_GE(backings.size(), 4u);
                for (const auto& backing : backings)
                {
                    const auto area = backing.toNearestInt().getIntersection(image.getBounds());
                    int white = 0;
                    for (int y = area.getY(); y < area.getBottom(); ++y)
                        for (int x = area.getX(); x < area.getRight(); ++x)
                        {
                            const auto pixel = image.getPixelAt(x, y);
                            const int spread = std::max({pixel.getRed(), pixel.getGreen(), pixel.getBlue()}) -
                                               std::min({pixel.getRed(), pixel.getGreen(), pixel.getBlue()});
                            ASSERT_LE(spread, 2) << "colour inside the text at " << x << "," << y << " in "
                                                 << backing.toString();
                            white += pixel.getBrightness() > 0.8f ? 1 : 0;
                        }
                    EXPECT_GT(white, 3) << "text in " << backing.toString();
                }
                for (size_t a = 0; a < backings.size(); ++a)
                    for (size_t b = a + 1; b < backings.size(); ++b)
                        EXPECT_FALSE(backings[a].reduced(0.5f).intersects(backings[b].reduced(0.5f)))
                            << backings[a].toString() << " and " << backings[b].toString();
            }
}

TEST(DisplayChoices, TheStatusTextNamesWhatChangesTheBarsMeaning)
{
    ToneOnGraph tone(1000.0, 22050, 0.5f);
    auto& graph = tone.graph;
    EXPECT_TRUE(graph.statusWords().isEmpty()) << "nothing at the defaults";
    tone.settings->tilt = 2;
    tone.settings->setChannel(ChannelView::side);
    tone.settings->sharpBands = true;
    graph.timerCallback();
    EXPECT_EQ(graph.statusWords().joinIntoString(", "), "Tilt 3 dB/oct, Side, Sharp bands");
    tone.settings->inputChannels = 1; // a mono input shows the mean whatever was chosen
    graph.timerCallback();
    EXPECT_EQ(graph.statusWords().joinIntoString(", "), "Tilt 3 dB/oct, Sharp bands");
}

TEST(DisplayChoices, ThreeTonesGetThreeLabelsNamingTheirNotes)
{
    // Tones at 110 Hz (A2), 445 Hz (A4 +20 cents) and 3000 Hz (F#7 +24 cents) at 1/192 octave:
    // three labels, the strongest first, each with its frequency and note within 3 cents; none
    // overlaps another or leaves the graph.
    const double rate = 44100.0;
    GraphFixture fixture(7, rate);
    auto settings = std::make_shared<DisplaySettings>();
    settings->peakLabels = 1;
    SpectrumGraphComponent graph(fixture.controller, static_cast<int>(fixture.controller->getNumBands()),
                                 settings);
    graph.setSize(1904, 704);
    const std::vector<double> frequencies{110.0, 445.0, 3000.0};
    auto signal = tones({110.0}, rate, static_cast<size_t>(rate), 0.5f);
    const auto others = tones({445.0, 3000.0}, rate, static_cast<size_t>(rate), 0.25f);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] += i < others.size() ? others[i] : 0.0f;
    fixture.feed(signal);
    graph.timerCallback();
    GraphFixture::render(graph);

    const auto labels = graph.getPeakLabels();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].text.rfind("110 Hz A2", 0), 0u) << labels[0].text << " (the strongest first)";
    for (const double frequency : frequencies)
    {
        const double midi = 69.0 + 12.0 * std::log2(frequency / 440.0);
        const auto expectedNote = SpectrumGeometry::noteName(frequency);
        const auto noteOnly = expectedNote.substr(0, expectedNote.find(' '));
        const auto label = std::find_if(labels.begin(), labels.end(),
                                        [&](const PeakLabels::Box& box)
                                        { return box.text.find(" " + noteOnly + " ") != std::string::npos; });
        ASSERT_NE(label, labels.end()) << noteOnly;
        const double labelledHertz = std::stod(label->text);
        EXPECT_NEAR(labelledHertz, frequency, frequency * 0.002) << label->text;
        const long cents = std::stol(label->text.substr(label->text.rfind(' ') + 1));
        EXPECT_NEAR(static_cast<double>(cents), 100.0 * (midi - std::round(midi)), 3.0) << label->text;
    }
    for (size_t a = 0; a < labels.size(); ++a)
    {
        EXPECT_GE(labels[a].left, 0.0f);
        EXPECT_LE(labels[a].right(), 1904.0f);
        EXPECT_GE(labels[a].top, 0.0f);
        for (size_t b = a + 1; b < labels.size(); ++b)
            EXPECT_FALSE(labels[a].left < labels[b].right() && labels[b].left < labels[a].right() &&
                         labels[a].top < labels[b].bottom() && labels[b].top < labels[a].bottom())
                << labels[a].text << " and " << labels[b].text;
    }
}

TEST(DisplayChoices, TheNoteAxisLabelsTheCsWhereTheyFall)
{
    // At thirds and at 1/96 octave (bars and columns): labels C1 ... C9, each centred on the place
    // of its frequency between the bands' centres (C4 = 261.63 Hz between the bands around it).
    for (const int resolution : {1, 6})
    {
        SCOPED_TRACE(resolution);
        GraphFixture fixture(resolution);
        auto settings = std::make_shared<DisplaySettings>();
        settings->noteAxis = true;
        SpectrumGraphComponent graph(fixture.controller, static_cast<int>(fixture.controller->getNumBands()),
                                     settings);
        graph.setSize(952, 352);
        fixture.feed(testsignals::sine(1000.0, 44100, 8820, 0.5f));
        graph.timerCallback();
        GraphFixture::render(graph);
        const auto labels = graph.getLabelBoxes();
        ASSERT_GE(labels.size(), 5u);
        for (const auto& label : labels)
            EXPECT_EQ(label.text.front(), 'C') << label.text;
        const auto layout = fixture.controller->getBandLayout();
        std::vector<double> centres;
        for (const auto& band : layout.bands)
            centres.push_back(band.centreFrequency);
        const auto c4 =
            std::find_if(labels.begin(), labels.end(), [](const auto& l) { return l.text == "C4"; });
        ASSERT_NE(c4, labels.end());
        const double position = *SpectrumGeometry::bandPosition(centres, 261.6256);
        const auto below = static_cast<size_t>(position);
        const double x = bandX(below, centres.size(), 952) +
                         (position - static_cast<double>(below)) *
                             (bandX(below + 1, centres.size(), 952) - bandX(below, centres.size(), 952));
        EXPECT_NEAR(c4->left + c4->width * 0.5, x, 2.0);
    }
}

TEST(DisplayChoices, ACompareInputIsALineAndTheDifferenceViewSubtractsIt)
{
    // A 1 kHz tone on the main input and the same tone 6 dB lower on the compare input: the graph
    // draws the compare levels as a line, the readout gives both and their difference (6.0 dB),
    // and the difference view draws the tone's band 6.02 dB above its 0 dB line (±24 dB scale).
    GraphFixture fixture(1);
    fixture.controller->setCompare(true);
    auto settings = std::make_shared<DisplaySettings>();
    SpectrumGraphComponent graph(fixture.controller, static_cast<int>(fixture.controller->getNumBands()),
                                 settings);
    graph.setSize(952, 352);
    graph.timerCallback();
    using Item = GraphMenuItems;
    const auto enabled = [&](int id)
    {
        const auto menu = graph.createContextMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isEnabled;
        return false;
    };
    EXPECT_FALSE(enabled(Item::differenceItem)) << "nothing to compare yet";

    const auto layout = fixture.controller->getBandLayout();
    const size_t band = bandNearest(layout, 1000.0);
    const auto main = testsignals::sine(layout.bands[band].centreFrequency, 44100, 44100, 0.5f);
    auto compare = main;
    for (auto& sample : compare)
        sample *= 0.5f;
    for (size_t start = 0; start + 512 <= main.size(); start += 512)
    {
        const float* mainChannel = main.data() + start;
        const float* compareChannel = compare.data() + start;
        fixture.controller->process(&mainChannel, 512, 1, &compareChannel, 1);
    }
    graph.timerCallback();
    EXPECT_TRUE(enabled(Item::differenceItem));

    const int x = bandX(band, layout.bands.size(), 952);
    graph.mouseMove(graphtest::mouseEventAt(graph, {static_cast<float>(x), 100.0f}));
    const auto readout = graph.getReadout();
    ASSERT_TRUE(readout);
    EXPECT_TRUE(readout->lines.contains("difference 6.0 dB"))
        << readout->lines.joinIntoString(" | ").toStdString();
    graph.mouseExit(graphtest::mouseEventAt(graph, {-10.0f, -10.0f}));

    // The line: the compare colour near the compare level's height over the tone's band.
    const auto bars = GraphFixture::render(graph);
    const auto& scaleNow = SpectrumGeometry::Scale{};
    const float compareY =
        scaleNow.y(SpectrumGeometry::displayedDecibels(0.25f * 0.7071f, SpectrumGeometry::levelGainFor(1)),
                   scaleNow.pixelsPerDecibel(352));
    bool lineFound = false;
    for (int y = static_cast<int>(compareY) - 2; y <= static_cast<int>(compareY) + 2; ++y)
    {
        const auto pixel = bars.getPixelAt(x, y);
        lineFound = lineFound || (pixel.getRed() > 200 && pixel.getBlue() > 150 && pixel.getGreen() < 150);
    }
    EXPECT_TRUE(lineFound) << "at y " << compareY;

    graph.contextMenuItemChosen(Item::differenceItem);
    EXPECT_TRUE(settings->difference.load());
    EXPECT_TRUE(graph.statusWords().contains("Main minus compare"));
    const auto difference = GraphFixture::render(graph);
    const SpectrumGeometry::Scale differenceScale{24.0f, 48.0f};
    const float pxPerDb = differenceScale.pixelsPerDecibel(352);
    const auto expectedTop = static_cast<int>(std::floor(differenceScale.y(6.02f, pxPerDb)));
    int top = 352;
    for (int y = 0; y < 352; ++y)
        if (difference.getPixelAt(x, y).getARGB() != 0xff080808u)
        {
            top = y;
            break;
        }
    EXPECT_NEAR(top, expectedTop, 2);

    // The compare input falls silent (a host that stops feeding it): after a second it is no
    // longer drawn or read out, the difference view shows the bars with "compare: no signal".
    const std::vector<float> silence(512, 0.0f);
    for (size_t start = 0; start + 512 <= main.size() * 3 / 2; start += 512)
    {
        const float* mainChannel = main.data() + start % (main.size() - 512);
        const float* compareChannel = silence.data();
        fixture.controller->process(&mainChannel, 512, 1, &compareChannel, 1);
    }
    graph.timerCallback();
    EXPECT_FALSE(graph.statusWords().contains("Main minus compare"));
    EXPECT_TRUE(graph.statusWords().contains("compare: no signal"));
    graph.mouseMove(graphtest::mouseEventAt(graph, {static_cast<float>(x), 100.0f}));
    const auto silentReadout = graph.getReadout();
    ASSERT_TRUE(silentReadout);
    for (const auto& line : silentReadout->lines)
        EXPECT_FALSE(line.startsWith("compare") || line.startsWith("difference")) << line;
    graph.mouseExit(graphtest::mouseEventAt(graph, {-10.0f, -10.0f}));
    const auto noSignal = GraphFixture::render(graph);
    const float toneTop = SpectrumGeometry::Scale{}.y(
        SpectrumGeometry::displayedDecibels(0.5f * 0.7071f, SpectrumGeometry::levelGainFor(1)),
        SpectrumGeometry::Scale{}.pixelsPerDecibel(352));
    EXPECT_NE(noSignal.getPixelAt(x, static_cast<int>(toneTop) + 10).getARGB(), 0xff080808u)
        << "the tone's bar, not the difference";

    // Choosing the spectrogram leaves the difference view, and the other way round.
    graph.contextMenuItemChosen(Item::spectrogramItem);
    EXPECT_FALSE(settings->difference.load());
}
