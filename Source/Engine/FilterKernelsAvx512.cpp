// The filter-bank kernels for AVX512: 512-bit registers. Built with this instruction set's flags (see
// CMakeLists.txt); run only on processors that support it.
#define TOLVANE_VECTOR_BYTES 64
#define TOLVANE_CHUNKS_MONO 4
#define TOLVANE_CHUNKS_STEREO 4
#define TOLVANE_CHUNKS_DOUBLE 6
#define TOLVANE_SIMD_LEVEL avx512
#include "Engine/FilterKernelBody.h"
