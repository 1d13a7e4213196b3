#pragma once

namespace tolvane
{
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

/** "portable", "sse2", "avx2" or "avx512". */
const char* simdLevelName(SimdLevel level) noexcept;
} // namespace tolvane
