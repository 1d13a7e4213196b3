/*
 * Runs the shared body sixteen lanes wide, so one pass over the signal covers a whole group.
 */
#include "Analysis/SharpBandKernelBody.h"

void sharpbands::avx512::accumulate(SharpBandGroup* groups, size_t numGroups, const float* signal,
                                    size_t count) noexcept
{
    accumulateBody<16>(groups, numGroups, signal, count);
}
