#pragma once

// The body of BandPassGroup::addSquares, included once by each instruction set's file: internal
// linkage, so no instance built with one set's flags can be picked by a caller built with another.
#include "Measurement/BandPassGroup.h"

namespace
{
using Lanes = BandPassGroup::Lanes;
constexpr size_t lanes = BandPassGroup::lanes;

void addPower(const Lanes& power, double* const* squares, size_t bands, size_t n, bool interleaved) noexcept
{
    if (interleaved)
    {
        // Every lane's block is there, used or not: one vector added.
        double* block = squares[0] + n * lanes;
        Lanes sum;
        __builtin_memcpy(&sum, block, sizeof(sum));
        sum += power;
        __builtin_memcpy(block, &sum, sizeof(sum));
    }
    else if (bands == lanes)
    {
        for (size_t lane = 0; lane < lanes; ++lane)
            squares[lane][n] += power[lane];
    }
    else
    {
        for (size_t lane = 0; lane < bands; ++lane)
            squares[lane][n] += power[lane];
    }
}

/** One group: the states stay in its sections, where the next sample finds them. */
void addSquaresInMemory(BandPassGroupSection* sections, size_t numSections, const double* signal,
                        size_t count, double* const* squares, size_t bands, double share,
                        bool interleaved) noexcept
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
        addPower(x * x * share, squares, bands, n, interleaved);
    }
}

/** The same for a group of Sections sections, their states held in registers for the whole
    signal (the coefficients are read from the sections); the arithmetic is the same. */
template <size_t Sections>
void addSquaresInRegisters(BandPassGroupSection* sections, const double* signal, size_t count,
                           double* const* squares, size_t bands, double share, bool interleaved) noexcept
{
    Lanes z1[Sections], z2[Sections];
    for (size_t s = 0; s < Sections; ++s)
    {
        z1[s] = sections[s].z1;
        z2[s] = sections[s].z2;
    }
    for (size_t n = 0; n < count; ++n)
    {
        Lanes x = signal[n] - Lanes{};
        for (size_t s = 0; s < Sections; ++s)
        {
            const auto& section = sections[s];
            const Lanes y = section.b0 * x + z1[s];
            z1[s] = section.b1 * x - section.a1 * y + z2[s];
            z2[s] = section.b2 * x - section.a2 * y;
            x = y;
        }
        addPower(x * x * share, squares, bands, n, interleaved);
    }
    for (size_t s = 0; s < Sections; ++s)
    {
        sections[s].z1 = z1[s];
        sections[s].z2 = z2[s];
    }
}

void addSquaresBody(BandPassGroupSection* const* groups, size_t numGroups, size_t numSections,
                    const double* signal, size_t count, double* const* const* squares, const size_t* bands,
                    double share, bool interleaved) noexcept
{
    // One group after another: the processor already overlaps a group's successive samples (each
    // section's recursion waits only for itself), and holding two groups' states in registers or
    // interleaving them measured slower here. The band filters' four sections keep their states
    // in registers.
    for (size_t g = 0; g < numGroups; ++g)
    {
        if (numSections == 4)
            addSquaresInRegisters<4>(groups[g], signal, count, squares[g], bands[g], share, interleaved);
        else
            addSquaresInMemory(groups[g], numSections, signal, count, squares[g], bands[g], share,
                               interleaved);
    }
}
} // namespace
