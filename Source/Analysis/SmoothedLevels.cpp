/*
 * Averages levels and level changes over recent updates and hands the result to a reader. push()
 * and fill() are the writing side: both put values into the snapshot and then publish them, and
 * read() copies out what was published. The histories work on whole rows, padding included, while
 * the snapshot holds the bands alone.
 */
#include "Analysis/SmoothedLevels.h"

#include <algorithm>
#include <cmath>

SmoothedLevels::SmoothedLevels(size_t numRows, size_t numBandsRead)
    : numBands(numBandsRead), levelHistory(static_cast<int>(numRows)),
      changeHistory(static_cast<int>(numRows)), published(numBandsRead), scratch(numRows, 0.0f)
{
}

void SmoothedLevels::setRmsTime(float milliseconds)
{
    // 25 ms gives 2.5 and so a length of 2; anything under 10 ms gives 0.
    const float updates = milliseconds / updateIntervalMs;
    // Non-finite or negative times mean no smoothing; the cap keeps the int conversion defined.
    const int length = std::isfinite(updates) ? static_cast<int>(std::clamp(updates, 0.0f, 1.0e6f)) : 0;

    rmsTimeMs = milliseconds;
    levelHistory.setLength(length);
    changeHistory.setLength(length);
}

void SmoothedLevels::push(float* levels, float* changes, const filterkernels::FilterKernels* kernels) noexcept
{
    // The averages overwrite the caller's arrays, so the copies below publish smoothed values.
    levelHistory.pushAndAverage(levels, levels, kernels);
    changeHistory.pushAndAverage(changes, changes, kernels);
    std::copy_n(levels, numBands, published.levelsToWrite());
    std::copy_n(changes, numBands, published.changesToWrite());
    // Published only after both copies, so a reader gets levels and changes of the same update.
    published.publish();
}

void SmoothedLevels::fill(const float* levels, const float* changes) noexcept
{
    // The padding rows stay at the zero they always read.
    std::copy_n(levels, numBands, scratch.begin());
    levelHistory.fill(scratch.data());
    std::copy_n(changes, numBands, scratch.begin());
    changeHistory.fill(scratch.data());

    std::copy_n(levels, numBands, published.levelsToWrite());
    std::copy_n(changes, numBands, published.changesToWrite());
    published.publish();
}

void SmoothedLevels::read(std::vector<float>& levels, std::vector<float>& changes) noexcept
{
    // The snapshot gets bare pointers, so the sizes have to be checked here.
    if (levels.size() != numBands || changes.size() != numBands)
        return;
    published.read(levels.data(), changes.data());
}
