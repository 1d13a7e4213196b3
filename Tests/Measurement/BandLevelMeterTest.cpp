// The sound level meter's time-weighted extremes (IEC 61672-1 tone bursts, a steady sine, inputs
// too short to give them) and its history rows: the same wherever the input is cut into calls, and
// those of the decimated bands as those of every band at the input rate.
#include "Measurement/BandLevelMeter.h"

#include "Measurement/MultirateBandBank.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>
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

/** The history of a mono signal through the bands, fed in calls of `block` samples, finished. */
std::vector<BandLevelMeter::HistoryRow> historyOf(const std::vector<MeasurementBand>& bands,
                                                  const std::vector<float>& signal,
                                                  const BandLevelMeter::Settings& settings, size_t block)
{
    BandLevelMeter meter(bands, sampleRate, 1, settings);
    for (size_t start = 0; start < signal.size(); start += block)
    {
        const float* channel = signal.data() + start;
        meter.process(&channel, static_cast<int>(std::min(block, signal.size() - start)));
    }
    meter.finish();
    return meter.getHistory();
}

/** A tone of amplitude 0.5 at a frequency from `start` for `length` samples, faded in and out
    over 20 ms, within silence. */
std::vector<float> toneAt(double frequency, size_t start, size_t length, size_t total)
{
    std::vector<float> signal(total, 0.0f);
    const double fade = 0.02 * sampleRate;
    for (size_t n = 0; n < length && start + n < total; ++n)
    {
        const double edge =
            std::min({1.0, static_cast<double>(n) / fade, static_cast<double>(length - n) / fade});
        signal[start + n] =
            static_cast<float>(0.5 * (0.5 - 0.5 * std::cos(pi * edge)) *
                               std::sin(2.0 * pi * frequency * static_cast<double>(n) / sampleRate));
    }
    return signal;
}

size_t nearestBand(const std::vector<MeasurementBand>& bands, double frequency)
{
    size_t nearest = 0;
    for (size_t band = 0; band < bands.size(); ++band)
        if (std::abs(std::log(bands[band].midband / frequency)) <
            std::abs(std::log(bands[nearest].midband / frequency)))
            nearest = band;
    return nearest;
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
        {T::none, 29999, true, false}, // without time weighting the extremes are the Fast level's
        {T::none, 30001, true, true},
    };
    for (const auto& c : cases)
    {
        const auto [highest, lowest] = measure(toneBurst(0, c.samples, 0), c.weighting).maximumAndMinimum(0);
        EXPECT_EQ(highest.has_value(), c.maximum) << c.samples;
        EXPECT_EQ(lowest.has_value(), c.minimum) << c.samples;
    }
}

TEST(BandLevelMeter, RowsAreTheSameWhereverTheInputIsCut)
{
    // The decimated bands deliver an interval's samples only after their decimators' delay (for
    // the lowest 1/24-octave bands longer than a call): a row must wait for them, whatever the
    // calls' lengths. Levels, interval maxima and LN alike, for interval Leq and Fast levels.
    const auto signal = testsignals::pinkNoise(static_cast<size_t>(2.05 * sampleRate), 11);
    for (const int b : {3, 24})
        for (const auto weighting :
             {BandLevelMeter::TimeWeighting::none, BandLevelMeter::TimeWeighting::fast})
        {
            const auto bands = MeasurementBands::standardRange(b, sampleRate).bands;
            BandLevelMeter::Settings settings;
            settings.timeWeighting = weighting;
            settings.intervalMaximum = true;
            settings.intervalPercentiles = {10.0, 90.0};
            const auto whole = historyOf(bands, signal, settings, signal.size());
            ASSERT_EQ(whole.size(), 20u) << "1/" << b << " octave: a row for every whole 0.1 s";
            for (const size_t block : {size_t{1}, size_t{4410}, size_t{8192}})
            {
                if (block == 1 && b == 24)
                    continue; // thirds show the same at a tenth of the time
                const auto cut = historyOf(bands, signal, settings, block);
                ASSERT_EQ(cut.size(), whole.size()) << "1/" << b << " octave in calls of " << block;
                for (size_t row = 0; row < whole.size(); ++row)
                {
                    ASSERT_EQ(cut[row].time, whole[row].time);
                    for (size_t column = 0; column < whole[row].levels.size(); ++column)
                        ASSERT_NEAR(cut[row].levels[column], whole[row].levels[column], 1e-9)
                            << "1/" << b << " octave in calls of " << block << ", row " << row << ", column "
                            << column;
                    ASSERT_EQ(cut[row].statistics.size(), whole[row].statistics.size());
                    for (size_t i = 0; i < whole[row].statistics.size(); ++i)
                    {
                        ASSERT_EQ(cut[row].statistics[i].has_value(), whole[row].statistics[i].has_value());
                        if (whole[row].statistics[i])
                        {
                            ASSERT_NEAR(*cut[row].statistics[i], *whole[row].statistics[i], 1e-9)
                                << "1/" << b << " octave in calls of " << block << ", row " << row;
                        }
                    }
                }
            }
        }
}

