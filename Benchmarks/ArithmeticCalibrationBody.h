// One instruction set's calibration loop; see ArithmeticCalibration.h. The including file defines
// CALIBRATION_VECTOR_BYTES, CALIBRATION_CHAINS (independent registers, as many as fit) and CALIBRATION_LEVEL.
// Internal linkage only, no library code.
#include "ArithmeticCalibration.h"

namespace
{
typedef float Vec __attribute__((vector_size(CALIBRATION_VECTOR_BYTES)));
constexpr int lanes = CALIBRATION_VECTOR_BYTES / 4;
constexpr int chains = CALIBRATION_CHAINS;

float run(long iterations) noexcept
{
    Vec value[chains];
#pragma GCC unroll 32
    for (int c = 0; c < chains; ++c)
        value[c] = Vec{} + 0.5f + 0.01f * static_cast<float>(c);
    // A multiply by a number just below one and an add of a tiny one keep the values near their
    // start, normal and finite, however long the loop runs. Each chain is a recurrence the compiler
    // must keep; unrolled, the chains live in registers.
    const Vec scale = Vec{} + 0.999999f;
    const Vec offset = Vec{} + 1.0e-7f;
    for (long i = 0; i < iterations; ++i)
    {
#pragma GCC unroll 32
        for (int c = 0; c < chains; ++c)
            value[c] = value[c] * scale + offset;
    }
    Vec sum = value[0];
    for (int c = 1; c < chains; ++c)
        sum = sum + value[c];
    float total = 0.0f;
    for (int lane = 0; lane < lanes; ++lane)
        total += sum[lane];
    return total;
}
} // namespace

namespace calibration::CALIBRATION_LEVEL
{
const Calibration calibration{run, lanes, chains};
}
