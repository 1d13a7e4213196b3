/*
 * Stores each band's peak, the time it was reached and the latest level; markAt works out the
 * falling mark from these on demand, so nothing needs a timer.
 */
#include "Editor/PeakHold.h"

#include <algorithm>

void PeakHold::update(const std::vector<float>& decibels, double now)
{
    if (decibels.size() != peaks.size())
    {
        peaks.clear();
        for (const float level : decibels)
            peaks.push_back({level, now, level});
        return;
    }
    for (size_t band = 0; band < peaks.size(); ++band)
    {
        auto& peak = peaks[band];
        const float level = decibels[band];
        // Compared with the fallen mark, not the stored peak: a 0 dB peak stands at -20 after 3
        // seconds, so -15 then becomes the new peak. An equal level renews the hold.
        if (level >= markAt(band, now))
        {
            peak.decibels = level;
            peak.since = now;
        }
        peak.lastLevel = level;
    }
}

float PeakHold::markAt(size_t band, double now) const noexcept
{
    const auto& peak = peaks[band];
    const double falling = std::max(0.0, now - peak.since - holdSeconds);
    return std::max(static_cast<float>(peak.decibels - fallDecibelsPerSecond * falling), peak.lastLevel);
}

bool PeakHold::isMoving(double now) const noexcept
{
    for (size_t band = 0; band < peaks.size(); ++band)
        if (markAt(band, now) > peaks[band].lastLevel)
            return true;
    return false;
}

void PeakHold::reset() noexcept
{
    peaks.clear();
}
