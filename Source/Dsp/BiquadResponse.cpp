/*
 * Evaluates a section's transfer function on the unit circle; at frequency 0, z^-1 is 1, leaving
 * the ratio of the coefficient sums.
 */
#include "Dsp/BiquadResponse.h"

std::complex<double> biquadResponse(const BiquadSection<double>& c, double frequency,
                                    double sampleRate) noexcept
{
    const auto z1 = std::polar(1.0, -2.0 * pi * frequency / sampleRate); // z^-1
    const auto z2 = z1 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}
