#include "Measurement/MultirateBandBank.h"
#include "Dsp/SimdLevel.h"
#include "Measurement/BandLevelMeter.h"
#include "Measurement/MeasurementFilterDesign.h"
#include "Multirate/HalfbandDecimator.h"

#include "ClassOneMask.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iostream>
#include <string>

namespace
{
/** The decimator's response at a frequency given as a fraction of its input rate. */
double decimatorDecibels(double fraction)
{
    const auto& taps = HalfbandDecimator::taps();
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < taps.size(); ++n)
        sum += taps[n] * std::polar(1.0, -2.0 * M_PI * fraction * static_cast<double>(n));
    return 20.0 * std::log10(std::abs(sum));
}

/** The mean square of one band's output for a sine of amplitude 1 at a frequency, measured through
    the multirate bank once the band has settled: eight times its bandwidth's reciprocal (at least
    0.2 s; what it rings with decays by e^-8pi) to settle, as long again to measure. */
double bandMeanSquare(const MeasurementBand& band, double rate, double frequency)
{
    MultirateBandBank bank({band}, rate, 1, 4096);
    const double settle = std::max(0.2, 8.0 / (band.upper - band.lower));
    const auto settleSamples = static_cast<int64_t>(settle * rate);
    const size_t block = 4096;
    std::vector<double> signal(block);
    double sum = 0.0;
    int64_t counted = 0, position = 0;
    while (position < 2 * settleSamples)
    {
        for (size_t n = 0; n < block; ++n)
            signal[n] = std::sin(2.0 * M_PI * frequency *
                                 static_cast<double>(position + static_cast<int64_t>(n)) / rate);
        const double* channel = signal.data();
        bank.process(&channel, block);
        const auto& stage = bank.getStages()[bank.stageOf(0)];
        const double* squares = bank.squaresOf(0);
        for (size_t m = 0; m < stage.count; ++m)
            if ((stage.completedBefore + static_cast<int64_t>(m) + 1) * stage.decimation > settleSamples)
            {
                sum += squares[m * MultirateBandBank::squareStride];
                ++counted;
            }
        position += static_cast<int64_t>(block);
    }
    return sum / static_cast<double>(counted);
}

std::vector<float> whiteNoise(size_t count, uint32_t seed)
{
    return testsignals::uniformNoise(count, 0.2f, seed);
}

/** Each band's level: over everything (whole), or after the first second, from 0.5 s history
    rows (steady). Noise is compared whole: over a part of it the two banks' slightly different
    delays would let each see a little of what the other does not. */
std::vector<double> bandLevels(const std::vector<MeasurementBand>& bands, double rate,
                               const std::vector<float>& signal, bool fullRate, bool whole)
{
    BandLevelMeter::Settings settings;
    settings.intervalSeconds = 0.5;
    settings.fullRate = fullRate;
    BandLevelMeter meter(bands, rate, 1, settings);
    for (size_t start = 0; start < signal.size(); start += 1024)
    {
        const float* channel = signal.data() + start;
        meter.process(&channel, static_cast<int>(std::min<size_t>(1024, signal.size() - start)));
    }
    std::vector<double> levels(bands.size(), 0.0);
    if (whole)
    {
        meter.finish();
        for (size_t band = 0; band < bands.size(); ++band)
            levels[band] = meter.equivalentLevel(band);
        return levels;
    }
    size_t rows = 0;
    for (const auto& row : meter.getHistory())
        if (row.time > 1.0 + 1e-9)
        {
            ++rows;
            for (size_t band = 0; band < bands.size(); ++band)
                levels[band] += std::pow(10.0, row.levels[band] / 10.0);
        }
    for (auto& level : levels)
        level = 10.0 * std::log10(level / static_cast<double>(rows));
    return levels;
}
} // namespace

