#pragma once

#include "Measurement/BandPassGroup.h"

#include <cstddef>

/** Eight columns of the meter with the same sample times, followed side by side: each lane one
    column's sum of squares, exponential (time-weighted) mean square and that exponential's
    extremes. */
struct FollowedColumns
{
    using Lanes = BandPassLanes;
    /** The exponential's step per sample (1 - e^(-T/tau) for a sample period T). */
    Lanes step;
    Lanes sum, average, highest, lowest, intervalHighest;
    /** The squares of the call's first sample: eight per sample, one per lane (stride 8), or one
        per sample for every lane (stride 1). */
    const double* squares = nullptr;
    size_t stride = BandPassGroup::lanes;
};

/** The time weighting's body, one build per instruction set (internal to each, so that no code
    built for one set can be picked by a caller built for another). For samples from..to of every
    block, in order: sum += square; average += (square - average) * step; highest and
    intervalHighest follow the largest average, lowest (when asked) the smallest. The same
    operations in the same order as one column at a time, so every build gives the same values. */
namespace timeweighting
{
using Follow = void (*)(FollowedColumns* blocks, size_t numBlocks, size_t from, size_t to,
                        bool followLowest) noexcept;
namespace sse2
{
void follow(FollowedColumns*, size_t, size_t, size_t, bool) noexcept;
}
namespace avx2
{
void follow(FollowedColumns*, size_t, size_t, size_t, bool) noexcept;
}
namespace avx512
{
void follow(FollowedColumns*, size_t, size_t, size_t, bool) noexcept;
}
} // namespace timeweighting
