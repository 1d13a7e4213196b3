/*
 * Picks the build of the filter body that matches an instruction set level.
 */
#include "Analysis/SharpBandKernels.h"

sharpbands::Accumulate sharpbands::accumulateFor(SimdLevel level) noexcept
{
    return entryFor(level, &sse2::accumulate, &avx2::accumulate, &avx512::accumulate);
}