TEST(BandLevelMeter, DecimatedBandsRowsReadAsEveryBandAtTheInputRate)
{
    // Every row (the last one too) of every band within 60 dB of the strongest band, against the
    // same bands all at the input rate, in the measure command's calls of 8192 samples.
    using T = BandLevelMeter::TimeWeighting;
    const auto total = static_cast<size_t>(3.0 * sampleRate);
    std::vector<float> impulse(total, 0.0f);
    impulse[static_cast<size_t>(0.5 * sampleRate)] = 1.0f;
    const struct
    {
        const char* name;
        std::vector<float> signal;
        T weighting;
    } cases[] = {
        {"pink noise", testsignals::pinkNoise(total, 12), T::none},
        {"pink noise, Fast", testsignals::pinkNoise(total, 13), T::fast},
        {"63 Hz burst", toneAt(63.0, 52000, 30000, total), T::none},
        {"63 Hz burst a second later", toneAt(63.0, 100000, 30000, total), T::none},
        {"impulse, Fast", impulse, T::fast},
    };
    for (const int b : {3, 24})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << "1/" << b << " octave, " << c.name);
            const auto bands = MeasurementBands::standardRange(b, sampleRate).bands;
            BandLevelMeter::Settings settings;
            settings.timeWeighting = c.weighting;
            const auto multirate = historyOf(bands, c.signal, settings, 8192);
            settings.fullRate = true;
            const auto reference = historyOf(bands, c.signal, settings, 8192);
            ASSERT_EQ(multirate.size(), reference.size());
            ASSERT_EQ(multirate.size(), 30u);
            // A band's squares are taken at its stage's rate: a row of N stage samples sums the
            // oscillation of the band's square (at twice its frequency) N times, not 4800, so it
            // differs from the input rate's row by up to about 1/N of the row (the deepest 1/24-
            // octave bands have ten samples a row).
            const MultirateBandBank bank(bands, sampleRate, 1, 4096);
            const auto tolerance = [&](size_t band)
            {
                const auto decimation = bank.getStages()[bank.stageOf(band)].decimation;
                return 0.05 + 10.0 * std::log10(1.0 + 3.0 * static_cast<double>(decimation) / 4800.0);
            };
            double strongest = -200.0, worst = 0.0, compared = 0.0, over = 0.0;
            for (const auto& row : reference)
                strongest = std::max(strongest, *std::max_element(row.levels.begin(), row.levels.end() - 1));
            // From 0.5 s on: before, the narrowest bands still ring up from the input's abrupt start.
            for (size_t row = 5; row < reference.size(); ++row)
            {
                const auto& levels = reference[row].levels;
                for (size_t band = 0; band < bands.size(); ++band)
                    if (levels[band] > strongest - 60.0)
                    {
                        const double difference = std::abs(multirate[row].levels[band] - levels[band]);
                        worst = std::max(worst, difference);
                        compared += 1;
                        over += difference > 0.5 ? 1 : 0;
                        EXPECT_LT(difference, tolerance(band))
                            << bands[band].label << " Hz, row ending " << reference[row].time << " s";
                    }
            }
            std::cout << "1/" << b << " octave, " << c.name << ": largest difference " << worst << " dB, "
                      << 100.0 * over / compared << " % of rows over 0.5 dB" << std::endl;
        }
}

TEST(BandLevelMeter, ALowBandsRowsFollowTheSignalNotTheCalls)
{
    // A 63 Hz burst moved by exactly ten rows reads the same in its rows; after an impulse the
    // 63 Hz third's Fast level falls by 10 lg e^(-0.1 / 0.125) = -3.47 dB a row.
    const auto bands = MeasurementBands::standardRange(3, sampleRate).bands;
    const size_t band = nearestBand(bands, 63.0);
    const auto total = static_cast<size_t>(3.0 * sampleRate);
    BandLevelMeter::Settings settings;
    const auto first = historyOf(bands, toneAt(63.0, 52000, 30000, total), settings, 8192);
    const auto moved = historyOf(bands, toneAt(63.0, 100000, 30000, total), settings, 8192);
    for (size_t row = 0; row + 10 < first.size(); ++row)
        if (first[row].levels[band] > -100.0)
        {
            EXPECT_NEAR(moved[row + 10].levels[band], first[row].levels[band], 0.05) << "row " << row;
        }

    std::vector<float> impulse(total, 0.0f);
    impulse[static_cast<size_t>(0.5 * sampleRate)] = 1.0f;
    settings.timeWeighting = BandLevelMeter::TimeWeighting::fast;
    const auto decay = historyOf(bands, impulse, settings, 8192);
    const double perRow = 10.0 * std::log10(std::exp(-0.1 / 0.125));
    for (size_t row = 8; row < decay.size(); ++row) // from 0.3 s after the impulse: the ringing is gone
        EXPECT_NEAR(decay[row].levels[band] - decay[row - 1].levels[band], perRow, 0.01)
            << "row ending " << decay[row].time << " s";
}

