#pragma once

/** The instruction sets the analysis and the measurement run their vector code on. */
enum class SimdLevel
{
    /** The portable Eigen packet loop: runs any coefficients and any channel count. */
    portable,
    sse2,
    avx2,
    avx512
};

/** True when this processor (and its operating system) can run the level. Safe at any time, also
    while static objects are being made. */
bool isSimdLevelSupported(SimdLevel level) noexcept;

/** The fastest level this processor supports. */
SimdLevel bestSimdLevel() noexcept;

/** Of the entries built once per instruction set, the one for the level; the portable level takes
    SSE2's (every x86-64 processor has it). */
template <typename Entry>
constexpr Entry entryFor(SimdLevel level, Entry sse2, Entry avx2, Entry avx512) noexcept
{
    return level == SimdLevel::avx512 ? avx512 : level == SimdLevel::avx2 ? avx2 : sse2;
}

/** "portable", "sse2", "avx2" or "avx512". */
const char* simdLevelName(SimdLevel level) noexcept;
