#pragma once

#include "Analysis/BandLayout.h"
#include "Analysis/FilterKernels.h"

#include <cstddef>
#include <vector>

/** The bands of a filter bank that run in double precision: double coefficients, double states and
    a double energy accumulator, kept compactly so the kernels run them as one array.

    These bands filter the channel mean, formed in double precision, rather than every channel: by
    linearity that is the same signal as the mean of the filtered channels, and it costs one filter
    per band whatever the channel count. So when the channel count changes they restart from
    silence (no channel's own state is kept to carry over).

    The set is fixed when the bank is built: the lowest bands up to the highest low band of the
    layout that needs precision, and the highest bands from the lowest high band that needs it
    (poles near z = -1 at low sample rates). Keeping the set contiguous at both ends leaves the
    single-precision bands one contiguous range for their own kernel. */
class PreciseBands
{
public:
    explicit PreciseBands(const BandLayout& layout);

    /** Number of bands in the set. */
    size_t size() const noexcept { return numEntries; }

    /** The band of the layout that entry i of the set measures. */
    size_t bandIndex(size_t entry) const noexcept
    {
        return entry < firstSingle ? entry : endSingle + (entry - firstSingle);
    }

    /** Bands [singleBegin, singleEnd) of the layout are outside the set; every band below
        singleBegin and from singleEnd up is in it. */
    size_t singleBegin() const noexcept { return firstSingle; }
    size_t singleEnd() const noexcept { return endSingle; }

    /** The entry that measures the band, or -1 when the band runs in single precision. */
    long entryOf(size_t band) const noexcept;

    /** Loads one entry's filter. */
    void setCoefficients(size_t entry, const PreciseBiquadCoefficients& values) noexcept;

    /** True while every entry is in band-pass form (b1 = 0, b2 = -b0), the form the kernels run. */
    bool isBandPassForm() const noexcept { return nonBandPassEntries == 0; }

    /** Takes the channel count of the blocks to come; a change restarts every band from silence. */
    void setNumChannels(int numChannels) noexcept;

    /** True when the kernels can run the set: constant-Q coefficients and one or two channels. */
    bool runsOnKernels() const noexcept { return isBandPassForm() && (numChannels == 1 || numChannels == 2); }

    /** The set as the kernels take it (an empty set has a count of 0). */
    filterkernels::BandArrays<double> kernelArrays() noexcept;

    /** Runs the set over one block of the channel count set last, without the kernels but with the
        same arithmetic, and adds the energy of the filtered channel mean. */
    void processWithoutKernels(const float* const* channels, int numSamples, double channelWeight) noexcept;

    /** Writes each entry's RMS over numSamples into levels (indexed by band) and clears the energy;
        on the given kernels' instruction set when there are kernels, with the same result. */
    void takeLevels(float* levels, double numSamples,
                    const filterkernels::FilterKernels* kernels = nullptr) noexcept;

    /** Zeroes one entry's states and its energy. */
    void resetEntry(size_t entry) noexcept;

    /** Takes the states, the gathered energy and the channel count of a set of the same size;
        ignores a set of another size. Allocates nothing. */
    void continueFrom(const PreciseBands& previous) noexcept;

    /** Zeroes every state. */
    void resetStates() noexcept;

    /** Zeroes the states too small for a single-precision number (below its smallest normal), as
        flush-to-zero does for the single-precision bands, so a band that has rung down reads
        exactly 0. Off the hot path: once per level update. */
    void flushTinyStates() noexcept;

private:
    PreciseBiquadCoefficients coefficientsOf(size_t entry) const noexcept
    {
        return {b0[entry], b1[entry], b2[entry], a1[entry], a2[entry]};
    }
    void processPlain(const float* const* channels, int numSamples, double channelWeight) noexcept;

    /** The lowest bands up to firstSingle, then the highest from endSingle. */
    size_t numEntries = 0;
    size_t firstSingle = 0;
    size_t endSingle = 0;
    size_t padded = 0;
    std::vector<double> b0, b1, b2, a1, a2, energy;
    /** The negated states -z1 and -z2 of every entry. */
    std::vector<double> nz1, nz2;
    /** The state arrays' addresses, as the kernels take them. */
    double* nz1Data = nullptr;
    double* nz2Data = nullptr;
    int numChannels = 0;
    size_t nonBandPassEntries = 0;
};
