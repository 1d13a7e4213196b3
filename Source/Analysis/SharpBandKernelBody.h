#pragma once

// The body of the sharp band filters, included once by each instruction set's file: internal
// linkage, so no instance built with one set's flags can be picked by a caller built with another.
#include "Analysis/SharpBandKernels.h"

namespace
{
/** One slice of Width lanes of a group over the whole signal, its states in registers (a slice as
    wide as the build's registers, so that the states fit them). Per section and sample:
    y = (x - x2) - a2 y2 - a1 y1, the term on the newest output last, so that the recursion waits
    on one multiply and one subtraction; the first section's difference is scaled by the gain. */
template <size_t Width>
void accumulateSlice(SharpBandGroup& group, size_t first, const float* signal, size_t count) noexcept
{
    typedef float Slice __attribute__((vector_size(Width * sizeof(float))));
    const auto load = [first](Slice& to, const SharpBandLanes& from)
    {
        __builtin_memcpy(&to, reinterpret_cast<const float*>(&from) + first, sizeof(Slice));
    };
    const auto store = [first](SharpBandLanes& to, const Slice& from)
    {
        __builtin_memcpy(reinterpret_cast<float*>(&to) + first, &from, sizeof(Slice));
    };
    Slice gain, a1a, a2a, a1b, a2b, a1c, a2c, a1d, a2d, y1a, y2a, y1b, y2b, y1c, y2c, y1d, y2d, energy;
    load(gain, group.gain);
    load(a1a, group.section[0].a1);
    load(a2a, group.section[0].a2);
    load(a1b, group.section[1].a1);
    load(a2b, group.section[1].a2);
    load(a1c, group.section[2].a1);
    load(a2c, group.section[2].a2);
    load(a1d, group.section[3].a1);
    load(a2d, group.section[3].a2);
    load(y1a, group.section[0].y1);
    load(y2a, group.section[0].y2);
    load(y1b, group.section[1].y1);
    load(y2b, group.section[1].y2);
    load(y1c, group.section[2].y1);
    load(y2c, group.section[2].y2);
    load(y1d, group.section[3].y1);
    load(y2d, group.section[3].y2);
    load(energy, group.energy);
    float x1 = group.x1, x2 = group.x2;

    for (size_t n = 0; n < count; ++n)
    {
        const float x = signal[n];
        Slice in = gain * (x - x2);
        x2 = x1;
        x1 = x;

        Slice y = (in - a2a * y2a) - a1a * y1a;
        in = y - y2a;
        y2a = y1a;
        y1a = y;

        y = (in - a2b * y2b) - a1b * y1b;
        in = y - y2b;
        y2b = y1b;
        y1b = y;

        y = (in - a2c * y2c) - a1c * y1c;
        in = y - y2c;
        y2c = y1c;
        y1c = y;

        y = (in - a2d * y2d) - a1d * y1d;
        y2d = y1d;
        y1d = y;

        energy += y * y;
    }

    store(group.section[0].y1, y1a);
    store(group.section[0].y2, y2a);
    store(group.section[1].y1, y1b);
    store(group.section[1].y2, y2b);
    store(group.section[2].y1, y1c);
    store(group.section[2].y2, y2c);
    store(group.section[3].y1, y1d);
    store(group.section[3].y2, y2d);
    store(group.energy, energy);
}

template <size_t Width>
void accumulateBody(SharpBandGroup* groups, size_t numGroups, const float* signal, size_t count) noexcept
{
    for (size_t g = 0; g < numGroups; ++g)
    {
        auto& group = groups[g];
        for (size_t first = 0; first < SharpBandGroup::lanes; first += Width)
            accumulateSlice<Width>(group, first, signal, count);
        // Every slice read the same signal: the group's last two samples are its last two.
        if (count >= 2)
        {
            group.x1 = signal[count - 1];
            group.x2 = signal[count - 2];
        }
        else if (count == 1)
        {
            group.x2 = group.x1;
            group.x1 = signal[0];
        }
    }
}
} // namespace
