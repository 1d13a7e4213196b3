#include "Analysis/SharpBandKernels.h"

sharpbands::Accumulate sharpbands::accumulateFor(tolvane::SimdLevel level) noexcept
{
    return tolvane::entryFor(level, &sse2::accumulate, &avx2::accumulate, &avx512::accumulate);
}
