#pragma once

/** Measures how many single-precision multiplies and adds (separate, never fused) the core retires
    per nanosecond on one instruction set: many independent chains of multiply-then-add on full
    registers, so only throughput limits them. Built once per instruction set, like the kernels. */
namespace calibration
{
/** Runs iterations rounds of the chains and returns a value that depends on every one of them,
    so the compiler cannot drop any. Each round is 2 * chains * lanes floating-point operations. */
struct Calibration
{
    float (*run)(long iterations) noexcept;
    int lanes;
    int chains;
};

namespace sse2
{
extern const Calibration calibration;
}
namespace avx2
{
extern const Calibration calibration;
}
namespace avx512
{
extern const Calibration calibration;
}
} // namespace calibration
