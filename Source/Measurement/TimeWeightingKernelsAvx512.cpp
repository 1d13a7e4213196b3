/*
 * Passes its arguments unchanged to followBody, which turns followLowest into a compile-time
 * choice.
 */
#include "Measurement/TimeWeightingKernelBody.h"

void timeweighting::avx512::follow(FollowedColumns* blocks, size_t numBlocks, size_t from, size_t to,
                                   bool followLowest) noexcept
{
    followBody(blocks, numBlocks, from, to, followLowest);
}
