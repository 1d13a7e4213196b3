// The filter-bank kernels for SSE2: 128-bit registers. Built with this instruction set's flags (see
// CMakeLists.txt); run only on processors that support it.
#define TOLVANE_VECTOR_BYTES 16
#define TOLVANE_CHUNKS_MONO 4
#define TOLVANE_CHUNKS_STEREO 2
#define TOLVANE_CHUNKS_DOUBLE 4
#define TOLVANE_SIMD_LEVEL sse2
#include "Engine/FilterKernelBody.h"
