/*
 * Filters a block in place through second-order sections in series and evaluates their combined
 * frequency response. The states persist between process() calls, so a signal can be cut into
 * blocks of any length; reset() clears them for a new signal.
 */
#include "Measurement/DoubleBiquadCascade.h"

#include "Dsp/BiquadResponse.h"

#include <cmath>

// Sized from the member, as the parameter is already moved from; sections must therefore be
// declared before states.
DoubleBiquadCascade::DoubleBiquadCascade(std::vector<Section> sectionsToRun)
    : sections(std::move(sectionsToRun)), states(sections.size())
{
}

void DoubleBiquadCascade::process(double* samples, int count) noexcept
{
    // Two sections at a time in one pass: each one's recursion waits only on itself, so the
    // processor overlaps them. Each section's arithmetic is the same as alone.
    size_t s = 0;
    for (; s + 2 <= sections.size(); s += 2)
    {
        const auto c = sections[s], d = sections[s + 1];
        auto first = states[s], second = states[s + 1];
        for (int n = 0; n < count; ++n)
        {
            const double x = samples[n];
            const double y = c.b0 * x + first.z1;
            // Reads the previous sample's z2, so it must come before z2 is overwritten.
            first.z1 = c.b1 * x - c.a1 * y + first.z2;
            first.z2 = c.b2 * x - c.a2 * y;
            const double out = d.b0 * y + second.z1;
            second.z1 = d.b1 * y - d.a1 * out + second.z2;
            second.z2 = d.b2 * y - d.a2 * out;
            samples[n] = out;
        }
        states[s] = first;
        states[s + 1] = second;
    }
    // The odd section left over: of five, the pairs took 0 to 3 and this runs 4.
    for (; s < sections.size(); ++s)
    {
        const auto c = sections[s];
        auto state = states[s];
        for (int n = 0; n < count; ++n)
        {
            const double x = samples[n];
            const double y = c.b0 * x + state.z1;
            state.z1 = c.b1 * x - c.a1 * y + state.z2;
            state.z2 = c.b2 * x - c.a2 * y;
            samples[n] = y;
        }
        states[s] = state;
    }
}

void DoubleBiquadCascade::reset() noexcept
{
    for (auto& state : states)
        state = {};
}

std::complex<double> DoubleBiquadCascade::response(double frequency, double sampleRate) const noexcept
{
    std::complex<double> total = 1.0;
    // Sections in series multiply; an empty cascade gives 1, matching process(), which then leaves
    // samples unchanged.
    for (const auto& section : sections)
        total *= dsp::biquadResponse(section, frequency, sampleRate);
    return total;
}
