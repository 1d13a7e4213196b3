#include "Measurement/MeasurementFilterDesign.h"
#include "Measurement/MeasurementBands.h"

#include "ClassOneMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using classone::G;
using classone::limitsAt;
using classone::mappedOmega;

namespace
{
DoubleBiquadCascade bandFilter(const MeasurementBand& band, double sampleRate)
{
    return DoubleBiquadCascade(MeasurementFilterDesign::butterworthBandPass(
        MeasurementFilterDesign::bandPassOrder, band.lower, band.upper, sampleRate));
}

double attenuation(const DoubleBiquadCascade& filter, double frequency, double sampleRate)
{
    return -20.0 * std::log10(std::abs(filter.response(frequency, sampleRate)));
}
} // namespace

TEST(MeasurementFilters, EveryBandKeepsTheClassOneAttenuationLimits)
{
    // Every band of every resolution at three rates: at the mapped breakpoints (both sides, and
    // just inside and outside the edges) and on a dense grid out to four octaves or half the sample
    // rate.
    for (const int b : {1, 3, 6, 12, 24})
        for (const double rate : {44100.0, 48000.0, 96000.0})
        {
            const auto range = MeasurementBands::standardRange(b, rate);
            for (size_t which = 0; which < range.bands.size(); ++which)
            {
                const auto& band = range.bands[which];
                SCOPED_TRACE(::testing::Message()
                             << "1/" << b << " octave, " << band.label << " Hz at " << rate);
                const auto filter = bandFilter(band, rate);
                std::vector<double> omegas;
                for (const auto& point : classone::breakpoints)
                    for (const double side : {1.0, -1.0})
                    {
                        const double omega = std::pow(mappedOmega(point.x, b), side);
                        // The edge rows are checked a hair inside and outside the edge.
                        const double nudge = point.x == 0.5 ? (point.least < 0 ? 0.999999 : 1.000001) : 1.0;
                        omegas.push_back(std::pow(omega, nudge));
                    }
                const double reach = mappedOmega(4.5, b);
                for (int i = 0; i <= 4000; ++i)
                    omegas.push_back(std::pow(reach, -1.0 + 2.0 * i / 4000.0));
                for (const double omega : omegas)
                {
                    const double frequency = band.midband * omega;
                    if (frequency >= 0.5 * rate)
                        continue;
                    const auto [least, most] = limitsAt(omega, b);
                    const double value = attenuation(filter, frequency, rate);
                    ASSERT_GE(value, least) << "at " << frequency << " Hz (omega " << omega << ")";
                    ASSERT_LE(value, most) << "at " << frequency << " Hz (omega " << omega << ")";
                }
            }
        }
}

TEST(MeasurementFilters, EffectiveBandwidthOfEveryBandIsWithinPointFourDecibels)
{
    // B_e: the integral of |H(f) / H(f_m)|^2 over ln f; the ideal is ln(G) / b.
    for (const int b : {1, 3, 6, 12, 24})
        for (const double rate : {44100.0, 48000.0, 96000.0})
            for (const auto& band : MeasurementBands::standardRange(b, rate).bands)
            {
                const auto filter = bandFilter(band, rate);
                const double reference = std::norm(filter.response(band.midband, rate));
                const double from = std::log(band.midband / 200.0), to = std::log(0.4999 * rate);
                constexpr int steps = 20000;
                double integral = 0.0;
                for (int i = 0; i <= steps; ++i)
                {
                    const double weight = (i == 0 || i == steps) ? 0.5 : 1.0;
                    const double f = std::exp(from + (to - from) * i / steps);
                    integral += weight * std::norm(filter.response(f, rate)) / reference;
                }
                integral *= (to - from) / steps;
                const double deltaB = 10.0 * std::log10(integral / (std::log(G) / b));
                EXPECT_NEAR(deltaB, 0.0, 0.4) << "1/" << b << " octave, " << band.label << " Hz at " << rate;
            }
}

TEST(MeasurementFilters, SineAtEachMidBandReadsItsLevel)
{
    // Run as the measurement runs them: a full-scale sine at each exact mid-band frequency, its
    // mean square over the last second after a second of settling: 0.5 (-3.01 dB) within 0.1 dB.
    for (const int b : {1, 3})
        for (const double rate : {44100.0, 48000.0, 96000.0})
            for (const auto& band : MeasurementBands::standardRange(b, rate).bands)
            {
                auto filter = bandFilter(band, rate);
                const int length = static_cast<int>(2 * rate);
                std::vector<double> samples(static_cast<size_t>(length));
                for (int n = 0; n < length; ++n)
                    samples[static_cast<size_t>(n)] = std::sin(2.0 * M_PI * band.midband * n / rate);
                filter.process(samples.data(), length);
                double sum = 0.0;
                for (int n = length / 2; n < length; ++n)
                    sum += samples[static_cast<size_t>(n)] * samples[static_cast<size_t>(n)];
                const double level = 10.0 * std::log10(sum / (length - length / 2));
                EXPECT_NEAR(level, -3.0103, 0.1)
                    << "1/" << b << " octave, " << band.label << " Hz at " << rate;
            }
}

