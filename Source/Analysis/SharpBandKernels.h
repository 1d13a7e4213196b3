#pragma once

#include "Dsp/SimdLevel.h"

#include <cstddef>

/** Sixteen floats, aligned to 64 bytes in every build, so that every instruction set's build lays
    a group out alike. */
typedef float SharpBandLanes __attribute__((vector_size(16 * sizeof(float)), aligned(16 * sizeof(float))));

/** One second-order section of sixteen sharp band filters in direct form I with its numerator
    1 - z^-2 (a zero at DC and one at half the rate): the recursion's coefficients and the last two
    outputs per lane. The input's last two samples are the section before's outputs. */
struct SharpBandSection
{
    SharpBandLanes a1, a2, y1, y2;
};

/** Sixteen band filters of four sections each, run side by side on one signal: each lane's gain,
    its sections, and the sum of its squared outputs since the last level update. */
struct SharpBandGroup
{
    static constexpr size_t lanes = 16;
    static constexpr size_t sections = 4;

    SharpBandLanes gain;
    SharpBandSection section[sections];
    SharpBandLanes energy;
    /** The last two samples of the signal, for the first section's numerator. */
    float x1 = 0.0f, x2 = 0.0f;
};
static_assert(alignof(SharpBandGroup) == 64, "the same layout in every build");

/** The sharp band filters' body, one build per instruction set (internal to each, so that no code
    built for one set can be picked by a caller built for another). */
namespace sharpbands
{
/** Runs count samples of signal through every group and adds each lane's squared outputs to its
    energy. */
using Accumulate = void (*)(SharpBandGroup* groups, size_t numGroups, const float* signal,
                            size_t count) noexcept;
namespace sse2
{
void accumulate(SharpBandGroup*, size_t, const float*, size_t) noexcept;
}
namespace avx2
{
void accumulate(SharpBandGroup*, size_t, const float*, size_t) noexcept;
}
namespace avx512
{
void accumulate(SharpBandGroup*, size_t, const float*, size_t) noexcept;
}

/** The body for a level this processor supports (SSE2 for the portable level). */
Accumulate accumulateFor(SimdLevel level) noexcept;
} // namespace sharpbands
