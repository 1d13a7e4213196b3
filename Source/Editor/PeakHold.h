#pragma once

#include <cstddef>
#include <vector>

/** A mark per band at the highest level it has shown: held for holdSeconds after the level was
    reached, then falling at fallDecibelsPerSecond until it meets the band's level again. Levels are
    in dB as the graph draws them; time is in seconds from any origin. */
class PeakHold
{
public:
    static constexpr double holdSeconds = 2.0;
    static constexpr double fallDecibelsPerSecond = 20.0;

    /** Takes up the bands' levels at time now; a different band count starts afresh. */
    void update(const std::vector<float>& decibels, double now);

    /** Where the band's mark is at time now, in dB: never below the band's last level. */
    float markAt(size_t band, double now) const noexcept;

    /** True while some mark is above its band's last level and will still move (it is held or falling). */
    bool isMoving(double now) const noexcept;

    /** Forgets every peak: the marks start again from the next levels. */
    void reset() noexcept;

    size_t size() const noexcept { return peaks.size(); }

private:
    struct Peak
    {
        float decibels;
        double since;
        float lastLevel;
    };
    std::vector<Peak> peaks;
};
