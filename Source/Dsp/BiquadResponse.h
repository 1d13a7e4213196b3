#pragma once

#include "Dsp/BiquadCoefficients.h"

#include <complex>

inline constexpr double pi = 3.141592653589793;

/** The complex response of one section at a frequency, evaluated in double precision:
    (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) at z^-1 = exp(-2 pi i f / fs). */
std::complex<double> biquadResponse(const BiquadSection<double>& section, double frequency,
                                    double sampleRate) noexcept;
