#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** Each band's energy average over the level updates taken since the last reset: the root of the
    mean of the squared levels, so a tone present half the time reads 3.01 dB below its level. */
class AverageSpectrum
{
public:
    /** Takes up one update of the bands' levels; a different band count starts afresh. */
    void add(const std::vector<float>& levels);

    /** Forgets every update taken. */
    void reset() noexcept;

    /** The bands' average levels (linear, as the levels given); empty before the first update. */
    std::vector<float> levels() const;

    uint64_t numUpdates() const noexcept { return updates; }

private:
    std::vector<double> sumsOfSquares;
    uint64_t updates = 0;
};
