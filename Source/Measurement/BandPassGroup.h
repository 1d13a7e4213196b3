#pragma once

#include "Measurement/DoubleBiquadCascade.h"

#include <cstddef>
#include <vector>

/** Up to four band filters of the same number of sections, run side by side on one signal: each
    sample goes through all of them at once, so their independent recursions overlap instead of
    waiting on each other. The arithmetic per band is that of DoubleBiquadCascade. */
class BandPassGroup
{
public:
    static constexpr size_t lanes = 4;

    /** One to four filters, each the same number of sections. */
    explicit BandPassGroup(const std::vector<std::vector<DoubleBiquadCascade::Section>>& filters);

    /** Filters count samples through every band and adds share * output^2 to each band's squares. */
    void addSquares(const double* signal, size_t count, double* const* squares, double share) noexcept;

    size_t size() const noexcept { return bands; }

private:
    typedef double Lanes __attribute__((vector_size(lanes * sizeof(double))));
    struct Section
    {
        Lanes b0, b1, b2, a1, a2, z1, z2;
    };
    std::vector<Section> sections;
    size_t bands = 0;
};
