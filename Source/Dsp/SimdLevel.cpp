/*
 * Asks the processor at run time which vector code it can execute and picks the highest level,
 * trying AVX-512 first and ending at SSE2 without a check. The portable level is never picked
 * here; a caller has to name it.
 */
#include "Dsp/SimdLevel.h"

bool isSimdLevelSupported(SimdLevel level) noexcept
{
    // The processor's description may not have been read yet when a static object asks.
    __builtin_cpu_init();
    switch (level)
    {
    case SimdLevel::portable:
    case SimdLevel::sse2:
        return true; // part of every x86-64 processor
    case SimdLevel::avx2:
        // FMA is a feature of its own: a processor with AVX2 but no FMA does not qualify.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case SimdLevel::avx512:
        return __builtin_cpu_supports("avx512f") != 0;
    }
    return false;
}

SimdLevel bestSimdLevel() noexcept
{
    if (isSimdLevelSupported(SimdLevel::avx512))
        return SimdLevel::avx512;
    if (isSimdLevelSupported(SimdLevel::avx2))
        return SimdLevel::avx2;
    return SimdLevel::sse2;
}

const char* simdLevelName(SimdLevel level) noexcept
{
    switch (level)
    {
    case SimdLevel::portable:
        return "portable";
    case SimdLevel::sse2:
        return "sse2";
    case SimdLevel::avx2:
        return "avx2";
    case SimdLevel::avx512:
        return "avx512";
    }
    return "";
}
