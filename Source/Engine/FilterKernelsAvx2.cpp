// The filter-bank kernels for AVX2: 256-bit registers. Built with this instruction set's flags (see
// CMakeLists.txt); run only on processors that support it.
#define TOLVANE_VECTOR_BYTES 32
#define TOLVANE_CHUNKS_MONO 3
#define TOLVANE_CHUNKS_STEREO 2
#define TOLVANE_CHUNKS_DOUBLE 3
#define TOLVANE_SIMD_LEVEL avx2
#include "Engine/FilterKernelBody.h"
