// The filter-bank kernel for AVX2: 256-bit registers. Built with this instruction set's flags (see
// CMakeLists.txt); run only on processors that support it.
#include "Analysis/FilterKernelBody.h"

namespace
{
struct Avx2
{
    static constexpr auto level = SimdLevel::avx2;
    typedef float FloatVec __attribute__((vector_size(32)));
    typedef double DoubleVec __attribute__((vector_size(32)));
    static constexpr int chunksMono = 3;
    static constexpr int chunksStereo = 2;
    static constexpr int chunksDouble = 3;
};

template struct KernelBody<Avx2>;
} // namespace

namespace filterkernels::avx2
{
const FilterKernels kernels = kernelTable<Avx2>();
} // namespace filterkernels::avx2