TEST(MultirateBandBank, TheDecimatorPassesWhatItKeepsAndStopsWhatWouldFold)
{
    // 0 to 0.2 of the input rate untouched; 0.3 to 0.5, which folds onto it, more than 120 dB down.
    for (int i = 0; i <= 200; ++i)
    {
        const double fraction = 0.2 * i / 200.0;
        ASSERT_NEAR(decimatorDecibels(fraction), 0.0, 1e-4) << fraction;
    }
    for (int i = 0; i <= 200; ++i)
    {
        const double fraction = 0.3 + 0.2 * i / 200.0;
        ASSERT_LT(decimatorDecibels(fraction), -120.0) << fraction;
    }

    // In the time domain: a sine at 0.1 of the rate comes out at half the rate with its amplitude.
    HalfbandDecimator decimator;
    decimator.reset();
    std::vector<double> input(4000), output;
    for (size_t n = 0; n < input.size(); ++n)
        input[n] = std::sin(2.0 * M_PI * 0.1 * static_cast<double>(n));
    decimator.process(input.data(), 1000, output);
    decimator.process(input.data() + 1000, 3000, output);
    ASSERT_EQ(output.size(), 2000u);
    double meanSquare = 0.0; // over 300 whole periods, once the filter is full
    for (size_t m = 500; m < output.size(); ++m)
        meanSquare += output[m] * output[m] / 1500.0;
    EXPECT_NEAR(meanSquare, 0.5, 1e-5);
}

TEST(MultirateBandBank, TheClassOneMaskHoldsThroughTheWholeChain)
{
    // Sines through decimators and band filter at every breakpoint of the mask (both sides, just
    // inside and outside the edges), and at the frequencies each decimation would fold onto the
    // band's edges and mid-band: the lowest, a middle and the highest band of every resolution at three
    // rates.
    for (const int b : {1, 3, 6, 12, 24})
        for (const double rate : {44100.0, 48000.0, 96000.0})
        {
            const auto range = MeasurementBands::standardRange(b, rate).bands;
            for (const size_t which : {size_t{0}, range.size() / 2, range.size() - 1})
            {
                const auto& band = range[which];
                const size_t stage = MultirateBandBank::chooseStage(band, rate, 4096);
                SCOPED_TRACE(::testing::Message() << "1/" << b << " octave, " << band.label << " Hz at "
                                                  << rate << ", stage " << stage);
                std::vector<double> frequencies;
                for (const auto& point : classone::breakpoints)
                    for (const double side : {1.0, -1.0})
                    {
                        const double omega = std::pow(classone::mappedOmega(point.x, b), side);
                        const double nudge = point.x == 0.5 ? (point.least < 0 ? 0.999999 : 1.000001) : 1.0;
                        frequencies.push_back(band.midband * std::pow(omega, nudge));
                    }
                // Halving the rate to R folds R - f onto f: the band's edges and mid-band.
                for (size_t fold = 1; fold <= stage; ++fold)
                    for (const double onto : {band.lower, band.midband, band.upper})
                        frequencies.push_back(rate / static_cast<double>(int64_t{1} << fold) - onto);
                for (const double frequency : frequencies)
                {
                    if (frequency >= 0.5 * rate)
                        continue;
                    const double value = -10.0 * std::log10(2.0 * bandMeanSquare(band, rate, frequency));
                    const auto [least, most] = classone::limitsAt(frequency / band.midband, b);
                    EXPECT_GE(value, least) << "at " << frequency << " Hz";
                    EXPECT_LE(value, most) << "at " << frequency << " Hz";
                }
            }
        }
}

