#include "Analysis/FilterKernels.h"

namespace filterkernels
{
const FilterKernels* filterKernels(SimdLevel level) noexcept
{
    // The portable level runs no kernels.
    if (!isSimdLevelSupported(level) || level == SimdLevel::portable)
        return nullptr;
    return entryFor(level, &sse2::kernels, &avx2::kernels, &avx512::kernels);
}
} // namespace filterkernels
