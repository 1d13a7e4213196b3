#pragma once

#include "Measurement/MeasurementFilterDesign.h"
#include "Multirate/DoubleBiquadCascade.h"

#include <array>
#include <cstddef>
#include <vector>

/** Eight doubles, aligned to 64 bytes in every build: without the explicit alignment the compiler
    aligns a vector to the widest register the build's instruction set has, and the builds would
    disagree about where each member of a section lies. */
typedef double BandPassLanes __attribute__((vector_size(8 * sizeof(double)), aligned(8 * sizeof(double))));

/** One second-order section of eight band filters: coefficients and states per lane. */
struct BandPassGroupSection
{
    BandPassLanes b0, b1, b2, a1, a2, z1, z2;
};
static_assert(alignof(BandPassGroupSection) == 64 && sizeof(BandPassGroupSection) == 7 * 64,
              "the same layout in every build");

/** The body of the band filters, one build per instruction set (internal to each, so that no code
    built for one set can be picked by a caller built for another). */
namespace bandpassgroup
{
/** One group's sections per channel (coefficients alike, states each channel's own), how many
    channels, per channel the signal, its length, the group's squares (a block of
    lanes values per sample), the share, and whether to add to the squares or write them (see
    BandPassGroup::squaresOf). */
using Squares = void (*)(BandPassGroupSection* const* channelSections, size_t numChannels,
                         const double* const* signals, size_t count, double* squares, double share,
                         bool add) noexcept;
namespace sse2
{
void squaresOf(BandPassGroupSection* const*, size_t, const double* const*, size_t, double*, double,
               bool) noexcept;
}
namespace avx2
{
void squaresOf(BandPassGroupSection* const*, size_t, const double* const*, size_t, double*, double,
               bool) noexcept;
}
namespace avx512
{
void squaresOf(BandPassGroupSection* const*, size_t, const double* const*, size_t, double*, double,
               bool) noexcept;
}
} // namespace bandpassgroup

/** Up to eight band filters of four sections each, run side by side on one signal: each sample
    goes through all of them at once (two channels at a time where the registers allow), so their
    independent recursions overlap instead of waiting on each other, on the widest vectors the
    processor has (one body built for SSE2, AVX2 and AVX-512, chosen once). The arithmetic per
    band is that of DoubleBiquadCascade, and the same on every instruction set. */
class BandPassGroup
{
public:
    static constexpr size_t lanes = 8;
    /** The measurement's band-pass: four second-order sections. */
    static constexpr size_t sectionsPerBand = MeasurementFilterDesign::bandPassOrder;
    using Lanes = BandPassLanes;
    using Section = BandPassGroupSection;

    /** One to eight filters of sectionsPerBand sections each (more filters are ignored; other
        section counts throw std::invalid_argument). */
    explicit BandPassGroup(const std::vector<std::vector<DoubleBiquadCascade::Section>>& filters);

    /** Filters every channel's signal (count samples) through its own copy of the group
        (channelGroups: one per channel, their coefficients alike) and writes share times the sum
        over the channels of each band's output squared, in channel order, to squares: a block of
        lanes values per sample (band l's sample n at squares[n * lanes + l]; unused lanes get
        values too). */
    static void squaresOf(BandPassGroup* const* channelGroups, size_t numChannels,
                          const double* const* signals, size_t count, double* squares, double share) noexcept;

    /** The same with one instruction set's body (tests compare them); the processor must have
        that set. */
    static void squaresOfWith(bandpassgroup::Squares body, BandPassGroup* const* channelGroups,
                              size_t numChannels, const double* const* signals, size_t count, double* squares,
                              double share) noexcept;

private:
    std::array<Section, sectionsPerBand> sections;
};
