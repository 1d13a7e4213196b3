#pragma once

// For the bodies built once per instruction set only: the widest vectors the build's own flags
// allow. GCC splits a wider vector into these, but not well: comparisons become scalar and
// values wander through general registers. Internal linkage, like the bodies.
#include <cstddef>

namespace
{
#if defined(__AVX512F__)
constexpr size_t nativeBytes = 64;
#elif defined(__AVX__)
constexpr size_t nativeBytes = 32;
#else
constexpr size_t nativeBytes = 16;
#endif
typedef double NativeDoubles __attribute__((vector_size(nativeBytes)));
typedef float NativeFloats __attribute__((vector_size(nativeBytes)));
/** Doubles a native vector holds. */
constexpr size_t nativeWidth = nativeBytes / sizeof(double);

// Copies, not returns: a vector returned by value would take another calling convention in each
// build.
inline void loadNative(NativeDoubles& value, const double* from) noexcept
{
    __builtin_memcpy(&value, from, sizeof(value));
}

inline void storeNative(double* to, const NativeDoubles& value) noexcept
{
    __builtin_memcpy(to, &value, sizeof(value));
}
} // namespace
