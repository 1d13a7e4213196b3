#pragma once

// The body of halfband::filterPairs, included once by each instruction set's file: internal
// linkage, so no instance built with one set's flags can be picked by a caller built with another.
#include "Measurement/HalfbandKernels.h"

namespace
{
typedef double Outputs __attribute__((vector_size(8 * sizeof(double))));
constexpr size_t width = 8;

/** Adds tap * (before + after) to sum, eight outputs of each. */
inline void addPair(Outputs& sum, double tap, const double* before, const double* after) noexcept
{
    Outputs first, second;
    __builtin_memcpy(&first, before, sizeof(first));
    __builtin_memcpy(&second, after, sizeof(second));
    sum += tap * (first + second);
}

void filterPairsBody(const double* between, size_t pairs, const double* taps, double* centres,
                     size_t outputs) noexcept
{
    // Sixteen outputs at a time, as two sums of eight held in registers while every pair of taps
    // is added (two, so that one sum's additions need not wait for the other's).
    size_t n = 0;
    for (; n + 2 * width <= outputs; n += 2 * width)
    {
        Outputs sum, next;
        __builtin_memcpy(&sum, centres + n, sizeof(sum));
        __builtin_memcpy(&next, centres + n + width, sizeof(next));
        for (size_t k = 0; k < pairs; ++k)
        {
            addPair(sum, taps[k], between + pairs - 1 - k + n, between + pairs + k + n);
            addPair(next, taps[k], between + pairs - 1 - k + n + width, between + pairs + k + n + width);
        }
        __builtin_memcpy(centres + n, &sum, sizeof(sum));
        __builtin_memcpy(centres + n + width, &next, sizeof(next));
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
        double sum = centres[n];
        for (size_t k = 0; k < pairs; ++k)
            sum += taps[k] * (between[pairs - 1 - k + n] + between[pairs + k + n]);
        centres[n] = sum;
    }
}
} // namespace
