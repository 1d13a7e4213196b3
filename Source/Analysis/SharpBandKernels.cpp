#include "Analysis/SharpBandKernels.h"

sharpbands::Accumulate sharpbands::accumulateFor(tolvane::SimdLevel level) noexcept
{
    switch (level)
    {
    case tolvane::SimdLevel::avx512:
        return &avx512::accumulate;
    case tolvane::SimdLevel::avx2:
        return &avx2::accumulate;
    case tolvane::SimdLevel::sse2:
    case tolvane::SimdLevel::portable:
        break;
    }
    return &sse2::accumulate;
}
