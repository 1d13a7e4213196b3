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

    /** True for the constant-Q band-pass form the design gives and the kernels run: b1 = 0 and
        b2 = -b0. */
    bool isBandPassForm() const noexcept { return b1 == Sample(0) && b2 == -b0; }

    /** The same section in another precision, each coefficient converted on its own (so b2 stays
        exactly -b0 when rounding). */
    template <typename Other>
    BiquadSection<Other> convertedTo() const noexcept
    {
        return {static_cast<Other>(b0), static_cast<Other>(b1), static_cast<Other>(b2),
                static_cast<Other>(a1), static_cast<Other>(a2)};
    }

    bool operator==(const BiquadSection& other) const noexcept
    {
        return b0 == other.b0 && b1 == other.b1 && b2 == other.b2 && a1 == other.a1 && a2 == other.a2;
    }
    bool operator!=(const BiquadSection& other) const noexcept { return !(*this == other); }
};

/** How the count of sections not in band-pass form changes when before is replaced by after: +1,
    -1 or 0. */
template <typename Sample>
int nonBandPassFormChange(const BiquadSection<Sample>& before, const BiquadSection<Sample>& after) noexcept
{
    return static_cast<int>(before.isBandPassForm()) - static_cast<int>(after.isBandPassForm());
}

/** A section in single precision: what the bank runs for most bands. */
using BiquadCoefficients = BiquadSection<float>;

/** The same section in double precision, for the bands whose poles single precision cannot place
    (low centre frequencies at fine resolutions and high sample rates). */
using PreciseBiquadCoefficients = BiquadSection<double>;
