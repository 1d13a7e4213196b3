#pragma once

// The body of halfband::filterPairs, included once by each instruction set's file: internal
// linkage, so no instance built with one set's flags can be picked by a caller built with another.
#include "Multirate/HalfbandKernels.h"
#include "Multirate/NativeVectors.h"

namespace
{
/** A native vector of outputs. */
template <typename Sample>
struct OutputsOf;
template <>
struct OutputsOf<double>
{
    using Type = NativeDoubles;
};
template <>
struct OutputsOf<float>
{
    using Type = NativeFloats;
};

/** Adds tap * (before + after) to sum, a vector of outputs of each. */
template <typename Sample, typename Outputs>
inline void addPair(Outputs& sum, Sample tap, const Sample* before, const Sample* after) noexcept
{
    Outputs first, second;
    __builtin_memcpy(&first, before, sizeof(first));
    __builtin_memcpy(&second, after, sizeof(second));
    sum += tap * (first + second);
}

template <typename Sample>
void filterPairsBody(const Sample* between, size_t pairs, const Sample* taps, Sample* centres,
                     size_t outputs) noexcept
{
    using Outputs = typename OutputsOf<Sample>::Type;
    constexpr size_t width = sizeof(Outputs) / sizeof(Sample);
    // Four vectors of outputs at a time, their sums held in registers while every pair of taps is
    // added (four, so that the additions to each sum, which wait for each other, overlap with
    // the others' and the processor's arithmetic, not their latency, sets the pace).
    size_t n = 0;
    for (; n + 4 * width <= outputs; n += 4 * width)
    {
        Outputs sums[4];
        for (size_t v = 0; v < 4; ++v)
            __builtin_memcpy(&sums[v], centres + n + v * width, sizeof(sums[v]));
        for (size_t k = 0; k < pairs; ++k)
            for (size_t v = 0; v < 4; ++v)
                addPair(sums[v], taps[k], between + pairs - 1 - k + n + v * width,
                        between + pairs + k + n + v * width);
        for (size_t v = 0; v < 4; ++v)
            __builtin_memcpy(centres + n + v * width, &sums[v], sizeof(sums[v]));
    }
    for (; n + width <= outputs; n += width)
    {
        Outputs sum;
        __builtin_memcpy(&sum, centres + n, sizeof(sum));
        for (size_t k = 0; k < pairs; ++k)
            addPair(sum, taps[k], between + pairs - 1 - k + n, between + pairs + k + n);
        __builtin_memcpy(centres + n, &sum, sizeof(sum));
    }
    for (; n < outputs; ++n)
    {
        Sample sum = centres[n];
        for (size_t k = 0; k < pairs; ++k)
            sum += taps[k] * (between[pairs - 1 - k + n] + between[pairs + k + n]);
        centres[n] = sum;
    }
}
} // namespace
