#pragma once

#include "Engine/BiquadCoefficients.h"

/** Constant-Q band-pass filter design: the analogue band-pass prototype mapped by the bilinear
    transform, prewarped at the centre frequency, so the digital filter has unity gain at its centre
    and zeros at 0 Hz and at Nyquist (b1 = 0, b2 = -b0). */
class BandFilterDesign
{
public:
    /** Quality factor of bands spaced by the given frequency ratio: sqrt(r) / (r - 1), which puts
        the prototype's -3 dB edges at the centre divided and multiplied by sqrt(r). */
    static double qualityFactor(double bandRatio) noexcept;

    /** Coefficients of the band-pass centred on centreFrequency, computed in double precision and
        rounded to single precision. */
    static BiquadCoefficients bandPass(double centreFrequency, double q, double sampleRate) noexcept;
};
