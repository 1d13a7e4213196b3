#pragma once

// The body of BandPassGroup::squaresOf, included once by each instruction set's file: internal
// linkage, so no instance built with one set's flags can be picked by a caller built with another.
#include "Measurement/BandPassGroup.h"
#include "Multirate/NativeVectors.h"

namespace
{
constexpr size_t lanes = BandPassGroup::lanes;
/** A group's lanes in native vectors: one on AVX-512, two on AVX2, four on SSE2. */
constexpr size_t parts = lanes / nativeWidth;

/** Whether every section's numerator is b0 (1 - z^-2) in every lane: the bilinear band-passes'
    (zeros at DC and at half the rate). */
bool symmetricNumerators(const BandPassGroupSection* sections) noexcept
{
    for (size_t s = 0; s < BandPassGroup::sectionsPerBand; ++s)
        for (size_t lane = 0; lane < lanes; ++lane)
            if (sections[s].b1[lane] != 0.0 || sections[s].b2[lane] != -sections[s].b0[lane])
                return false;
    return true;
}

/** One native vector's worth (part) of a section's lanes. */
struct PartSection
{
    NativeDoubles b0, b1, b2, a1, a2;
};

PartSection partOf(const BandPassGroupSection& section, size_t part) noexcept
{
    PartSection own;
    const size_t first = part * nativeWidth;
    loadNative(own.b0, &section.b0[0] + first);
    loadNative(own.b1, &section.b1[0] + first);
    loadNative(own.b2, &section.b2[0] + first);
    loadNative(own.a1, &section.a1[0] + first);
    loadNative(own.a2, &section.a2[0] + first);
    return own;
}

/** Channels channels (one or two) of a group, one native vector of its lanes
    (part) after another, their states in registers for the whole signal. With Symmetric
    numerators (b1 = 0, b2 = -b0) the states are kept negated, w1 = -z1 and w2 = -z2, and each
    section is
        b x = b0 x;  y = b x - w1;  w1 = w2 + a1 y;  w2 = b x + a2 y,
    the same roundings as the general form (y = b0 x + z1; z1 = b1 x - a1 y + z2;
    z2 = b2 x - a2 y) with its multiplies by zero and one negation left out: six operations
    instead of nine, the same values. Each sample's powers are added in channel order, after what
    the squares held when adding. */
template <size_t Channels, bool Symmetric>
void runSections(BandPassGroupSection* const* channelSections, const double* const* signals, size_t count,
                 double* squares, double share, bool add) noexcept
{
    constexpr size_t sections = BandPassGroup::sectionsPerBand;
    for (size_t part = 0; part < parts; ++part)
    {
        const size_t first = part * nativeWidth;
        PartSection k[sections];
        NativeDoubles z1[Channels][sections], z2[Channels][sections];
        for (size_t s = 0; s < sections; ++s)
        {
            k[s] = partOf(channelSections[0][s], part);
            for (size_t c = 0; c < Channels; ++c)
            {
                loadNative(z1[c][s], &channelSections[c][s].z1[0] + first);
                loadNative(z2[c][s], &channelSections[c][s].z2[0] + first);
                if (Symmetric)
                {
                    z1[c][s] = -z1[c][s];
                    z2[c][s] = -z2[c][s];
                }
            }
        }
        for (size_t n = 0; n < count; ++n)
        {
            double* block = squares + n * lanes + first;
            NativeDoubles power{};
            if (add)
                loadNative(power, block);
            for (size_t c = 0; c < Channels; ++c)
            {
                NativeDoubles x = signals[c][n] - NativeDoubles{};
                for (size_t s = 0; s < sections; ++s)
                {
                    if (Symmetric)
                    {
                        const NativeDoubles bx = k[s].b0 * x;
                        const NativeDoubles y = bx - z1[c][s];
                        z1[c][s] = z2[c][s] + k[s].a1 * y;
                        z2[c][s] = bx + k[s].a2 * y;
                        x = y;
                    }
                    else
                    {
                        const NativeDoubles y = k[s].b0 * x + z1[c][s];
                        z1[c][s] = k[s].b1 * x - k[s].a1 * y + z2[c][s];
                        z2[c][s] = k[s].b2 * x - k[s].a2 * y;
                        x = y;
                    }
                }
                // The first channel's power alone when writing (0 + p is p).
                const NativeDoubles own = x * x * share;
                power = add || c > 0 ? power + own : own;
            }
            storeNative(block, power);
        }
        for (size_t s = 0; s < sections; ++s)
            for (size_t c = 0; c < Channels; ++c)
            {
                storeNative(&channelSections[c][s].z1[0] + first, Symmetric ? -z1[c][s] : z1[c][s]);
                storeNative(&channelSections[c][s].z2[0] + first, Symmetric ? -z2[c][s] : z2[c][s]);
            }
    }
}

template <bool Symmetric>
void runChannels(BandPassGroupSection* const* channelSections, size_t numChannels,
                 const double* const* signals, size_t count, double* squares, double share, bool add,
                 bool pairChannels) noexcept
{
    size_t c = 0;
    if (pairChannels)
        for (; c + 2 <= numChannels; c += 2)
            runSections<2, Symmetric>(channelSections + c, signals + c, count, squares, share, add || c > 0);
    for (; c < numChannels; ++c)
        runSections<1, Symmetric>(channelSections + c, signals + c, count, squares, share, add || c > 0);
}

/** pairChannels: two channels in one pass, their recursions overlapping (measured faster on
    AVX-512, no faster on AVX2 and SSE2, whose registers hold one channel's states). */
void squaresBody(BandPassGroupSection* const* channelSections, size_t numChannels,
                 const double* const* signals, size_t count, double* squares, double share, bool add,
                 bool pairChannels) noexcept
{
    if (symmetricNumerators(channelSections[0]))
        runChannels<true>(channelSections, numChannels, signals, count, squares, share, add, pairChannels);
    else
        runChannels<false>(channelSections, numChannels, signals, count, squares, share, add, pairChannels);
}
} // namespace
