// Each band's correlation of left and right, as a mixer reads it: one signal centred reads +1 in
// every band, one side inverted -1, unrelated noise near 0 within its statistical spread, and a
// signal inverted above 1 kHz only +1 below and -1 above.
#include "Analysis/EQOptimizedProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

/** The correlation of every band after feeding left and right at thirds (or the resolution)
    with the given view, over a 500 ms RMS time. */
std::vector<float> correlationOf(const std::vector<float>& left, const std::vector<float>& right,
                                 ChannelView view = ChannelView::mid, int resolution = 1)
{
    std::atomic<float> rmsTime{500.0f};
    EQOptimizedProcessor processor(rmsTime, BandLayout(resolution), 2);
    processor.setCorrelation(true);
    processor.prepare(rate, 512, resolution, view);
    for (size_t start = 0; start + 512 <= left.size(); start += 512)
    {
        const float* channels[] = {left.data() + start, right.data() + start};
        processor.process(channels, 512, 2);
    }
    std::vector<float> correlation;
    EXPECT_TRUE(processor.getBandCorrelation(correlation));
    return correlation;
}

/** A sine at every band centre of the layout, random phases, each -30 dBFS; the bands above
    `invertAbove` Hz with the sign flipped. */
std::vector<float> multisine(const BandLayout& layout, size_t count, double invertAbove = 1e9,
                             unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::acos(-1.0));
    std::vector<float> samples(count, 0.0f);
    for (const auto& band : layout.bands)
    {
        const double f = band.centreFrequency;
        const double start = phase(random);
        const double sign = f > invertAbove ? -1.0 : 1.0;
        for (size_t n = 0; n < count; ++n)
            samples[n] += static_cast<float>(
                sign * 0.0316 * std::sin(2.0 * std::acos(-1.0) * f * static_cast<double>(n) / rate + start));
    }
    return samples;
}
} // namespace

TEST(BandCorrelation, CentredInvertedAndSplitAtOneKilohertz)
{
    BandLayout layout(1);
    layout.computeBands(rate);
    const size_t count = static_cast<size_t>(3.0 * rate);
    const auto signal = multisine(layout, count);
    std::vector<float> inverted(signal);
    for (auto& x : inverted)
        x = -x;
    const auto split = multisine(layout, count, 1000.0);

    for (const auto view : {ChannelView::mid, ChannelView::left, ChannelView::side})
    {
        const auto centred = correlationOf(signal, signal, view);
        const auto opposite = correlationOf(signal, inverted, view);
        const auto divided = correlationOf(signal, split, view);
        ASSERT_EQ(centred.size(), layout.bands.size());
        for (size_t band = 0; band < layout.bands.size(); ++band)
        {
            const double f = layout.bands[band].centreFrequency;
            if (f < 20.0)
                continue; // below the multisine's settling within 3 s at 500 ms
            EXPECT_NEAR(centred[band], 1.0f, 1e-3f) << f << " Hz";
            EXPECT_NEAR(opposite[band], -1.0f, 1e-3f) << f << " Hz";
            // Two bands from the split each band holds its own sine (its neighbours' leak in
            // is 15 dB and more down).
            if (f < 1000.0 / 1.5)
            {
                EXPECT_GT(divided[band], 0.9f) << f << " Hz";
            }
            else if (f > 1000.0 * 1.5)
            {
                EXPECT_LT(divided[band], -0.9f) << f << " Hz";
            }
        }
    }
}

TEST(BandCorrelation, UnrelatedNoiseReadsNearZeroAndSilenceNone)
{
    // Over 500 ms a band of bandwidth B holds about B * 0.5 independent values, so the estimate's
    // spread is about 1 / sqrt(B * 0.5): 0.13 at 1 kHz (B = 230 Hz), less above; 0.45 is more
    // than three of them there.
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> left(static_cast<size_t>(4.0 * rate)), right(left.size()), silence(left.size(), 0.0f);
    for (size_t n = 0; n < left.size(); ++n)
    {
        left[n] = noise(random);
        right[n] = noise(random);
    }
    BandLayout layout(1);
    layout.computeBands(rate);
    const auto unrelated = correlationOf(left, right);
    double sum = 0.0;
    int counted = 0;
    for (size_t band = 0; band < layout.bands.size(); ++band)
        if (layout.bands[band].centreFrequency >= 1000.0)
        {
            EXPECT_LT(std::fabs(unrelated[band]), 0.45f) << layout.bands[band].centreFrequency << " Hz";
            sum += unrelated[band];
            ++counted;
        }
    EXPECT_LT(std::fabs(sum / counted), 0.15) << "their mean";

    for (const float value : correlationOf(silence, silence))
        EXPECT_TRUE(std::isnan(value)) << "silence has no correlation";
    for (const float value : correlationOf(left, silence))
        EXPECT_TRUE(std::isnan(value)) << "nor one silent side";
}

TEST(BandCorrelation, NoneUnlessAskedForOrWithOneChannel)
{
    std::atomic<float> rmsTime{50.0f};
    EQOptimizedProcessor plain(rmsTime, BandLayout(1), 2);
    plain.prepare(rate, 512);
    std::vector<float> correlation{42.0f};
    EXPECT_FALSE(plain.getBandCorrelation(correlation));
    EXPECT_EQ(correlation, std::vector<float>{42.0f}) << "left alone";

    EQOptimizedProcessor mono(rmsTime, BandLayout(1), 1);
    mono.setCorrelation(true);
    mono.prepare(rate, 512);
    EXPECT_FALSE(mono.getBandCorrelation(correlation));
}
