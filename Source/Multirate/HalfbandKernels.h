#pragma once

#include <cstddef>

/** The half-band decimator's inner sums, in double and in single precision, one build per
    instruction set and precision (internal to each, so that
    no code built for one set can be picked by a caller built for another). For every output n:
    centres[n] += sum over k of taps[k] * (between[pairs - 1 - k + n] + between[pairs + k + n]), the
    terms added in order of k, so every build gives the same sums. */
namespace halfband
{
template <typename Sample>
using FilterPairs = void (*)(const Sample* between, size_t pairs, const Sample* taps, Sample* centres,
                             size_t outputs) noexcept;
namespace sse2
{
void filterPairs(const double*, size_t, const double*, double*, size_t) noexcept;
void filterPairs(const float*, size_t, const float*, float*, size_t) noexcept;
} // namespace sse2
namespace avx2
{
void filterPairs(const double*, size_t, const double*, double*, size_t) noexcept;
void filterPairs(const float*, size_t, const float*, float*, size_t) noexcept;
} // namespace avx2
namespace avx512
{
void filterPairs(const double*, size_t, const double*, double*, size_t) noexcept;
void filterPairs(const float*, size_t, const float*, float*, size_t) noexcept;
} // namespace avx512
} // namespace halfband
