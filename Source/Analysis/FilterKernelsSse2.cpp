// The filter-bank kernel for SSE2: 128-bit registers, part of every x86-64 processor.
#include "Analysis/FilterKernelBody.h"

namespace
{
struct Sse2
{
    static constexpr auto level = SimdLevel::sse2;
    typedef float FloatVec __attribute__((vector_size(16)));
    typedef double DoubleVec __attribute__((vector_size(16)));
    static constexpr int chunksMono = 4;
    static constexpr int chunksStereo = 2;
    static constexpr int chunksDouble = 4;
};

template struct KernelBody<Sse2>;
} // namespace

namespace filterkernels::sse2
{
const FilterKernels kernels = kernelTable<Sse2>();
} // namespace filterkernels::sse2
