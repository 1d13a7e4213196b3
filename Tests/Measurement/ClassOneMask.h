#pragma once

// The class-1 relative attenuation limits of fractional-octave filters (IEC 61260-1), as the
// measurement tests check them.
#include "Measurement/MeasurementBands.h"

#include <cmath>
#include <limits>
#include <utility>

namespace classone
{
constexpr double G = MeasurementBands::octaveRatio;
constexpr double none = std::numeric_limits<double>::infinity();

/** For each octave-band breakpoint G^x, the least and the most attenuation in dB. Just inside the
    band edge (x = 1/2) the most is 5.3 dB; just outside, the least is 1.2 dB. */
struct Breakpoint
{
    double x, least, most;
};
inline constexpr Breakpoint breakpoints[] = {
    {0, -0.4, 0.4},   {0.125, -0.4, 0.5}, {0.25, -0.4, 0.7}, {0.375, -0.4, 1.4}, {0.5, -0.4, 5.3},
    {0.5, 1.2, none}, {1, 16.6, none},    {2, 40.5, none},   {3, 60, none},      {4, 70, none}};

/** The octave breakpoint G^x mapped onto a band whose upper edge lies at edge times its centre. */
inline double mappedOmegaForEdge(double x, double edge)
{
    const double octave = std::pow(G, x);
    return 1.0 + (edge - 1.0) / (std::pow(G, 0.5) - 1.0) * (octave - 1.0);
}

/** The octave breakpoint G^x mapped onto a band of 1/b octave. */
inline double mappedOmega(double x, int bandsPerOctave)
{
    return mappedOmegaForEdge(x, std::pow(G, 1.0 / (2.0 * bandsPerOctave)));
}

/** The limits at a normalised frequency omega = f / f_m for a band whose upper edge lies at
    bandEdge times its centre, interpolated linearly in lg(omega) between the mapped breakpoints
    (the lower side mirrors the upper). */
inline std::pair<double, double> limitsAtForEdge(double omega, double bandEdge)
{
    const double distance = std::abs(std::log10(omega));
    const double edge = std::log10(mappedOmegaForEdge(0.5, bandEdge));
    const auto at = [&](const Breakpoint& p)
    {
        return std::log10(mappedOmegaForEdge(p.x, bandEdge));
    };
    if (distance >= at(breakpoints[9]))
        return {70.0, none};
    // Inside the band use the rows up to "just inside", outside those from "just outside".
    const size_t first = distance <= edge ? 0 : 5, last = distance <= edge ? 4 : 9;
    for (size_t i = first; i < last; ++i)
    {
        const double from = at(breakpoints[i]), to = at(breakpoints[i + 1]);
        if (distance >= from && distance <= to)
        {
            const double t = to > from ? (distance - from) / (to - from) : 0.0;
            const auto mix = [&](double a, double b)
            {
                return std::isinf(a) || std::isinf(b) ? none : a + t * (b - a);
            };
            return {mix(breakpoints[i].least, breakpoints[i + 1].least),
                    mix(breakpoints[i].most, breakpoints[i + 1].most)};
        }
    }
    return {breakpoints[first].least, breakpoints[first].most};
}

/** The same for a band of 1/b octave. */
inline std::pair<double, double> limitsAt(double omega, int bandsPerOctave)
{
    return limitsAtForEdge(omega, std::pow(G, 1.0 / (2.0 * bandsPerOctave)));
}
} // namespace classone
