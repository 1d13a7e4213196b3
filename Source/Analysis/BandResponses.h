#pragma once

#include "Analysis/BandLayout.h"
#include "Dsp/BiquadCoefficients.h"

#include <cstddef>
#include <vector>

/** The power response of every band of a display bank as the bank runs it (one biquad per band
    with the coefficients it runs, or the sharp bands' sections at their stage's rate with their
    single-precision recursions): what a steady sine of amplitude A at a frequency reads in a band
    is A |H|^2 / 2 in power. The half-band decimators before the sharp bands' stages pass their
    bands flat (their ripple is far below a hundredth of a dB) and are left out. */
class BandResponses
{
public:
    BandResponses(const BandLayout& layout, bool sharp);

    size_t size() const noexcept { return bands.size(); }
    /** |H(f)|^2 of the band at the frequency in Hz. */
    double powerGain(size_t band, double frequency) const noexcept;

private:
    struct Band
    {
        std::vector<BiquadSection<double>> sections;
        double sampleRate = 0.0;
    };
    std::vector<Band> bands;
};
