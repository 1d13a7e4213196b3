/*
 * Runs the shared kernel body in single precision behind the SSE2 entry point.
 */
#include "Multirate/HalfbandKernelBody.h"

void halfband::sse2::filterPairs(const float* between, size_t pairs, const float* taps, float* centres,
                                 size_t outputs) noexcept
{
    filterPairsBody(between, pairs, taps, centres, outputs);
}
