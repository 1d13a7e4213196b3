#include "Measurement/BandPassGroup.h"

#include "Dsp/SimdLevel.h"

#include <algorithm>
#include <stdexcept>

namespace
{
/** The body for the fastest instruction set of this processor, chosen at the first call. */
bandpassgroup::Squares body()
{
    static const bandpassgroup::Squares chosen =
        entryFor(bestSimdLevel(), &bandpassgroup::sse2::squaresOf, &bandpassgroup::avx2::squaresOf,
                 &bandpassgroup::avx512::squaresOf);
    return chosen;
}
} // namespace

BandPassGroup::BandPassGroup(const std::vector<std::vector<DoubleBiquadCascade::Section>>& filters)
{
    const size_t bands = std::min(filters.size(), lanes);
    for (size_t lane = 0; lane < bands; ++lane)
        if (filters[lane].size() != sectionsPerBand)
            throw std::invalid_argument("a band filter of the group has not four sections");
    for (size_t s = 0; s < sectionsPerBand; ++s)
    {
        auto& section = sections[s];
        for (size_t lane = 0; lane < lanes; ++lane)
        {
            // Unused lanes take the difference of samples two apart (a numerator as the band
            // filters' own, so the group keeps their shorter form; no feedback, so always stable).
            const auto c =
                lane < bands ? filters[lane][s] : DoubleBiquadCascade::Section{1.0, 0.0, -1.0, 0.0, 0.0};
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

void BandPassGroup::squaresOf(BandPassGroup* const* channelGroups, size_t numChannels,
                              const double* const* signals, size_t count, double* squares,
                              double share) noexcept
{
    squaresOfWith(body(), channelGroups, numChannels, signals, count, squares, share);
}

void BandPassGroup::squaresOfWith(bandpassgroup::Squares chosen, BandPassGroup* const* channelGroups,
                                  size_t numChannels, const double* const* signals, size_t count,
                                  double* squares, double share) noexcept
{
    // Up to this many channels a call, so their list stays on the stack; an even number, so the
    // pairs the body makes are the same however many calls.
    constexpr size_t perCall = 16;
    for (size_t first = 0; first < numChannels; first += perCall)
    {
        const size_t these = std::min(perCall, numChannels - first);
        Section* channelSections[perCall];
        for (size_t c = 0; c < these; ++c)
            channelSections[c] = channelGroups[first + c]->sections.data();
        chosen(channelSections, these, signals + first, count, squares, share, first > 0);
    }
}
