// The filter-bank kernel for AVX-512: 512-bit registers. Built with this instruction set's flags (see
// CMakeLists.txt); run only on processors that support it.
#include "Analysis/FilterKernelBody.h"

namespace
{
struct Avx512
{
    static constexpr auto level = SimdLevel::avx512;
    typedef float FloatVec __attribute__((vector_size(64)));
    typedef double DoubleVec __attribute__((vector_size(64)));
    static constexpr int chunksMono = 4;
    static constexpr int chunksStereo = 4;
    static constexpr int chunksDouble = 6;
};

template struct KernelBody<Avx512>;
} // namespace

namespace filterkernels::avx512
{
const FilterKernels kernels = kernelTable<Avx512>();
} // namespace filterkernels::avx512
