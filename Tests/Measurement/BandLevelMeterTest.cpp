// The sound level meter's time-weighted extremes: IEC 61672-1 tone bursts, a steady sine, and inputs
// too short to give them.
#include "Measurement/BandLevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double pi = 3.14159265358979323846;

/** Runs the broadband meter (no bands) over a mono signal in the analyser's blocks. */
BandLevelMeter measure(const std::vector<float>& signal, BandLevelMeter::TimeWeighting timeWeighting,
                       MeasurementFilterDesign::Weighting weighting = MeasurementFilterDesign::Weighting::A)
{
    BandLevelMeter::Settings settings;
    settings.weighting = weighting;
    settings.timeWeighting = timeWeighting;
    BandLevelMeter meter({}, sampleRate, 1, settings);
    for (size_t start = 0; start < signal.size(); start += 8192)
    {
        const float* channel = signal.data() + start;
        meter.process(&channel, static_cast<int>(std::min<size_t>(8192, signal.size() - start)));
    }
    return meter;
}

/** A 4 kHz sine of amplitude 0.5 between silent samples: `before`, the burst, then `after`. */
std::vector<float> toneBurst(size_t before, size_t burst, size_t after)
{
    std::vector<float> signal(before + burst + after, 0.0f);
    for (size_t n = 0; n < burst; ++n)
        signal[before + n] =
            static_cast<float>(0.5 * std::sin(2.0 * pi * 4000.0 * static_cast<double>(n) / sampleRate));
    return signal;
}
} // namespace

TEST(BandLevelMeter, ToneBurstsReadWithinTheClassOneLimitsWhereverTheyEnd)
{
    // IEC 61672-1 tone-burst responses: burst duration, reference LAFmax (or LASmax) - LA, and the
    // class-1 tolerance above and below. LA is the level of the steady tone.
    struct Burst
    {
        double milliseconds, reference, above, below;
    };
    const Burst fast[] = {{1000, -0.0, 0.5, 0.5}, {500, -0.1, 0.5, 0.5},  {200, -1.0, 0.5, 0.5},
                          {100, -2.6, 1.0, 1.0},  {50, -4.8, 1.0, 1.0},   {20, -8.3, 1.0, 1.0},
                          {10, -11.1, 1.0, 1.0},  {5, -14.1, 1.0, 1.0},   {2, -18.0, 1.0, 1.5},
                          {1, -21.0, 1.0, 2.0},   {0.5, -24.0, 1.0, 2.5}, {0.25, -27.0, 1.0, 3.0}};
    const Burst slow[] = {{1000, -2.0, 0.5, 0.5}, {500, -4.1, 0.5, 0.5}, {200, -7.4, 0.5, 0.5},
                          {100, -10.2, 1.0, 1.0}, {50, -13.1, 1.0, 1.0}, {20, -17.0, 1.0, 1.5},
                          {10, -20.0, 1.0, 2.0},  {5, -23.0, 1.0, 2.5},  {2, -27.0, 1.0, 3.0}};
    using T = BandLevelMeter::TimeWeighting;
    const double steady = measure(toneBurst(0, 480000, 0), T::none).equivalentLevel(0);

    // The burst ends at several places within a 0.1 s interval (the history's), and once it starts
    // the input.
    const size_t endsWithinAnInterval[] = {0, 960, 2400, 3600, 4799};
    for (const auto& [weighting, bursts, count] :
         {std::tuple{T::fast, fast, std::size(fast)}, std::tuple{T::slow, slow, std::size(slow)}})
        for (size_t i = 0; i < count; ++i)
        {
            const auto& burst = bursts[i];
            const auto length = static_cast<size_t>(std::lround(burst.milliseconds * sampleRate / 1000.0));
            std::vector<size_t> starts = {0};
            for (const size_t end : endsWithinAnInterval)
                starts.push_back(48000 + end + 4800 * 10 - length % 4800);
            for (const size_t start : starts)
            {
                const auto meter = measure(toneBurst(start, length, 24000), weighting);
                const auto highest = meter.maximumAndMinimum(0).first;
                ASSERT_TRUE(highest.has_value());
                const double response = *highest - steady;
                EXPECT_LE(response, burst.reference + burst.above)
                    << (weighting == T::fast ? "Fast " : "Slow ") << burst.milliseconds << " ms, from sample "
                    << start;
                EXPECT_GE(response, burst.reference - burst.below)
                    << (weighting == T::fast ? "Fast " : "Slow ") << burst.milliseconds << " ms, from sample "
                    << start;
            }
        }
}

TEST(BandLevelMeter, ASteadySineReadsLmaxAndLminAtItsLeq)
{
    using T = BandLevelMeter::TimeWeighting;
    for (const auto weighting : {T::fast, T::slow})
    {
        const auto meter =
            measure(toneBurst(0, 48000 * 12, 0), weighting, MeasurementFilterDesign::Weighting::Z);
        const double leq = meter.equivalentLevel(0);
        EXPECT_NEAR(leq, 10.0 * std::log10(0.125), 0.01);
        const auto [highest, lowest] = meter.maximumAndMinimum(0);
        ASSERT_TRUE(highest && lowest);
        EXPECT_NEAR(*highest, leq, 0.05);
        EXPECT_NEAR(*lowest, leq, 0.05);
    }
}

TEST(BandLevelMeter, InputsTooShortGiveNoExtremesRatherThanMadeUpOnes)
{
    using T = BandLevelMeter::TimeWeighting;
    const struct
    {
        T weighting;
        size_t samples;
        bool maximum, minimum;
    } cases[] = {
        {T::fast, 29999, true, false}, // under 5 x 125 ms: the exponential has not settled
        {T::fast, 30001, true, true},  {T::slow, 48000 * 4, true, false},
        {T::none, 4799, false, false}, // under one 0.1 s interval: no history row
        {T::none, 4800, true, true},
    };
    for (const auto& c : cases)
    {
        const auto [highest, lowest] = measure(toneBurst(0, c.samples, 0), c.weighting).maximumAndMinimum(0);
        EXPECT_EQ(highest.has_value(), c.maximum) << c.samples;
        EXPECT_EQ(lowest.has_value(), c.minimum) << c.samples;
    }
}
