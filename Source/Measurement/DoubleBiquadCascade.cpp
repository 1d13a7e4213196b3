#include "Measurement/DoubleBiquadCascade.h"

#include "Dsp/BiquadResponse.h"

#include <cmath>

DoubleBiquadCascade::DoubleBiquadCascade(std::vector<Section> sectionsToRun)
    : sections(std::move(sectionsToRun)), states(sections.size())
{
}

void DoubleBiquadCascade::process(double* samples, int count) noexcept
{
    for (size_t s = 0; s < sections.size(); ++s)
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
    for (const auto& section : sections)
        total *= dsp::biquadResponse(section, frequency, sampleRate);
    return total;
}
