#pragma once

#include "Dsp/BiquadCoefficients.h"

/** Constant-Q band-pass filter design: the analogue band-pass prototype mapped by the bilinear
    transform, prewarped at the centre frequency, so the digital filter has unity gain at its centre
    and zeros at 0 Hz and at Nyquist (b1 = 0, b2 = -b0). */
class BandFilterDesign
{
public:
    /** How far (in dB) the single-precision filter's gain at its centre may miss 0 dB before the
        band runs in double precision. A tenth of the 0.05 dB a band may be off in all, so that the
        single-precision arithmetic has room too. */
    static constexpr double singlePrecisionToleranceDb = 0.01;

    /** Quality factor of bands spaced by the given frequency ratio: sqrt(r) / (r - 1), which puts
        the prototype's -3 dB edges at the centre divided and multiplied by sqrt(r). */
    static double qualityFactor(double bandRatio) noexcept;

    /** Coefficients of the band-pass centred on centreFrequency, in double precision. */
    static PreciseBiquadCoefficients preciseBandPass(double centreFrequency, double q,
                                                     double sampleRate) noexcept;

    /** preciseBandPass rounded to single precision. */
    static BiquadCoefficients bandPass(double centreFrequency, double q, double sampleRate) noexcept;

    /** The magnitude response of the section at the frequency, evaluated in double precision. */
    static double magnitude(const PreciseBiquadCoefficients& coefficients, double frequency,
                            double sampleRate) noexcept;

    /** True when the rounded filter's gain at the centre misses 0 dB by more than
        singlePrecisionToleranceDb: rounding a1 and a2 has moved its poles. */
    static bool needsPrecision(const BiquadCoefficients& rounded, double centreFrequency,
                               double sampleRate) noexcept;
};
