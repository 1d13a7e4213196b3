#include "Editor/PeakLabels.h"
#include "Editor/SpectrumGeometry.h"

#include <gtest/gtest.h>

#include "Analysis/EQOptimizedProcessor.h"
#include "Editor/SpectrumGraphComponent.h"
#include "LayoutHelpers.h"
#include "TestSignals.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

namespace
{
/** 1/12-octave centres from 440 Hz down 48 bands and up 48. */
std::vector<double> twelfths()
{
    // 97 centres in rising order: index 0 is 27.5 Hz, index 48 is 440 Hz and index 96 is 7040 Hz.
    // The tests name bands by these indices.
    std::vector<double> centres;
    for (int k = -48; k <= 48; ++k)
        centres.push_back(440.0 * std::exp2(k / 12.0));
    return centres;
}

/** A flat floor at -60 dB with triangular peaks: (band, height over the floor, half-width in bands). */
std::vector<float> spectrum(size_t numBands, const std::vector<std::tuple<size_t, float, int>>& peaks)
{
    // Dividing by halfWidth + 1 puts the foot of the slope one band beyond the half-width. With
    // height 50 and half-width 3, the peak is at -10 dB, its neighbour at -22.5 and the third band
    // out at -47.5. Where peaks overlap, the higher value stays.
    std::vector<float> decibels(numBands, -60.0f);
    for (const auto& [band, height, halfWidth] : peaks)
        for (int k = -halfWidth; k <= halfWidth; ++k)
        {
            // Signed, because a peak at band 0 reaches down to negative indices, which are
            // skipped; size_t would wrap round.
            const auto at = static_cast<long>(band) + k;
            if (at >= 0 && at < static_cast<long>(numBands))
                decibels[static_cast<size_t>(at)] =
                    std::max(decibels[static_cast<size_t>(at)],
                             -60.0f + height * (1.0f - static_cast<float>(std::abs(k)) /
                                                           (static_cast<float>(halfWidth) + 1.0f)));
        }
    return decibels;
}

float width(const std::string& text)
{
    return 6.0f * static_cast<float>(text.size());
}
} // namespace

