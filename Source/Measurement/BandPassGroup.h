#pragma once

#include "Measurement/DoubleBiquadCascade.h"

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
/** Groups (their sections), how many, sections each, the signal, its length, per group per band
    the squares, per group its band count, the share, and whether each group's squares are
    interleaved (see BandPassGroup::addSquares). */
using AddSquares = void (*)(BandPassGroupSection* const* groups, size_t numGroups, size_t numSections,
                            const double* signal, size_t count, double* const* const* squares,
                            const size_t* bands, double share, bool interleaved) noexcept;
namespace sse2
{
void addSquares(BandPassGroupSection* const*, size_t, size_t, const double*, size_t, double* const* const*,
                const size_t*, double, bool) noexcept;
}
namespace avx2
{
void addSquares(BandPassGroupSection* const*, size_t, size_t, const double*, size_t, double* const* const*,
                const size_t*, double, bool) noexcept;
}
namespace avx512
{
void addSquares(BandPassGroupSection* const*, size_t, size_t, const double*, size_t, double* const* const*,
                const size_t*, double, bool) noexcept;
}
} // namespace bandpassgroup

/** Up to eight band filters of the same number of sections, run side by side on one signal: each
    sample goes through all of them at once, so their independent recursions overlap instead of
    waiting on each other, on the widest vectors the processor has (one body built for SSE2, AVX2
    and AVX-512, chosen once). The arithmetic per band is that of DoubleBiquadCascade, and the same
    on every instruction set. */
class BandPassGroup
{
public:
    static constexpr size_t lanes = 8;
    using Lanes = BandPassLanes;
    using Section = BandPassGroupSection;

    /** One to eight filters, each the same number of sections. */
    explicit BandPassGroup(const std::vector<std::vector<DoubleBiquadCascade::Section>>& filters);

    /** Filters count samples through every band and adds share * output^2 to each band's squares. */
    void addSquares(const double* signal, size_t count, double* const* squares, double share) noexcept;

    /** The same for several groups on one signal (squares: per group, per band). Interleaved:
        each group's squares are one block of lanes values per sample (band l's sample n at
        [n * lanes + l] from the group's first band's pointer), added a vector at a time. */
    static void addSquares(BandPassGroup* groups, size_t numGroups, const double* signal, size_t count,
                           double* const* const* squares, double share, bool interleaved = false) noexcept;

    /** The same with one instruction set's body (tests compare them); the processor must have
        that set. */
    void addSquaresWith(bandpassgroup::AddSquares body, const double* signal, size_t count,
                        double* const* squares, double share) noexcept;

    size_t size() const noexcept { return bands; }

private:
    std::vector<Section> sections;
    size_t bands = 0;
};
