#pragma once

// The body of the time weighting, included once by each instruction set's file: internal linkage,
// so no instance built with one set's flags can be picked by a caller built with another.
#include "Measurement/TimeWeightingKernels.h"
#include "Multirate/NativeVectors.h"

namespace
{
constexpr size_t lanes = BandPassGroup::lanes;
/** A block's lanes in native vectors: one on AVX-512, two on AVX2, four on SSE2. */
constexpr size_t parts = lanes / nativeWidth;

/** Blocks blocks at once, one native vector of their lanes (part) after another, the values in
    registers: each block's recursion waits only for itself, so the processor overlaps them. */
template <size_t Blocks, bool FollowLowest>
void followSome(FollowedColumns* blocks, size_t from, size_t to) noexcept
{
    for (size_t part = 0; part < parts; ++part)
    {
        const size_t first = part * nativeWidth;
        NativeDoubles step[Blocks], sum[Blocks], average[Blocks], highest[Blocks], lowest[Blocks],
            intervalHighest[Blocks];
        for (size_t b = 0; b < Blocks; ++b)
        {
            loadNative(step[b], &blocks[b].step[0] + first);
            loadNative(sum[b], &blocks[b].sum[0] + first);
            loadNative(average[b], &blocks[b].average[0] + first);
            loadNative(highest[b], &blocks[b].highest[0] + first);
            loadNative(lowest[b], &blocks[b].lowest[0] + first);
            loadNative(intervalHighest[b], &blocks[b].intervalHighest[0] + first);
        }
        for (size_t n = from; n < to; ++n)
            for (size_t b = 0; b < Blocks; ++b)
            {
                NativeDoubles square;
                if (blocks[b].stride == 1)
                    square = blocks[b].squares[n] - NativeDoubles{};
                else
                    loadNative(square, blocks[b].squares + n * lanes + first);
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
            storeNative(&blocks[b].sum[0] + first, sum[b]);
            storeNative(&blocks[b].average[0] + first, average[b]);
            storeNative(&blocks[b].highest[0] + first, highest[b]);
            storeNative(&blocks[b].lowest[0] + first, lowest[b]);
            storeNative(&blocks[b].intervalHighest[0] + first, intervalHighest[b]);
        }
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
