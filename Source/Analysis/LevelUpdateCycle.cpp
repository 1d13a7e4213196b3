/*
 * Counts samples until an update falls due, then measures how far the levels moved between begin()
 * and publish() and hands both to the smoothed histories.
 */
#include "Analysis/LevelUpdateCycle.h"

#include <algorithm>

LevelUpdateCycle::LevelUpdateCycle(size_t rows) : previous(rows, 0.0f), changes(rows, 0.0f)
{
}

bool LevelUpdateCycle::isDue(double sampleRate) const noexcept
{
    // The count passes through float as it always has, so updates fall on the same samples.
    const double gathered = static_cast<double>(static_cast<float>(samplesGathered)) / sampleRate;
    return gathered >= static_cast<double>(SmoothedLevels::updateIntervalMs / 1000.0f);
}

void LevelUpdateCycle::begin(const float* levels) noexcept
{
    std::copy_n(levels, previous.size(), previous.begin());
}

void LevelUpdateCycle::publish(float* levels, SmoothedLevels& smoothed,
                               const filterkernels::FilterKernels* kernels) noexcept
{
    // The changes are taken before the push, which overwrites levels with averages.
    for (size_t row = 0; row < changes.size(); ++row)
        changes[row] = levels[row] - previous[row];
    samplesGathered = 0;
    smoothed.push(levels, changes.data(), kernels);
    // Comes last: a thread that reads the new count with acquire also sees the writes made before
    // it.
    numUpdates.fetch_add(1, std::memory_order_release);
}

// The remembered levels are not taken over, as begin() sets them before the next publish().
void LevelUpdateCycle::continueFrom(const LevelUpdateCycle& other) noexcept
{
    samplesGathered = other.samplesGathered;
    numUpdates.store(other.getNumUpdates(), std::memory_order_release);
}
