#pragma once

#include "Engine/BandLayout.h"
#include "Engine/FilterKernels.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

/** A bank of band-pass filters that analyses audio blocks into per-band RMS levels.

    A band whose energy or state turns non-finite (NaN, infinite or overflowing input) reads 0 for
    that update and restarts from silence, so one bad sample never silences the analysis for good.

    A bank has a fixed number of bands N and keeps its own copy of the layout it was created from.
    Every operation except setBandQ() and getBandLayout() runs under the bank's own spin lock, so the
    bank may be called from several threads; its owner keeps callers out while it deletes it. */
class WideIIRFilter
{
public:
    virtual ~WideIIRFilter() = default;

    /** Stops analysing until coefficients are set again; levels stay frozen. */
    virtual void deactivate() noexcept = 0;

    /** Loads one band's filter; the first call makes the bank active. Bands at or above N are
        ignored. A band the bank runs in double precision runs these values widened. */
    virtual void setBandCoefficients(size_t band, const BiquadCoefficients& values) noexcept = 0;

    /** Loads one band's filter in double precision; the first call makes the bank active. A band
        the bank runs in single precision runs these values rounded. Bands at or above N are
        ignored. */
    virtual void setPreciseBandCoefficients(size_t band,
                                            const PreciseBiquadCoefficients& values) noexcept = 0;

    /** Stores a per-band quality value that takes no part in the analysis. */
    virtual void setBandQ(size_t band, float q) noexcept = 0;

    /** Copies the smoothed RMS levels and level changes (linear, on the scale of the samples) into
        two vectors that both hold exactly as many floats as the layout has bands; vectors of any
        other size are left untouched. */
    virtual void getLevels(std::vector<float>& levels, std::vector<float>& levelChanges) noexcept = 0;

    /** Sets the time over which levels are smoothed: the mean of the last trunc(ms / 10) updates.
        Allocates the new level histories before it takes the lock, so process() never waits for
        an allocation. */
    virtual void setRmsTime(float milliseconds) = 0;

    /** How many level updates the bank has made since it was created. */
    virtual uint64_t getNumLevelUpdates() noexcept = 0;

    /** The smoothing time last set, in milliseconds (10 before the first setRmsTime). */
    virtual float getRmsTime() noexcept = 0;

    /** Clears the filters' internal states. */
    virtual void reset() noexcept = 0;

    /** Analyses one block. The samples are only read. Allocates only when the channel count grows
        beyond the two channels a bank has room for from the start. */
    virtual void process(const float* const* channels, int numSamples, int numChannels) noexcept = 0;

    /** The layout the bank was created from. */
    virtual const BandLayout* getBandLayout() const noexcept = 0;

    /** The instruction set the bank's kernels were chosen for when it was built. */
    virtual tolvane::SimdLevel getSimdLevel() const noexcept = 0;

    /** How many bands the bank runs in double precision (fixed when it is built: the layout's bands
        that need precision, see PreciseBands). */
    virtual size_t getNumPreciseBands() const noexcept = 0;
};

/** A new, inactive bank sized for layout.resolution, running on the fastest instruction set of this
    processor (or the given one, which must be supported); empty for a resolution outside 0 to 7. */
std::unique_ptr<WideIIRFilter> createFilterBank(const BandLayout& layout);
std::unique_ptr<WideIIRFilter> createFilterBank(const BandLayout& layout, tolvane::SimdLevel simdLevel);

/** Loads every band of the layout into the bank, as designed: in double precision where the bank
    runs the band in double precision, rounded to the layout's single-precision coefficients
    elsewhere. */
void loadBandCoefficients(WideIIRFilter& bank, const BandLayout& layout) noexcept;
