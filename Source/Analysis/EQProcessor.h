#pragma once

#include "Analysis/BandLayout.h"

#include <cstddef>
#include <vector>

/** The analysis controller as the editor sees it: levels, layout and the two settings. */
class EQProcessor
{
public:
    virtual ~EQProcessor() = default;

    /** Sets the RMS smoothing time of the current filter bank, in milliseconds. */
    virtual void setRmsTime(float milliseconds) = 0;

    /** Copies the current levels and level changes into two vectors that hold one float per band of
        the current layout; otherwise leaves them untouched. */
    virtual void getLevels(std::vector<float>& levels, std::vector<float>& levelChanges) = 0;

    /** Rebuilds layout and filter bank for resolution 0 to 7; other values are ignored. */
    virtual void setResolution(int resolution) = 0;

    virtual int getResolution() = 0;

    /** Band count of the current layout; 0 before the first prepare. */
    virtual size_t getNumBands() = 0;

    /** A copy of the current layout. */
    virtual BandLayout getBandLayout() = 0;
};
