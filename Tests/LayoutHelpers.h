#pragma once

#include "Analysis/BandLayout.h"

#include <cmath>
#include <cstddef>

namespace layouthelpers
{
/** The band whose centre lies nearest the frequency (on a logarithmic scale). */
inline size_t bandNearest(const BandLayout& layout, double frequency)
{
    size_t nearest = 0;
    for (size_t band = 0; band < layout.bands.size(); ++band)
        if (std::abs(std::log(layout.bands[band].centreFrequency / frequency)) <
            std::abs(std::log(layout.bands[nearest].centreFrequency / frequency)))
            nearest = band;
    return nearest;
}
} // namespace layouthelpers
