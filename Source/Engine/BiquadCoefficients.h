#pragma once

/** The coefficients of one second-order section, normalised so that the leading denominator
    coefficient is 1: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). */
template <typename Sample>
struct BiquadSection
{
    Sample b0 = 0;
    Sample b1 = 0;
    Sample b2 = 0;
    Sample a1 = 0;
    Sample a2 = 0;

    bool operator==(const BiquadSection& other) const noexcept
    {
        return b0 == other.b0 && b1 == other.b1 && b2 == other.b2 && a1 == other.a1 && a2 == other.a2;
    }
    bool operator!=(const BiquadSection& other) const noexcept { return !(*this == other); }
};

/** A section in single precision: what the bank runs for most bands. */
using BiquadCoefficients = BiquadSection<float>;

/** The same section in double precision, for the bands whose poles single precision cannot place
    (low centre frequencies at fine resolutions and high sample rates). */
using PreciseBiquadCoefficients = BiquadSection<double>;