TEST(MultirateBandBank, EveryBandFollowsItsInputRateFilterWhereverItsGroupRuns)
{
    // A band may run at a higher rate than it needs, in a lane of a higher band's group: there too
    // its filter must follow the one at the input rate (the rule its own stage was chosen by), and
    // no group may run lower than a band of it needs. At every common rate a file may have.
    for (const int b : {1, 3, 6, 12, 24})
        for (const double rate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0,
                                  96000.0, 176400.0, 192000.0, 384000.0})
        {
            const auto bands = MeasurementBands::standardRange(b, rate).bands;
            const MultirateBandBank bank(bands, rate, 1, 4096);
            size_t faster = 0;
            for (size_t band = 0; band < bands.size(); ++band)
            {
                const size_t stage = bank.stageOf(band);
                EXPECT_LE(stage, MultirateBandBank::chooseStage(bands[band], rate, 4096))
                    << bands[band].label;
                faster += stage < MultirateBandBank::chooseStage(bands[band], rate, 4096) ? 1 : 0;
                EXPECT_TRUE(MultirateBandBank::followsInputRate(
                    bands[band], rate, stage, MultirateBandBank::filterAt(bands[band], rate, stage)))
                    << "1/" << b << " octave at " << rate << " Hz, " << bands[band].label << " Hz at stage "
                    << stage;
            }
            // Each stage's groups are full but for the lowest bands' group.
            size_t partial = 0;
            for (const auto& stage : bank.getStages())
                partial += stage.bands.size() % BandPassGroup::lanes != 0 ? 1 : 0;
            EXPECT_LE(partial, 1u) << "1/" << b << " octave at " << rate << " Hz";
            if (b == 3 && rate == 48000.0)
            {
                EXPECT_GT(faster, 0u) << "thirds at 48 kHz leave lanes for lower bands";
            }
        }
}

TEST(MultirateBandBank, AgreesWithEveryBandAtTheInputRate)
{
    // The same signals through the multirate bank and the full-rate reference: noise within
    // 0.05 dB in every band; tones at a mid-band and between two bands within 0.2 dB in every band
    // within 70 dB of the strongest. The largest differences are printed.
    double worstNoise = 0.0, worstTone = 0.0;
    for (const int b : {1, 3, 6, 12, 24})
        for (const double rate : {44100.0, 48000.0, 96000.0})
        {
            SCOPED_TRACE(::testing::Message() << "1/" << b << " octave at " << rate);
            const auto bands = MeasurementBands::standardRange(b, rate).bands;
            const auto count = static_cast<size_t>(3.0 * rate);
            for (const auto* kind : {"white", "pink"})
            {
                const auto noise =
                    std::string(kind) == "white" ? whiteNoise(count, 5) : testsignals::pinkNoise(count, 6);
                const auto reference = bandLevels(bands, rate, noise, true, true);
                const auto multirate = bandLevels(bands, rate, noise, false, true);
                for (size_t band = 0; band < bands.size(); ++band)
                {
                    EXPECT_NEAR(multirate[band], reference[band], 0.05)
                        << kind << " noise, " << bands[band].label;
                    worstNoise = std::max(worstNoise, std::abs(multirate[band] - reference[band]));
                }
            }

            // A tone at the mid-band nearest 200 Hz and one on the edge between the bands about
            // 3 kHz, 20 dB apart.
            size_t low = 0, high = 0;
            for (size_t band = 0; band < bands.size(); ++band)
            {
                if (std::abs(std::log(bands[band].midband / 200.0)) <
                    std::abs(std::log(bands[low].midband / 200.0)))
                    low = band;
                if (std::abs(std::log(bands[band].upper / 3000.0)) <
                    std::abs(std::log(bands[high].upper / 3000.0)))
                    high = band;
            }
            // Faded in over half a second: a sudden start would set the narrow low bands ringing
            // for longer than the signal lasts.
            std::vector<float> tones(count);
            for (size_t n = 0; n < count; ++n)
            {
                const double t = static_cast<double>(n) / rate;
                const double fade = t < 0.5 ? 0.5 - 0.5 * std::cos(2.0 * M_PI * t) : 1.0;
                tones[n] = static_cast<float>(fade * (0.5 * std::sin(2.0 * M_PI * bands[low].midband * t) +
                                                      0.05 * std::sin(2.0 * M_PI * bands[high].upper * t)));
            }
            const auto reference = bandLevels(bands, rate, tones, true, false);
            const auto multirate = bandLevels(bands, rate, tones, false, false);
            const double strongest = *std::max_element(reference.begin(), reference.end());
            for (size_t band = 0; band < bands.size(); ++band)
            {
                if (reference[band] > strongest - 70.0)
                {
                    EXPECT_NEAR(multirate[band], reference[band], 0.2) << "tones, " << bands[band].label;
                    worstTone = std::max(worstTone, std::abs(multirate[band] - reference[band]));
                }
            }
        }
    std::cout << "largest difference: noise " << worstNoise << " dB, tones " << worstTone << " dB"
              << std::endl;
}

