#include "Measurement/BandPassGroup.h"

BandPassGroup::BandPassGroup(const std::vector<std::vector<DoubleBiquadCascade::Section>>& filters)
    : bands(std::min(filters.size(), lanes))
{
    const size_t count = filters.empty() ? 0 : filters.front().size();
    sections.resize(count);
    for (size_t s = 0; s < count; ++s)
    {
        auto& section = sections[s];
        for (size_t lane = 0; lane < lanes; ++lane)
        {
            // Unused lanes pass the signal through.
            const auto c = lane < bands ? filters[lane][s] : DoubleBiquadCascade::identity;
            section.b0[lane] = c.b0;
            section.b1[lane] = c.b1;
            section.b2[lane] = c.b2;
            section.a1[lane] = c.a1;
            section.a2[lane] = c.a2;
            section.z1[lane] = 0.0;
            section.z2[lane] = 0.0;
        }
    }
}

void BandPassGroup::addSquares(const double* signal, size_t count, double* const* squares,
                               double share) noexcept
{
    for (size_t n = 0; n < count; ++n)
    {
        Lanes x = {signal[n], signal[n], signal[n], signal[n]};
        for (auto& s : sections)
        {
            const Lanes y = s.b0 * x + s.z1;
            s.z1 = s.b1 * x - s.a1 * y + s.z2;
            s.z2 = s.b2 * x - s.a2 * y;
            x = y;
        }
        for (size_t lane = 0; lane < bands; ++lane)
            squares[lane][n] += x[lane] * x[lane] * share;
    }
}
