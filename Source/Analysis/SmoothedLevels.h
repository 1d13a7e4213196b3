#pragma once

#include "Analysis/FilterKernels.h"
#include "Analysis/LevelHistory.h"
#include "Analysis/LevelSnapshot.h"

#include <cstddef>
#include <vector>

/** What a filter bank shows of its level updates: each band's level and level change averaged
    over the last updates (the RMS time, one update every updateIntervalMs), handed to readers on
    other threads through a triple buffer. Rows beyond the bands are the bank's padding. */
class SmoothedLevels
{
public:
    /** The interval between a bank's level updates. */
    static constexpr float updateIntervalMs = 10.0f;

    /** Histories of numRows floats (at least numBands) with no column; readers get numBands.
        Allocates. */
    SmoothedLevels(size_t numRows, size_t numBands);

    /** Averages over the last trunc(ms / 10) updates, keeping the stored ones that fit;
        non-finite or negative times mean no smoothing. Allocates. */
    void setRmsTime(float milliseconds);
    /** The time last set (10 before the first setRmsTime). */
    float getRmsTime() const noexcept { return rmsTimeMs; }
    /** Columns of the histories: the number of updates a level averages. */
    int64_t getHistoryLength() const noexcept { return levelHistory.getLength(); }

    /** Takes one update's levels and changes (numRows each), replaces them with their averages
        over the histories and publishes those of the bands. */
    void push(float* levels, float* changes, const filterkernels::FilterKernels* kernels) noexcept;

    /** Fills every stored update with the given levels and changes (numBands each; the padding
        reads zero) and publishes them, so a new bank starts where another left off. */
    void fill(const float* levels, const float* changes) noexcept;

    /** Copies the newest published update into two vectors of numBands floats; vectors of any
        other size are left untouched. Readers must not overlap each other. */
    void read(std::vector<float>& levels, std::vector<float>& changes) noexcept;

private:
    const size_t numBands;
    LevelHistory levelHistory;
    LevelHistory changeHistory;
    LevelSnapshot published;
    /** numRows floats for fill. */
    std::vector<float> scratch;
    float rmsTimeMs = 10.0f;
};
