#pragma once

// The body of the time weighting, included once by each instruction set's file: internal linkage,
// so no instance built with one set's flags can be picked by a caller built with another.
#include "Measurement/TimeWeightingKernels.h"

namespace
{
using Lanes = FollowedColumns::Lanes;
constexpr size_t lanes = BandPassGroup::lanes;

/** Blocks blocks at once, their values in registers: each block's recursion waits only for
    itself, so the processor overlaps them. */
template <size_t Blocks, bool FollowLowest>
void followSome(FollowedColumns* blocks, size_t from, size_t to) noexcept
{
    Lanes step[Blocks], sum[Blocks], average[Blocks], highest[Blocks], lowest[Blocks],
        intervalHighest[Blocks];
    for (size_t b = 0; b < Blocks; ++b)
    {
        step[b] = blocks[b].step;
        sum[b] = blocks[b].sum;
        average[b] = blocks[b].average;
        highest[b] = blocks[b].highest;
        lowest[b] = blocks[b].lowest;
        intervalHighest[b] = blocks[b].intervalHighest;
    }
    for (size_t n = from; n < to; ++n)
        for (size_t b = 0; b < Blocks; ++b)
        {
            Lanes square;
            if (blocks[b].stride == 1)
                square = blocks[b].squares[n] - Lanes{};
            else
                __builtin_memcpy(&square, blocks[b].squares + n * lanes, sizeof(square));
            sum[b] += square;
            average[b] += (square - average[b]) * step[b];
            // As std::max and std::min pick: the first unless the second is larger (smaller).
            highest[b] = highest[b] < average[b] ? average[b] : highest[b];
            intervalHighest[b] = intervalHighest[b] < average[b] ? average[b] : intervalHighest[b];
            if (FollowLowest)
                lowest[b] = average[b] < lowest[b] ? average[b] : lowest[b];
        }
    for (size_t b = 0; b < Blocks; ++b)
    {
        blocks[b].sum = sum[b];
        blocks[b].average = average[b];
        blocks[b].highest = highest[b];
        blocks[b].lowest = lowest[b];
        blocks[b].intervalHighest = intervalHighest[b];
    }
}

template <bool FollowLowest>
void followAll(FollowedColumns* blocks, size_t numBlocks, size_t from, size_t to) noexcept
{
    // Four blocks at a time keep every value in registers on the widest sets.
    size_t b = 0;
    for (; b + 4 <= numBlocks; b += 4)
        followSome<4, FollowLowest>(blocks + b, from, to);
    switch (numBlocks - b)
    {
    case 3:
        followSome<3, FollowLowest>(blocks + b, from, to);
        break;
    case 2:
        followSome<2, FollowLowest>(blocks + b, from, to);
        break;
    case 1:
        followSome<1, FollowLowest>(blocks + b, from, to);
        break;
    default:
        break;
    }
}

void followBody(FollowedColumns* blocks, size_t numBlocks, size_t from, size_t to, bool followLowest) noexcept
{
    if (followLowest)
        followAll<true>(blocks, numBlocks, from, to);
    else
        followAll<false>(blocks, numBlocks, from, to);
}
} // namespace
