/*
 * Runs the shared body four lanes wide, so each group of sixteen takes four passes over the
 * signal.
 */
#include "Analysis/SharpBandKernelBody.h"

void sharpbands::sse2::accumulate(SharpBandGroup* groups, size_t numGroups, const float* signal,
                                  size_t count) noexcept
{
    accumulateBody<4>(groups, numGroups, signal, count);
}
