#include "Analysis/FilterKernels.h"

namespace tolvane
{
const FilterKernels* filterKernels(SimdLevel level) noexcept
{
    if (!isSimdLevelSupported(level))
        return nullptr;
    switch (level)
    {
    case SimdLevel::sse2:
        return &sse2::kernels;
    case SimdLevel::avx2:
        return &avx2::kernels;
    case SimdLevel::avx512:
        return &avx512::kernels;
    case SimdLevel::portable:
        break;
    }
    return nullptr;
}
} // namespace tolvane
