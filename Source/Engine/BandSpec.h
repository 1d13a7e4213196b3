#pragma once

#include "Engine/BiquadCoefficients.h"

/** One analysis band: its centre frequency in Hz and the band-pass filter that measures it. */
struct BandSpec
{
    double centreFrequency = 0.0;
    BiquadCoefficients coefficients;

    bool operator==(const BandSpec& other) const noexcept
    {
        return centreFrequency == other.centreFrequency && coefficients == other.coefficients;
    }
    bool operator!=(const BandSpec& other) const noexcept { return !(*this == other); }
};
