/*
 * Turns a centre frequency, quality factor and sample rate into band-pass coefficients in double
 * precision, rounds them to single, and judges by the gain at the centre whether the rounded
 * filter is still accurate enough.
 */
#include "Analysis/BandFilterDesign.h"

#include "Dsp/BiquadResponse.h"

#include <cmath>

double BandFilterDesign::qualityFactor(double bandRatio) noexcept
{
    return std::sqrt(bandRatio) / (bandRatio - 1.0);
}

PreciseBiquadCoefficients BandFilterDesign::preciseBandPass(double centreFrequency, double q,
                                                            double sampleRate) noexcept
{
    // The evaluation order below fixes the single-precision results bit for bit.
    const double t = std::tan(centreFrequency * pi / sampleRate);
    // The centre must lie above 0 Hz and below Nyquist, so that t is positive and finite. At a
    // quarter of the sample rate k is 1, and q = 1 then gives b0 = 1/3, a1 = 0 and a2 = 1/3.
    const double k = 1.0 / t;
    const double g = 1.0 / q;
    const double h = 1.0 / ((g * k + 1.0) + k * k);
    const double gain = (h * k) / q;

    PreciseBiquadCoefficients c;
    c.b0 = gain;
    c.b1 = 0.0;
    c.b2 = -gain;
    c.a1 = (h + h) * (1.0 - k * k);
    c.a2 = ((1.0 - g * k) + k * k) * h;
    return c;
}

BiquadCoefficients BandFilterDesign::bandPass(double centreFrequency, double q, double sampleRate) noexcept
{
    return preciseBandPass(centreFrequency, q, sampleRate).convertedTo<float>();
}

double BandFilterDesign::magnitude(const PreciseBiquadCoefficients& c, double frequency,
                                   double sampleRate) noexcept
{
    return std::abs(biquadResponse(c, frequency, sampleRate));
}

bool BandFilterDesign::needsPrecision(const BiquadCoefficients& rounded, double centreFrequency,
                                      double sampleRate) noexcept
{
    // A gain of 1.002 is about 0.017 dB off and returns true; a gain of zero gives minus infinity
    // and does too.
    const double gainDb =
        20.0 * std::log10(magnitude(rounded.convertedTo<double>(), centreFrequency, sampleRate));
    // A NaN gain (a pole on the unit circle) fails the comparison and needs precision too.
    return !(std::abs(gainDb) <= singlePrecisionToleranceDb);
}
