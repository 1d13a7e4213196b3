/*
 * Tests how peaks are picked from a band spectrum, how their frequency and note text are found,
 * and how the labels are placed without collisions; the last test covers note names and positions
 * on the frequency axis. The spectra are synthetic, built by twelfths() and spectrum(), so the
 * expected band indices can be worked out by hand. A fixed character width stands in for font
 * metrics, which keeps the placement independent of the machine's fonts.
 */
#include "Editor/PeakLabels.h"
#include "Editor/SpectrumGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST(PeakLabels, StrongestPeaksStandOutAndKeepAThirdOfAnOctaveApart)
{
    const auto centres = twelfths();
    struct Case
    {
        const char* name;
        std::vector<std::tuple<size_t, float, int>> peaks;
        size_t maxPeaks;
        std::vector<size_t> expected;
    };
    // The level decides the order: bands 48, 80 and 10 reach -10, -20 and -30 dB, so a limit of 2
    // drops band 10. The spacing counts in twelfths of an octave, so 4 bands make a third.
    const Case cases[] = {
        {"three peaks, strongest first", {{10, 30.0f, 3}, {48, 50.0f, 3}, {80, 40.0f, 3}}, 3, {48, 80, 10}},
        {"at most maxPeaks", {{10, 30.0f, 3}, {48, 50.0f, 3}, {80, 40.0f, 3}}, 2, {48, 80}},
        {"a bump of 5 dB is not a peak", {{48, 50.0f, 3}, {70, 5.0f, 3}}, 3, {48}},
        // Two bands (a sixth of an octave) apart: only the stronger.
        {"close peaks: the stronger", {{48, 50.0f, 1}, {50, 45.0f, 1}}, 3, {48}},
        // Four bands (a third of an octave) apart: both.
        {"a third of an octave apart: both", {{48, 50.0f, 1}, {52, 45.0f, 1}}, 3, {48, 52}},
        {"a peak at an edge counts", {{0, 30.0f, 2}, {96, 20.0f, 2}}, 3, {0, 96}},
        {"flat: none", {}, 3, {}},
        {"none asked", {{48, 50.0f, 3}}, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PeakLabels::strongestPeaks(spectrum(centres.size(), c.peaks), centres, c.maxPeaks, -70.0f),
                  c.expected)
            << c.name;
    // Below the floor nothing is a peak.
    EXPECT_TRUE(
        PeakLabels::strongestPeaks(spectrum(centres.size(), {{48, 5.0f, 3}}), centres, 3, -50.0f).empty());
}

TEST(PeakLabels, PeakFrequencyLiesBetweenTheCentresForAToneBetweenThem)
{
    const auto centres = twelfths();
    // Symmetric: the centre itself; a higher right neighbour pulls towards it, never past half a band.
    EXPECT_DOUBLE_EQ(PeakLabels::peakFrequency({-10.0f, 0.0f, -10.0f}, {400.0, 440.0, 480.0}, 1), 440.0);
    // The right neighbour is 8 dB above the left. The result must lie between 440 Hz and half a
    // band higher, 440 * 2^(1/24) or about 452.9 Hz; the 1e-9 allows for rounding.
    const double pulled =
        PeakLabels::peakFrequency({-12.0f, 0.0f, -4.0f}, {centres[47], centres[48], centres[49]}, 1);
    EXPECT_GT(pulled, centres[48]);
    EXPECT_LT(pulled, centres[48] * std::exp2(1.0 / 24.0) + 1e-9);
    // 1200 * log2(445 / 440) is about 19.6 cents, shown as +20. The frequency text is passed in
    // and kept as it is.
    EXPECT_EQ(PeakLabels::text(445.0, "445 Hz"), "445 Hz A4 +20");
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
