/*
 * Saves the thread's floating-point control register on construction, sets the flush bits on top
 * of it and writes the saved value back on destruction, so nested scopes unwind in reverse order.
 * On processors other than x86 and AArch64 the mode is left alone.
 */
#include "Dsp/ScopedFlushDenormals.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>

namespace
{
constexpr unsigned int flushToZero = 0x8000;
constexpr unsigned int denormalsAreZero = 0x0040;
} // namespace

ScopedFlushDenormals::ScopedFlushDenormals() noexcept : savedMode(_mm_getcsr())
{
    _mm_setcsr(static_cast<unsigned int>(savedMode) | flushToZero | denormalsAreZero);
}

ScopedFlushDenormals::~ScopedFlushDenormals() noexcept
{
    // Restores the whole register, so rounding changes made and exception flags raised within the
    // scope are dropped too.
    _mm_setcsr(static_cast<unsigned int>(savedMode));
}

#elif defined(__aarch64__)

namespace
{
constexpr unsigned long long flushToZero = 1ull << 24;

unsigned long long readFpcr() noexcept
{
    unsigned long long value;
    asm volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}

void writeFpcr(unsigned long long value) noexcept
{
    asm volatile("msr fpcr, %0" : : "r"(value));
}
} // namespace

ScopedFlushDenormals::ScopedFlushDenormals() noexcept : savedMode(readFpcr())
{
    writeFpcr(savedMode | flushToZero);
}

ScopedFlushDenormals::~ScopedFlushDenormals() noexcept
{
    writeFpcr(savedMode);
}

#else

ScopedFlushDenormals::ScopedFlushDenormals() noexcept = default;
ScopedFlushDenormals::~ScopedFlushDenormals() noexcept = default;

#endif
