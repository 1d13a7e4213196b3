/*
 * Runs signals in place through second-order sections in series, keeping two state values per
 * section so that consecutive calls continue one stream. Both process and processTogether end in
 * runTogether, which loads the states into locals, filters the block and stores them back. The
 * response is computed from the coefficients alone, without touching the states.
 */
#include "Multirate/DoubleBiquadCascade.h"

#include "Dsp/BiquadResponse.h"

#include <cmath>

DoubleBiquadCascade::DoubleBiquadCascade(std::vector<Section> sectionsToRun)
    : sections(std::move(sectionsToRun)), states(sections.size())
{
}

void DoubleBiquadCascade::scaleGain(std::vector<Section>& sections, double gain)
{
    // Splits the gain evenly as a root: 16 over four sections scales each by 2. The gain must not
    // be negative, as a fractional power of a negative number is NaN.
    const double each = std::pow(gain, 1.0 / static_cast<double>(sections.size()));
    for (auto& s : sections)
    {
        // Scaling only the numerator leaves the poles, and with them the stability, as they were.
        s.b0 *= each;
        s.b1 *= each;
        s.b2 *= each;
    }
}

namespace
{
using Section = DoubleBiquadCascade::Section;

/** One sample through a section (transposed direct form II). */
struct Recursion
{
    double z1 = 0.0, z2 = 0.0;

    double run(const Section& c, double x) noexcept
    {
        const double y = c.b0 * x + z1;
        // Needs z2 from the previous sample, so it must run before the next line overwrites it.
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }
};
} // namespace

void DoubleBiquadCascade::process(double* samples, int count) noexcept
{
    DoubleBiquadCascade* self = this;
    double* signal = samples;
    runTogether<1>(&self, &signal, count);
}

void DoubleBiquadCascade::processTogether(DoubleBiquadCascade& first, double* firstSamples,
                                          DoubleBiquadCascade& second, double* secondSamples,
                                          int count) noexcept
{
    // runTogether reads the coefficients from the first cascade alone, so the shared pass is valid
    // only for equal sections.
    if (first.sections != second.sections)
    {
        first.process(firstSamples, count);
        second.process(secondSamples, count);
        return;
    }
    DoubleBiquadCascade* cascades[] = {&first, &second};
    double* signals[] = {firstSamples, secondSamples};
    runTogether<2>(cascades, signals, count);
}

template <size_t Signals>
void DoubleBiquadCascade::runTogether(DoubleBiquadCascade* const* cascades, double* const* signals,
                                      int count) noexcept
{
    // Two sections of every signal at a time in one pass: each recursion waits only on itself, so
    // the processor overlaps them. Each section's arithmetic is the same as alone.
    const auto& sections = cascades[0]->sections;
    size_t s = 0;
    for (; s + 2 <= sections.size(); s += 2)
    {
        const auto c = sections[s], d = sections[s + 1];
        Recursion first[Signals], second[Signals];
        for (size_t k = 0; k < Signals; ++k)
        {
            first[k] = {cascades[k]->states[s].z1, cascades[k]->states[s].z2};
            second[k] = {cascades[k]->states[s + 1].z1, cascades[k]->states[s + 1].z2};
        }
        // The first section's output goes straight into the second, so both have finished with
        // sample n before n + 1 is read.
        for (int n = 0; n < count; ++n)
            for (size_t k = 0; k < Signals; ++k)
                signals[k][n] = second[k].run(d, first[k].run(c, signals[k][n]));
        for (size_t k = 0; k < Signals; ++k)
        {
            cascades[k]->states[s] = {first[k].z1, first[k].z2};
            cascades[k]->states[s + 1] = {second[k].z1, second[k].z2};
        }
    }
    // Takes the section left over from an odd number: five run as 0 and 1, 2 and 3, then 4.
    for (; s < sections.size(); ++s)
    {
        const auto c = sections[s];
        Recursion only[Signals];
        for (size_t k = 0; k < Signals; ++k)
            only[k] = {cascades[k]->states[s].z1, cascades[k]->states[s].z2};
        for (int n = 0; n < count; ++n)
            for (size_t k = 0; k < Signals; ++k)
                signals[k][n] = only[k].run(c, signals[k][n]);
        for (size_t k = 0; k < Signals; ++k)
            cascades[k]->states[s] = {only[k].z1, only[k].z2};
    }
}

void DoubleBiquadCascade::reset() noexcept
{
    for (auto& state : states)
        state = {};
}

std::complex<double> DoubleBiquadCascade::response(double frequency, double sampleRate) const noexcept
{
    // Sections in series multiply; with no sections the response stays 1.
    std::complex<double> total = 1.0;
    for (const auto& section : sections)
        total *= biquadResponse(section, frequency, sampleRate);
    return total;
}
