#pragma once

#include "Analysis/WideIIRFilter.h"

#include <cstddef>
#include <memory>

/** The display's bank: one band-pass section per band, its coefficients loaded from the layout
    (in single precision, or double where a band needs it), which the controller builds with
    createFilterBank and loadBandCoefficients. */
class DisplayFilterBank : public WideIIRFilter
{
public:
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

    /** How many bands the bank runs in double precision (fixed when it is built: the layout's bands
        that need precision, see PreciseBands). */
    virtual size_t getNumPreciseBands() const noexcept = 0;
};

/** A new, inactive bank sized for layout.resolution, running on the fastest instruction set of this
    processor (or the given one, which must be supported); empty for a resolution outside 0 to 7. */
std::unique_ptr<DisplayFilterBank> createFilterBank(const BandLayout& layout);
std::unique_ptr<DisplayFilterBank> createFilterBank(const BandLayout& layout, SimdLevel simdLevel);

/** Loads every band of the layout into the bank, as designed: in double precision where the bank
    runs the band in double precision, rounded to the layout's single-precision coefficients
    elsewhere. */
void loadBandCoefficients(DisplayFilterBank& bank, const BandLayout& layout) noexcept;