TEST(MeasurementFilters, ABandMadeForALowerRateFollowsItsInputRateResponse)
{
    // The 1 kHz third and 1/24-octave band at 48 kHz, run at a quarter and a sixteenth of
    // the rate: the matched filter follows the input-rate response within 0.02 dB in the passband
    // (down to -10 dB) and 0.1 dB down to -72 dB, up to 0.4 of the lower rate, and stays below
    // -70 dB elsewhere, DC included. Redesigned at the lower rate by the bilinear transform, the
    // same band misses by more than 1 dB on its skirts.
    struct Case
    {
        int bandsPerOctave;
        int index;
        int64_t decimation;
    };
    constexpr double rate = 48000.0;
    for (const auto c : {Case{3, 0, 4}, Case{24, 0, 16}})
    {
        const auto band = MeasurementBands::band(c.bandsPerOctave, c.index);
        const double low = rate / static_cast<double>(c.decimation);
        const auto reference = bandFilter(band, rate);
        const DoubleBiquadCascade matched(
            MeasurementFilterDesign::matchedBandPass(band.lower, band.upper, rate, c.decimation));
        const DoubleBiquadCascade bilinear(MeasurementFilterDesign::butterworthBandPass(
            MeasurementFilterDesign::bandPassOrder, band.lower, band.upper, low));
        double worstBilinear = 0.0;
        EXPECT_GT(attenuation(matched, 0.0, low), 70.0) << band.label;
        for (int i = 0; i <= 2000; ++i)
        {
            const double frequency = band.lower / 100.0 * std::pow(50.0 * low / band.lower, i / 2000.0);
            const double own = attenuation(matched, frequency, low);
            const double wanted = attenuation(reference, frequency, rate);
            if (frequency <= 0.4 * low && wanted <= 72.0)
            {
                EXPECT_NEAR(own, wanted, wanted <= 10.0 ? 0.02 : 0.1) << band.label << " at " << frequency;
                worstBilinear =
                    std::max(worstBilinear, std::abs(attenuation(bilinear, frequency, low) - wanted));
            }
            else
                EXPECT_GT(own, 70.0) << band.label << " at " << frequency;
        }
        EXPECT_GT(worstBilinear, 1.0) << band.label;
    }
}

TEST(MeasurementFilters, WeightingFollowsTheStandardCurvesWithinClassOneTolerances)
{
    // The analytic curves at the check values, then the filters against the curves at the nominal
    // third-octave frequencies from 10 Hz to 20 kHz, within the class-1 tolerances of sound level
    // meters of IEC 61672-1:2013 (upper, lower; -inf where there is no lower limit).
    using W = MeasurementFilterDesign::Weighting;
    EXPECT_NEAR(MeasurementFilterDesign::weightingDecibels(W::A, 1000.0), 0.0, 0.01);
    EXPECT_NEAR(MeasurementFilterDesign::weightingDecibels(W::A, 100.0), -19.1, 0.05);
    EXPECT_NEAR(MeasurementFilterDesign::weightingDecibels(W::A, 10000.0), -2.5, 0.05);
    EXPECT_NEAR(MeasurementFilterDesign::weightingDecibels(W::A, MeasurementBands::band(3, -15).midband),
                -39.4, 0.05);
    EXPECT_NEAR(MeasurementFilterDesign::weightingDecibels(W::C, 1000.0), 0.0, 0.01);
    EXPECT_NEAR(MeasurementFilterDesign::weightingDecibels(W::C, MeasurementBands::band(3, -15).midband),
                -3.0, 0.05);
    EXPECT_NEAR(MeasurementFilterDesign::weightingDecibels(W::C, 10000.0), -4.4, 0.05);

    const double inf = std::numeric_limits<double>::infinity();
    struct Tolerance
    {
        int index; // third-octave x: -20 is 10 Hz, 13 is 20 kHz
        double upper, lower;
    };
    const Tolerance tolerances[] = {
        {-20, 3.0, -inf}, {-19, 2.5, -inf}, {-18, 2.0, -4.0}, {-17, 2.0, -2.0}, {-16, 2.0, -1.5},
        {-15, 1.5, -1.5}, {-14, 1.0, -1.0}, {-13, 1.0, -1.0}, {-12, 1.0, -1.0}, {-11, 1.0, -1.0},
        {-10, 1.0, -1.0}, {-9, 1.0, -1.0},  {-8, 1.0, -1.0},  {-7, 1.0, -1.0},  {-6, 1.0, -1.0},
        {-5, 1.0, -1.0},  {-4, 1.0, -1.0},  {-3, 1.0, -1.0},  {-2, 1.0, -1.0},  {-1, 1.0, -1.0},
        {0, 0.7, -0.7},   {1, 1.0, -1.0},   {2, 1.0, -1.0},   {3, 1.0, -1.0},   {4, 1.0, -1.0},
        {5, 1.0, -1.0},   {6, 1.0, -1.0},   {7, 1.5, -1.5},   {8, 1.5, -2.0},   {9, 1.5, -2.5},
        {10, 2.0, -3.0},  {11, 2.0, -5.0},  {12, 2.5, -16.0}, {13, 3.0, -inf}};
    for (const auto weighting : {W::A, W::C})
        for (const double rate : {44100.0, 48000.0, 96000.0})
        {
            const DoubleBiquadCascade filter(MeasurementFilterDesign::weightingFilter(weighting, rate));
            for (const auto& t : tolerances)
            {
                const double f = MeasurementBands::band(3, t.index).midband;
                const double error = 20.0 * std::log10(std::abs(filter.response(f, rate))) -
                                     MeasurementFilterDesign::weightingDecibels(weighting, f);
                EXPECT_LE(error, t.upper)
                    << (weighting == W::A ? "A" : "C") << " at " << f << " Hz, " << rate;
                EXPECT_GE(error, t.lower)
                    << (weighting == W::A ? "A" : "C") << " at " << f << " Hz, " << rate;
            }
        }
    EXPECT_TRUE(MeasurementFilterDesign::weightingFilter(W::Z, 48000).empty());
}
