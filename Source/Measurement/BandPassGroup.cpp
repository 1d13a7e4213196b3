#include "Measurement/BandPassGroup.h"

#include "Dsp/SimdLevel.h"

#include <algorithm>

namespace
{
/** The body for the fastest instruction set of this processor, chosen at the first call. */
bandpassgroup::AddSquares body()
{
    static const bandpassgroup::AddSquares chosen =
        tolvane::entryFor(tolvane::bestSimdLevel(), &bandpassgroup::sse2::addSquares,
                          &bandpassgroup::avx2::addSquares, &bandpassgroup::avx512::addSquares);
    return chosen;
}
} // namespace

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
    addSquaresWith(body(), signal, count, squares, share);
}

void BandPassGroup::addSquaresWith(bandpassgroup::AddSquares chosen, const double* signal, size_t count,
                                   double* const* squares, double share) noexcept
{
    Section* own = sections.data();
    chosen(&own, 1, sections.size(), signal, count, &squares, &bands, share, false);
}

void BandPassGroup::addSquares(BandPassGroup* groups, size_t numGroups, const double* signal, size_t count,
                               double* const* const* squares, double share, bool interleaved) noexcept
{
    // At most this many groups a call, so their lists stay on the stack.
    constexpr size_t perCall = 16;
    for (size_t first = 0; first < numGroups; first += perCall)
    {
        const size_t these = std::min(perCall, numGroups - first);
        Section* sections[perCall];
        size_t bands[perCall];
        for (size_t g = 0; g < these; ++g)
        {
            sections[g] = groups[first + g].sections.data();
            bands[g] = groups[first + g].bands;
        }
        // Every group of a bank has as many sections as the first.
        body()(sections, these, groups[first].sections.size(), signal, count, squares + first, bands, share,
               interleaved);
    }
}