TEST(PeakLabels, APeakIsABandThatStandsOverTheSpectrumAroundIt)
{
    // Prominence as on a map: down to the lowest level between a band and a higher one.
    const size_t n = twelfths().size();
    struct Case
    {
        const char* name;
        std::vector<std::tuple<size_t, float, int>> peaks;
        size_t maxPeaks;
        std::vector<size_t> expected;
    };
    const Case cases[] = {
        {"three peaks, strongest first", {{10, 30.0f, 3}, {48, 50.0f, 3}, {80, 40.0f, 3}}, 3, {48, 80, 10}},
        {"at most maxPeaks", {{10, 30.0f, 3}, {48, 50.0f, 3}, {80, 40.0f, 3}}, 2, {48, 80}},
        {"a bump of 5 dB is not a peak", {{48, 50.0f, 3}, {70, 5.0f, 3}}, 3, {48}},
        // Two bands apart with a deep dip between them: two peaks.
        {"close peaks with a dip between", {{48, 50.0f, 1}, {50, 45.0f, 1}}, 3, {48, 50}},
        // On the flank of a stronger one, a shoulder less than 6 dB over the dip: one.
        {"a shoulder on a flank", {{48, 50.0f, 8}, {54, 25.0f, 1}}, 3, {48}},
        // Two equal bands side by side (a tone between two centres): the lower of them, once.
        {"two equal bars", {{48, 40.0f, 0}, {49, 40.0f, 0}}, 3, {48}},
        {"a peak at an edge counts", {{0, 30.0f, 2}, {96, 20.0f, 2}}, 3, {0, 96}},
        {"flat: none", {}, 3, {}},
        {"none asked", {{48, 50.0f, 3}}, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PeakLabels::strongestPeaks(spectrum(n, c.peaks), c.maxPeaks, -70.0f), c.expected) << c.name;
    // Below the floor nothing is a peak.
    EXPECT_TRUE(PeakLabels::strongestPeaks(spectrum(n, {{48, 5.0f, 3}}), 3, -50.0f).empty());
    EXPECT_FLOAT_EQ(PeakLabels::prominence(spectrum(n, {{48, 50.0f, 8}, {54, 30.0f, 1}}), 48), 50.0f);
    EXPECT_NEAR(PeakLabels::prominence(spectrum(n, {{48, 50.0f, 8}, {54, 30.0f, 1}}), 54), 7.78f, 0.01f);
    EXPECT_EQ(PeakLabels::text(445.0, "445 Hz"), "445 Hz A4 +20");
}

namespace
{
/** A graph labelling 5 peaks over a controller of one channel at the resolution and rate, with
    sharp bands or not, at the default RMS time. */
struct LabelledGraph
{
    std::atomic<float> rmsTime{50.0f};
    std::shared_ptr<EQOptimizedProcessor> controller;
    std::shared_ptr<DisplaySettings> settings = std::make_shared<DisplaySettings>();
    std::optional<SpectrumGraphComponent> graph;
    double rate;

    LabelledGraph(int resolution, bool sharp, double sampleRate)
        : controller(std::make_shared<EQOptimizedProcessor>(rmsTime, BandLayout(resolution), 1)),
          rate(sampleRate)
    {
        controller->setSharpBands(sharp);
        controller->prepare(rate, 512);
        settings->peakLabels = 2;
        graph.emplace(controller, static_cast<int>(controller->getNumBands()), settings);
        graph->setSize(952, 352);
    }

    /** Feeds the samples in blocks of 480, the graph taking the levels after each block of the
        last second (before that only the bank runs). */
    void feed(const std::vector<float>& samples)
    {
        const size_t lastSecond =
            samples.size() > static_cast<size_t>(rate) ? samples.size() - static_cast<size_t>(rate) : 0;
        for (size_t start = 0; start + 480 <= samples.size(); start += 480)
        {
            const float* channel = samples.data() + start;
            controller->process(&channel, 480, 1);
            if (start >= lastSecond)
                graph->timerCallback();
        }
    }

    /** A sine's samples, long enough for the narrowest band it excites to settle, plus a second:
        a band filter's time constant is about Q / (pi f) with Q about 1.44 per band per octave,
        the sharp bands' four sections together some four times as long. */
    std::vector<float> settledSine(double frequency, float amplitude, int resolution) const
    {
        const double settle = std::max(0.5, 6.0 * 1.44 * BandLayout::bandsPerOctave(resolution) / frequency);
        return testsignals::sine(frequency, rate, static_cast<size_t>((settle + 1.0) * rate), amplitude);
    }
};
} // namespace

TEST(PeakLabels, APureToneReadsItsOwnFrequency)
{
    // Tones from 20 Hz to 20 kHz at band centres, at band edges and anywhere between, through the
    // plug-in's own banks (plain and sharp) at 44.1 and 48 kHz, as the graph labels them: the
    // frequency from the known responses of the peak band and its neighbours, within 5 cents at
    // 1/3 octave and 1 cent at 1/12 octave and finer. The parabola through three levels it
    // replaced read 3000 Hz as 2958 Hz (-24 cents) at thirds with sharp bands.
    // (1/192 octave from 160 Hz: below, its bands take over a minute of audio to settle.)
    struct Case
    {
        int resolution;
        double limitCents;
        double lowest;
    };
    for (const auto& [resolution, limitCents, lowest] :
         {Case{1, 5.0, 20.0}, Case{3, 1.0, 20.0}, Case{5, 1.0, 20.0}, Case{7, 1.0, 160.0}})
        for (const bool sharp : {false, true})
            for (const double rate : {44100.0, 48000.0})
            {
                const double ratio = BandLayout::bandRatio(resolution);
                double worst = 0.0;
                // Seven places between two centres (0: a centre, 0.5: an edge), 0.77 octave apart.
                int k = 0;
                for (double frequency = lowest; frequency <= 20000.0; frequency *= std::exp2(0.77), ++k)
                {
                    LabelledGraph labelled(resolution, sharp, rate);
                    const auto layout = labelled.controller->getBandLayout();
                    const size_t nearest = layouthelpers::bandNearest(layout, frequency);
                    const double tone = std::min(
                        layout.bands[nearest].centreFrequency * std::pow(ratio, (k % 7) / 7.0), 20000.0);
                    labelled.feed(labelled.settledSine(tone, 0.25f, resolution));
                    const auto peaks = labelled.graph->labelledPeaks();
                    ASSERT_FALSE(peaks.empty()) << tone << " Hz";
                    const double cents = 1200.0 * std::log2(peaks.front().frequency / tone);
                    worst = std::max(worst, std::abs(cents));
                    EXPECT_LT(std::abs(cents), limitCents)
                        << tone << " Hz read " << peaks.front().frequency << " Hz at "
                        << BandLayout::resolutionName(resolution) << (sharp ? " sharp" : " plain") << ", "
                        << rate << " Hz";
                }
                std::printf("%s %s %.0f: worst %.3f cents\n", BandLayout::resolutionName(resolution),
                            sharp ? "sharp" : "plain", rate, worst);
            }
}

TEST(PeakLabels, EveryToneOfAMixIsLabelledWhereverItFalls)
{
    // Three tones near 100, 440 and 3000 Hz, each at its band's centre, at its band's edge or a
    // third or two thirds of the way to the next band, at 1/1, 1/3, 1/12 and 1/48 octave, plain and
    // sharp: all three are labelled, each near its frequency (the rule it replaced missed the
    // 100 Hz tone at thirds with sharp bands, and most tones at 1/1 octave). At 1/1 octave only
    // the 100 Hz and 3 kHz tones: one biquad per octave band passes a tone two octaves away at
    // -14.6 dB, so between tones two or three octaves apart the spectrum dips by less than the 6
    // dB that make a peak. At 1/24 octave two tones 1/6 octave apart are two labels.
    for (const int resolution : {0, 1, 3, 5})
        for (const bool sharp : {false, true})
            for (const double offset : {0.0, 1.0 / 3.0, 0.5, 2.0 / 3.0})
            {
                LabelledGraph labelled(resolution, sharp, 48000.0);
                const auto layout = labelled.controller->getBandLayout();
                const double ratio = BandLayout::bandRatio(resolution);
                std::vector<double> tones;
                for (const double nominal : resolution == 0 ? std::vector<double>{100.0, 3000.0}
                                                            : std::vector<double>{100.0, 440.0, 3000.0})
                    tones.push_back(
                        layout.bands[layouthelpers::bandNearest(layout, nominal)].centreFrequency *
                        std::pow(ratio, offset));
                // As long as the lowest tone needs, all of them throughout.
                std::vector<float> mix = labelled.settledSine(tones.front(), 0.1f, resolution);
                for (size_t t = 1; t < tones.size(); ++t)
                {
                    const auto sine = testsignals::sine(tones[t], 48000.0, mix.size(), 0.1f);
                    for (size_t n = 0; n < mix.size(); ++n)
                        mix[n] += sine[n];
                }
                labelled.feed(mix);
                const auto peaks = labelled.graph->labelledPeaks();
                const auto where = std::string(BandLayout::resolutionName(resolution)) +
                                   (sharp ? " sharp" : " plain") + ", offset " + std::to_string(offset);
                ASSERT_GE(peaks.size(), tones.size()) << where;
                // At 1/1 octave a tone's neighbours hold the other tones too: within a quarter tone.
                const double limitCents = resolution == 0 ? 50.0 : 5.0;
                for (const double tone : tones)
                {
                    const bool found = std::any_of(
                        peaks.begin(), peaks.begin() + static_cast<long>(tones.size()),
                        [&](const auto& peak)
                        { return std::abs(1200.0 * std::log2(peak.frequency / tone)) < limitCents; });
                    EXPECT_TRUE(found) << tone << " Hz at " << where;
                }
            }

    for (const bool sharp : {false, true})
    {
        LabelledGraph labelled(4, sharp, 48000.0);
        auto mix = labelled.settledSine(1000.0, 0.1f, 4);
        const auto other = testsignals::sine(1000.0 * std::exp2(1.0 / 6.0), 48000.0, mix.size(), 0.1f);
        for (size_t n = 0; n < mix.size(); ++n)
            mix[n] += other[n];
        labelled.feed(mix);
        const auto peaks = labelled.graph->labelledPeaks();
        ASSERT_GE(peaks.size(), 2u) << (sharp ? "sharp" : "plain");
        std::vector<double> found{peaks[0].frequency, peaks[1].frequency};
        std::sort(found.begin(), found.end());
        EXPECT_NEAR(1200.0 * std::log2(found[0] / 1000.0), 0.0, 5.0) << (sharp ? "sharp" : "plain");
        EXPECT_NEAR(1200.0 * std::log2(found[1] / 1000.0), 200.0, 5.0) << (sharp ? "sharp" : "plain");
    }
}

TEST(PeakLabels, LabelsOfClosePeaksNeverOverlapNorLeaveTheGraph)
{
    // Peaks crowded together, at the edges and under an obstacle (another text): every label kept
    // lies inside the graph and apart from the others and the obstacle; the strongest is kept.
    const std::vector<PeakLabels::Wanted> wanted{
        {"1000 Hz B5 -14", 500.0f, 100.0f},    {"1059 Hz C6 -14", 505.0f, 102.0f},
        {"1122 Hz C#6 -14", 510.0f, 98.0f},    {"20 Hz D#0 +35", 2.0f, 150.0f},
        {"19999 Hz D#10 +37", 949.0f, 150.0f}, {"1189 Hz D6 -14", 515.0f, 5.0f}};
    const std::vector<PeakLabels::Box> obstacles{{"", 480.0f, 60.0f, 60.0f, 12.0f}};
    // At 6 px a character these labels are 78 to 102 px wide, while four of the peaks lie only 5
    // px apart, so they cannot all sit side by side. The peaks at x = 2 and x = 949 need labels
    // moved inwards.
    const auto boxes = PeakLabels::place(wanted, 952.0f, 0.0f, 332.0f, 9.0f, width, obstacles);
    ASSERT_GE(boxes.size(), 4u);
    EXPECT_EQ(boxes.front().text, wanted.front().text);
    // The boxes come first in the joined list, so index a means the same box in both and a != b
    // skips only the comparison with itself.
    auto all = boxes;
    all.insert(all.end(), obstacles.begin(), obstacles.end());
    for (size_t a = 0; a < boxes.size(); ++a)
    {
        EXPECT_GE(boxes[a].left, 0.0f) << boxes[a].text;
        EXPECT_LE(boxes[a].right(), 952.0f) << boxes[a].text;
        EXPECT_GE(boxes[a].top, 0.0f) << boxes[a].text;
        EXPECT_LE(boxes[a].bottom(), 332.0f) << boxes[a].text;
        for (size_t b = 0; b < all.size(); ++b)
        {
            if (a != b)
            {
                // The comparisons are strict, so boxes that merely touch do not count as
                // overlapping.
                EXPECT_FALSE(boxes[a].left < all[b].right() && all[b].left < boxes[a].right() &&
                             boxes[a].top < all[b].bottom() && all[b].top < boxes[a].bottom())
                    << boxes[a].text << " and " << all[b].text;
            }
        }
    }
    // A label wider than the graph is left out.
    EXPECT_TRUE(PeakLabels::place({{"a label far too wide for this graph", 10.0f, 50.0f}}, 40.0f, 0.0f,
                                  100.0f, 9.0f, width)
                    .empty());
}

TEST(SpectrumGeometry, NotesAndTheirPlacesOnTheAxis)
{
    EXPECT_EQ(SpectrumGeometry::noteName(440.0), "A4 +0");
    EXPECT_EQ(SpectrumGeometry::noteName(261.6256), "C4 +0");
    EXPECT_EQ(SpectrumGeometry::noteName(27.5 * std::exp2(-14.0 / 1200.0)), "A0 -14");
    // C0 (about 16.4 Hz) lies below the range. The list ends at C9 although C10, about 16744 Hz,
    // is still under 20000, so the upper limit alone does not decide where it stops.
    const auto notes = SpectrumGeometry::noteAxisNotes(20.0, 20000.0);
    ASSERT_EQ(notes.size(), 9u);
    EXPECT_EQ(notes.front().first, "C1");
    EXPECT_NEAR(notes.front().second, 32.703, 0.001);
    EXPECT_EQ(notes.back().first, "C9");
    EXPECT_NEAR(notes.back().second, 8372.018, 0.001);
    EXPECT_EQ(SpectrumGeometry::noteAxisNotes(100.0, 1000.0).size(), 3u); // C3, C4, C5

    // The position is a fractional band index on a logarithmic scale: 100 * sqrt(2) lies halfway
    // between 100 and 200 and gives 0.5. Frequencies outside the centres give no value and are not
    // clamped.
    const std::vector<double> centres{100.0, 200.0, 400.0};
    EXPECT_DOUBLE_EQ(*SpectrumGeometry::bandPosition(centres, 200.0), 1.0);
    EXPECT_NEAR(*SpectrumGeometry::bandPosition(centres, 100.0 * std::sqrt(2.0)), 0.5, 1e-12);
    EXPECT_NEAR(*SpectrumGeometry::bandPosition(centres, 400.0), 2.0, 1e-12);
    EXPECT_FALSE(SpectrumGeometry::bandPosition(centres, 99.0));
    EXPECT_FALSE(SpectrumGeometry::bandPosition(centres, 401.0));
    EXPECT_FALSE(SpectrumGeometry::bandPosition({}, 100.0));
}
