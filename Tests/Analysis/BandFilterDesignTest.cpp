#include "Analysis/BandFilterDesign.h"
#include "Analysis/BandLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using Complex = std::complex<double>;

/** Numerator and denominator of the biquad at frequency f. */
std::pair<Complex, Complex> evaluate(double b0, double b1, double b2, double a1, double a2, double f,
                                     double fs)
{
    const Complex z1 = std::polar(1.0, -2.0 * M_PI * f / fs);
    const Complex z2 = z1 * z1;
    return {b0 + b1 * z1 + b2 * z2, 1.0 + a1 * z1 + a2 * z2};
}

double magnitude(const BiquadCoefficients& c, double f, double fs)
{
    const auto [num, den] = evaluate(c.b0, c.b1, c.b2, c.a1, c.a2, f, fs);
    return std::abs(num / den);
}

const BandSpec& bandAt(const BandLayout& layout, double centre)
{
    for (const auto& band : layout.bands)
        if (std::abs(band.centreFrequency - centre) < 1e-6 * centre)
            return band;
    throw std::runtime_error("no such band");
}
} // namespace

TEST(BandFilterDesign, QualityFactorPerResolution)
{
    const double expected[] = {std::sqrt(2.0), 4.32, 8.65, 17.3, 34.6, 69.2, 138, 277};
    for (int resolution = 0; resolution < 8; ++resolution)
        EXPECT_NEAR(BandFilterDesign::qualityFactor(BandLayout::bandRatio(resolution)), expected[resolution],
                    expected[resolution] * 0.004)
            << resolution;
}

TEST(BandFilterDesign, KnownCoefficients)
{
    // Values as published to three significant digits; tolerances are half a unit of the last one.
    struct Case
    {
        int resolution;
        double rate;
        double centre;
        float b0, a1, a2;
        float b0Tolerance, a1Tolerance;
    };
    const Case cases[] = {
        {0, 44100, 440, 0.0217f, -1.95f, 0.957f, 0.00005f, 0.005f},
        {1, 44100, 440, 0.0072f, -1.98f, 0.986f, 0.00005f, 0.005f},
        {0, 48000, 440, 0.0199f, -1.96f, 0.960f, 0.00005f, 0.005f},
        {0, 44100, 440 * 32, 0.0f, 0.639f, 0.514f, 0.0f, 0.0005f},
    };
    for (const auto& c : cases)
    {
        BandLayout layout(c.resolution);
        layout.computeBands(c.rate);
        const auto& coefficients = bandAt(layout, c.centre).coefficients;
        if (c.b0 != 0.0f)
        {
            EXPECT_NEAR(coefficients.b0, c.b0, c.b0Tolerance);
        }
        EXPECT_NEAR(coefficients.a1, c.a1, c.a1Tolerance);
        EXPECT_NEAR(coefficients.a2, c.a2, 0.0005f);
        EXPECT_EQ(coefficients.b2, -coefficients.b0);
    }
}

TEST(BandFilterDesign, BandEdgesAreThreeDecibelsDown)
{
    // The prototype's edges, the centre divided and multiplied by sqrt(r), mapped through the
    // prewarped bilinear transform, lie 3 dB below the centre's unity gain.
    const double fs = 48000, centre = 1000;
    for (int resolution = 0; resolution <= 4; ++resolution)
    {
        const double r = BandLayout::bandRatio(resolution);
        const auto c = BandFilterDesign::bandPass(centre, BandFilterDesign::qualityFactor(r), fs);
        const double t = std::tan(M_PI * centre / fs);
        for (double edge : {std::sqrt(r), 1 / std::sqrt(r)})
        {
            const double f = std::atan(t * edge) * fs / M_PI;
            EXPECT_NEAR(20 * std::log10(magnitude(c, f, fs)), -3.0103, 0.01) << resolution << " " << f;
        }
    }
}

TEST(BandFilterDesign, TheFilterThatRunsForEveryBandHasUnityGainAtItsCentre)
{
    // For every band of every resolution at rates from 22050 Hz to 192 kHz: the filter the bank
    // runs (the single-precision coefficients, or the double-precision ones where the band is
    // marked so) has 0 dB at the centre within 0.05 dB.
    for (int resolution = 0; resolution < 8; ++resolution)
        for (double fs : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
        {
            BandLayout layout(resolution);
            layout.computeBands(fs);
            size_t misses = 0;
            for (const auto& band : layout.bands)
            {
                const auto& p = band.preciseCoefficients;
                const auto& c = band.coefficients;
                const double f = band.centreFrequency;
                const auto [num, den] = band.needsPrecision ? evaluate(p.b0, p.b1, p.b2, p.a1, p.a2, f, fs)
                                                            : evaluate(c.b0, c.b1, c.b2, c.a1, c.a2, f, fs);
                misses += std::abs(20.0 * std::log10(std::abs(num / den))) <= 0.05 ? 0 : 1;
            }
            EXPECT_EQ(misses, 0u) << "resolution " << resolution << " fs " << fs;
        }
}

TEST(BandFilterDesign, ExactlyTheBandsWhoseSinglePrecisionGainMissesRunInDoublePrecision)
{
    // Independently of the design's own check: a band needs double precision when the filter
    // rounded to float moves its centre gain from the double-precision design's by more than
    // 0.01 dB. The flags must match band for band; the counts show where that happens (low bands
    // at fine resolutions and high rates, top bands near Nyquist at low rates).
    struct Case
    {
        int resolution;
        double fs;
        bool some; // whether any band needs it
    };
    const Case cases[] = {{0, 48000, false}, {1, 48000, true}, {4, 48000, true},
                          {7, 48000, true},  {7, 22050, true}, {7, 192000, true}};
    for (const auto& c : cases)
    {
        BandLayout layout(c.resolution);
        layout.computeBands(c.fs);
        size_t flagged = 0, needed = 0, disagreements = 0;
        for (const auto& band : layout.bands)
        {
            const auto& p = band.preciseCoefficients;
            const auto& r = band.coefficients;
            const double f = band.centreFrequency;
            const auto [pn, pd] = evaluate(p.b0, p.b1, p.b2, p.a1, p.a2, f, c.fs);
            const auto [rn, rd] = evaluate(r.b0, r.b1, r.b2, r.a1, r.a2, f, c.fs);
            const bool needs = std::abs(20.0 * std::log10(std::abs(rn / rd) / std::abs(pn / pd))) > 0.01;
            needed += needs ? 1 : 0;
            flagged += band.needsPrecision ? 1 : 0;
            disagreements += needs == band.needsPrecision ? 0 : 1;
        }
        EXPECT_EQ(disagreements, 0u) << "resolution " << c.resolution << " fs " << c.fs;
        EXPECT_EQ(flagged, needed) << "resolution " << c.resolution << " fs " << c.fs;
        EXPECT_EQ(needed > 0, c.some) << "resolution " << c.resolution << " fs " << c.fs << ": " << needed;
        EXPECT_LT(needed, layout.bands.size()) << "resolution " << c.resolution << " fs " << c.fs;
    }
}

TEST(BandFilterDesign, OneOctaveAwayMatchesTheConstantQResponse)
{
    BandLayout layout(0);
    layout.computeBands(44100);
    const auto& c = bandAt(layout, 440).coefficients;
    // Analogue band-pass with Q = sqrt(2) one octave away: 1 / sqrt(1 + 2 * 1.5^2).
    EXPECT_NEAR(magnitude(c, 880, 44100), 1 / std::sqrt(5.5), 0.003);
    EXPECT_NEAR(magnitude(c, 220, 44100), 1 / std::sqrt(5.5), 0.003);
}
