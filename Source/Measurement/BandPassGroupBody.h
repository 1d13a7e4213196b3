#pragma once

// The body of BandPassGroup::squaresOf, included once by each instruction set's file: internal
// linkage, so no instance built with one set's flags can be picked by a caller built with another.
#include "Measurement/BandPassGroup.h"

namespace
{
using Lanes = BandPassGroup::Lanes;
constexpr size_t lanes = BandPassGroup::lanes;

// Copies, not returns: a vector returned by value would take another calling convention in each
// build.
void load(Lanes& value, const double* from) noexcept
{
    __builtin_memcpy(&value, from, sizeof(value));
}

void store(double* to, const Lanes& value) noexcept
{
    __builtin_memcpy(to, &value, sizeof(value));
}

/** Whether every section's numerator is b0 (1 - z^-2) in every lane: the bilinear band-passes'
    (zeros at DC and at half the rate). */
bool symmetricNumerators(const BandPassGroupSection* sections, size_t numSections) noexcept
{
    for (size_t s = 0; s < numSections; ++s)
        for (size_t lane = 0; lane < lanes; ++lane)
            if (sections[s].b1[lane] != 0.0 || sections[s].b2[lane] != -sections[s].b0[lane])
                return false;
    return true;
}

/** Channels channels (one or two) of a group of four sections, their states in registers for the
    whole signal. With Symmetric numerators (b1 = 0, b2 = -b0) the states are kept negated,
    w1 = -z1 and w2 = -z2, and each section is
        b x = b0 x;  y = b x - w1;  w1 = w2 + a1 y;  w2 = b x + a2 y,
    the same roundings as the general form (y = b0 x + z1; z1 = b1 x - a1 y + z2;
    z2 = b2 x - a2 y) with its multiplies by zero and one negation left out: six operations
    instead of nine, the same values. Each sample's powers are added in channel order, after what
    the squares held when adding. */
template <size_t Channels, bool Symmetric>
void runFourSections(BandPassGroupSection* const* channelSections, const double* const* signals, size_t count,
                     double* squares, double share, bool add) noexcept
{
    constexpr size_t sections = 4;
    const BandPassGroupSection* coefficients = channelSections[0];
    Lanes z1[Channels][sections], z2[Channels][sections];
    for (size_t c = 0; c < Channels; ++c)
        for (size_t s = 0; s < sections; ++s)
        {
            z1[c][s] = Symmetric ? -channelSections[c][s].z1 : channelSections[c][s].z1;
            z2[c][s] = Symmetric ? -channelSections[c][s].z2 : channelSections[c][s].z2;
        }
    for (size_t n = 0; n < count; ++n)
    {
        Lanes power{};
        if (add)
            load(power, squares + n * lanes);
        for (size_t c = 0; c < Channels; ++c)
        {
            Lanes x = signals[c][n] - Lanes{};
            for (size_t s = 0; s < sections; ++s)
            {
                const auto& k = coefficients[s];
                if (Symmetric)
                {
                    const Lanes bx = k.b0 * x;
                    const Lanes y = bx - z1[c][s];
                    z1[c][s] = z2[c][s] + k.a1 * y;
                    z2[c][s] = bx + k.a2 * y;
                    x = y;
                }
                else
                {
                    const Lanes y = k.b0 * x + z1[c][s];
                    z1[c][s] = k.b1 * x - k.a1 * y + z2[c][s];
                    z2[c][s] = k.b2 * x - k.a2 * y;
                    x = y;
                }
            }
            // The first channel's power alone when writing (0 + p is p).
            const Lanes own = x * x * share;
            power = add || c > 0 ? power + own : own;
        }
        store(squares + n * lanes, power);
    }
    for (size_t c = 0; c < Channels; ++c)
        for (size_t s = 0; s < sections; ++s)
        {
            channelSections[c][s].z1 = Symmetric ? -z1[c][s] : z1[c][s];
            channelSections[c][s].z2 = Symmetric ? -z2[c][s] : z2[c][s];
        }
}

/** Any number of sections, one channel, the states kept in the sections. */
void runAnySections(BandPassGroupSection* sections, size_t numSections, const double* signal, size_t count,
                    double* squares, double share, bool add) noexcept
{
    for (size_t n = 0; n < count; ++n)
    {
        Lanes x = signal[n] - Lanes{};
        for (size_t s = 0; s < numSections; ++s)
        {
            auto& section = sections[s];
            const Lanes y = section.b0 * x + section.z1;
            section.z1 = section.b1 * x - section.a1 * y + section.z2;
            section.z2 = section.b2 * x - section.a2 * y;
            x = y;
        }
        Lanes power = x * x * share;
        if (add)
        {
            Lanes before;
            load(before, squares + n * lanes);
            power = before + power;
        }
        store(squares + n * lanes, power);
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
            runFourSections<2, Symmetric>(channelSections + c, signals + c, count, squares, share,
                                          add || c > 0);
    for (; c < numChannels; ++c)
        runFourSections<1, Symmetric>(channelSections + c, signals + c, count, squares, share, add || c > 0);
}

/** pairChannels: two channels in one pass (their recursions overlap; the AVX-512 build has the
    registers for both channels' states). */
void squaresBody(BandPassGroupSection* const* channelSections, size_t numChannels, size_t numSections,
                 const double* const* signals, size_t count, double* squares, double share, bool add,
                 bool pairChannels) noexcept
{
    if (numSections != 4)
    {
        for (size_t c = 0; c < numChannels; ++c)
            runAnySections(channelSections[c], numSections, signals[c], count, squares, share, add || c > 0);
        return;
    }
    if (symmetricNumerators(channelSections[0], numSections))
        runChannels<true>(channelSections, numChannels, signals, count, squares, share, add, pairChannels);
    else
        runChannels<false>(channelSections, numChannels, signals, count, squares, share, add, pairChannels);
}
} // namespace
