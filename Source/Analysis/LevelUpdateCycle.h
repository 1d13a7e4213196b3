#pragma once

#include "Analysis/FilterKernels.h"
#include "Analysis/SmoothedLevels.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

/** How a filter bank turns what it gathered into level updates, one rule for every bank: an update
    falls due once the samples gathered span SmoothedLevels::updateIntervalMs; a band whose level is
    not below overflowLevel (or is NaN) reads 0 for that update and the bank restarts its filter;
    each update's levels and their changes since the last go into the bank's smoothed histories.
    The levels stay in the bank (its kernels write them). Nothing here allocates after construction
    or waits; the update count may be read from any thread. */
class LevelUpdateCycle
{
public:
    /** 300 dB above full scale: single-precision energies overflow near here, so no band can read
        more; a level at or above it counts as overflowed. */
    static constexpr float overflowLevel = 1.0e15f;

    /** For levels of rows floats (bands and padding). Allocates. */
    explicit LevelUpdateCycle(size_t rows);

    void gather(uint64_t samples) noexcept { samplesGathered += samples; }
    uint64_t getSamplesGathered() const noexcept { return samplesGathered; }
    /** True once the samples gathered span an update interval at this rate. */
    bool isDue(double sampleRate) const noexcept;

    /** Remembers the levels the update's changes are measured from; call before the bank writes the
        update's levels. */
    void begin(const float* levels) noexcept;

    /** Sets every band of levels[0, count) that overflowed to 0 and calls restartBand(band) for it. */
    template <typename RestartBand>
    static void restartOverflowed(float* levels, size_t count, RestartBand&& restartBand) noexcept
    {
        for (size_t band = 0; band < count; ++band)
            if (!(levels[band] < overflowLevel))
            {
                levels[band] = 0.0f;
                restartBand(band);
            }
    }

    /** Ends the update: the changes since begin() and the levels go into the histories (which
        replace the levels with their averages), the gathered samples return to zero and the update
        is counted. */
    void publish(float* levels, SmoothedLevels& smoothed,
                 const filterkernels::FilterKernels* kernels) noexcept;

    uint64_t getNumUpdates() const noexcept { return numUpdates.load(std::memory_order_acquire); }

    /** Takes another cycle's gathered samples and update count, for a bank that continues another. */
    void continueFrom(const LevelUpdateCycle& other) noexcept;

private:
    std::vector<float> previous, changes;
    uint64_t samplesGathered = 0;
    std::atomic<uint64_t> numUpdates{0};
};