TEST(BandLevelMeter, WithoutTimeWeightingLmaxAndLminAreTheFastLevelsNeverBelowAnLN)
{
    // Loud bursts in quiet noise, measured with interval Leq rows: Lmax is the Fast level's maximum
    // (what --time-weighting F reads), so it is never below L10 nor Lmin above L90.
    using T = BandLevelMeter::TimeWeighting;
    auto signal = testsignals::uniformNoise(48000 * 20, 0.01f, 3);
    for (size_t start = 48000; start + 9600 < signal.size(); start += 96000)
        for (size_t n = 0; n < 9600; ++n)
            signal[start + n] *= 100.0f;
    const auto plain = measure(signal, T::none);
    const auto fast = measure(signal, T::fast);
    const auto [highest, lowest] = plain.maximumAndMinimum(0);
    ASSERT_TRUE(highest && lowest);
    EXPECT_EQ(*highest, *fast.maximumAndMinimum(0).first);
    EXPECT_EQ(*lowest, *fast.maximumAndMinimum(0).second);
    EXPECT_GE(*highest, *plain.percentileLevel(0, 10.0));
    EXPECT_LE(*lowest, *plain.percentileLevel(0, 90.0));
}

TEST(BandLevelMeter, TenMillisecondStepsAddUpToTheWholeWhereverTheInputIsCut)
{
    // The steps events are found in: every step once, in order, each band's energies (its deepest
    // stages' after their decimators' delay) adding up to its Leq over the input, the broadband
    // extremes and peak those of the whole, and all of it the same however the calls cut the input.
    const auto signal = testsignals::pinkNoise(98400, 5); // 2.05 s
    const auto bands = MeasurementBands::standardRange(24, sampleRate).bands;
    BandLevelMeter::Settings settings;
    settings.timeWeighting = BandLevelMeter::TimeWeighting::fast;
    const auto stepsOf = [&](size_t block, std::vector<BandLevelMeter::TickRow>& steps)
    {
        auto meter = std::make_unique<BandLevelMeter>(bands, sampleRate, 1, settings);
        meter->setTickSink([&steps](const BandLevelMeter::TickRow& step) { steps.push_back(step); });
        for (size_t start = 0; start < signal.size(); start += block)
        {
            const float* channel = signal.data() + start;
            meter->process(&channel, static_cast<int>(std::min(block, signal.size() - start)));
        }
        meter->finish();
        return meter;
    };
    std::vector<BandLevelMeter::TickRow> whole;
    const auto meter = stepsOf(signal.size(), whole);
    ASSERT_EQ(whole.size(), 205u);
    for (size_t step = 0; step < whole.size(); ++step)
        ASSERT_NEAR(whole[step].time, 0.01 * static_cast<double>(step + 1), 1e-12);
    // A decimated band's Leq divides its energy by the input samples its samples stand for (2^k
    // each, up to 4096 here), not always the input's length: over the length its steps' energy
    // reads within 10 lg(1 + 4096 / 98400) = 0.18 dB of its Leq; the broadband column's exactly.
    const auto columns = meter->getNumColumns();
    for (size_t column = 0; column < columns; ++column)
    {
        double energy = 0.0;
        for (const auto& step : whole)
            energy += step.energies[column];
        const double level = meter->toLevel(energy / static_cast<double>(signal.size()));
        if (column + 1 == columns)
            EXPECT_NEAR(level, meter->equivalentLevel(column), 1e-9);
        else
            EXPECT_NEAR(level, meter->equivalentLevel(column), 0.18) << "column " << column;
    }
    double highest = 0.0, peak = 0.0;
    for (const auto& step : whole)
    {
        highest = std::max(highest, step.broadbandHighest);
        peak = std::max(peak, step.peak);
    }
    EXPECT_EQ(meter->toLevel(highest), *meter->maximumAndMinimum(columns - 1).first);
    EXPECT_EQ(meter->toPeakLevel(peak), meter->peakLevel()->first);
    for (const size_t block : {size_t{7}, size_t{4410}})
    {
        std::vector<BandLevelMeter::TickRow> cut;
        stepsOf(block, cut);
        ASSERT_EQ(cut.size(), whole.size()) << "calls of " << block;
        for (size_t step = 0; step < whole.size(); ++step)
        {
            ASSERT_EQ(cut[step].peak, whole[step].peak);
            ASSERT_NEAR(cut[step].broadbandExponential, whole[step].broadbandExponential,
                        1e-12 * whole[step].broadbandExponential);
            for (size_t column = 0; column < columns; ++column)
                ASSERT_NEAR(cut[step].energies[column], whole[step].energies[column],
                            1e-9 * whole[step].energies[column] + 1e-300)
                    << "calls of " << block << ", step " << step << ", column " << column;
        }
    }
}
