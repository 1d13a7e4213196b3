/*
 * Runs the shared body eight lanes wide, so each group of sixteen takes two passes over the
 * signal.
 */
#include "Analysis/SharpBandKernelBody.h"

void sharpbands::avx2::accumulate(SharpBandGroup* groups, size_t numGroups, const float* signal,
                                  size_t count) noexcept
{
    accumulateBody<8>(groups, numGroups, signal, count);
}
