/*
 * Keeps a running sum of squares per band and divides by the update count only when the averages
 * are read. Levels of 1 and 0 average to sqrt(1 / 2), about 0.707.
 */
#include "Editor/AverageSpectrum.h"

#include <cmath>

void AverageSpectrum::add(const std::vector<float>& levels)
{
    if (levels.size() != sumsOfSquares.size())
        reset();
    // Adds zeros only on the first update or after a reset; otherwise the size already matches.
    sumsOfSquares.resize(levels.size(), 0.0);
    for (size_t band = 0; band < levels.size(); ++band)
    {
        const auto level = static_cast<double>(levels[band]);
        sumsOfSquares[band] += level * level;
    }
    ++updates;
}

void AverageSpectrum::reset() noexcept
{
    sumsOfSquares.clear();
    updates = 0;
}

std::vector<float> AverageSpectrum::levels() const
{
    std::vector<float> averages(sumsOfSquares.size());
    if (updates == 0)
        return {};
    for (size_t band = 0; band < averages.size(); ++band)
        averages[band] = static_cast<float>(std::sqrt(sumsOfSquares[band] / static_cast<double>(updates)));
    return averages;
}