TEST(MultirateBandBank, EveryInstructionSetFiltersBitForBitAlikeAndAsEachBandAlone)
{
    // The band filters' body built for SSE2, AVX2 and AVX-512 (those this processor has), on
    // groups of bands at the input rate (numerators b0 (1 - z^-2), run in their shorter form) and
    // made for a quarter of it (fitted numerators), one to three channels, in blocks: every build
    // writes, to the last bit, what each band's own cascade gives: share times its outputs squared,
    // added in channel order.
    const double rate = 48000.0;
    const double share = 1.0 / 3.0;
    const auto bands = MeasurementBands::standardRange(3, rate).bands;
    for (const int64_t decimation : {int64_t{1}, int64_t{4}})
    {
        std::vector<std::vector<DoubleBiquadCascade::Section>> filters;
        for (size_t band = 10; filters.size() < BandPassGroup::lanes - 1; ++band) // a lane left over
            filters.push_back(MeasurementFilterDesign::matchedBandPass(bands[band].lower, bands[band].upper,
                                                                       rate, decimation));
        for (const size_t numChannels : {size_t{1}, size_t{2}, size_t{3}})
        {
            std::vector<std::vector<double>> signals;
            for (size_t c = 0; c < numChannels; ++c)
            {
                const auto noise = testsignals::uniformNoise(3000, 0.5f, static_cast<int>(c) + 3);
                signals.emplace_back(noise.begin(), noise.end());
            }
            // Each band alone, channel after channel.
            std::vector<double> expected(signals[0].size() * BandPassGroup::lanes, 0.0);
            for (size_t lane = 0; lane < filters.size(); ++lane)
                for (size_t c = 0; c < numChannels; ++c)
                {
                    auto output = signals[c];
                    DoubleBiquadCascade(filters[lane])
                        .process(output.data(), static_cast<int>(output.size()));
                    for (size_t n = 0; n < output.size(); ++n)
                    {
                        const double power = output[n] * output[n] * share;
                        double& sum = expected[n * BandPassGroup::lanes + lane];
                        sum = c == 0 ? power : sum + power;
                    }
                }
            const auto run = [&](bandpassgroup::Squares body)
            {
                std::vector<BandPassGroup> groups(numChannels, BandPassGroup(filters));
                std::vector<BandPassGroup*> channelGroups;
                for (auto& group : groups)
                    channelGroups.push_back(&group);
                std::vector<double> squares(expected.size());
                for (size_t start = 0; start < signals[0].size(); start += 1000)
                {
                    std::vector<const double*> from;
                    for (const auto& signal : signals)
                        from.push_back(signal.data() + start);
                    BandPassGroup::squaresOfWith(body, channelGroups.data(), numChannels, from.data(), 1000,
                                                 squares.data() + start * BandPassGroup::lanes, share);
                }
                // The lane left over is no band's.
                for (size_t n = 0; n < signals[0].size(); ++n)
                    squares[n * BandPassGroup::lanes + BandPassGroup::lanes - 1] = 0.0;
                return squares;
            };
            EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 1e-3)
                << "the bands pass the noise";
            const std::string what =
                "decimation " + std::to_string(decimation) + ", " + std::to_string(numChannels) + " channels";
            EXPECT_TRUE(run(&bandpassgroup::sse2::squaresOf) == expected) << "sse2, " << what;
            if (isSimdLevelSupported(SimdLevel::avx2))
            {
                EXPECT_TRUE(run(&bandpassgroup::avx2::squaresOf) == expected) << "avx2, " << what;
            }
            if (isSimdLevelSupported(SimdLevel::avx512))
            {
                EXPECT_TRUE(run(&bandpassgroup::avx512::squaresOf) == expected) << "avx512, " << what;
            }
        }
    }
}
