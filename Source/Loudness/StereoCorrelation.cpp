#include "Loudness/StereoCorrelation.h"

#include <algorithm>
#include <cmath>
#include <limits>

void StereoCorrelation::setTime(double sampleRate, float milliseconds) noexcept
{
    const double samples = std::max(1.0, sampleRate * static_cast<double>(milliseconds) / 1000.0);
    weight = 1.0 - std::exp(-1.0 / samples);
}

void StereoCorrelation::reset() noexcept
{
    leftSquares = rightSquares = products = 0.0;
    latest.store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
}

void StereoCorrelation::process(const float* const* channels, int numSamples, int numChannels) noexcept
{
    if (numChannels < 2)
    {
        latest.store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
        return;
    }
    const float* left = channels[0];
    const float* right = channels[1];
    for (int s = 0; s < numSamples; ++s)
    {
        const double l = std::isfinite(left[s]) ? left[s] : 0.0;
        const double r = std::isfinite(right[s]) ? right[s] : 0.0;
        leftSquares += weight * (l * l - leftSquares);
        rightSquares += weight * (r * r - rightSquares);
        products += weight * (l * r - products);
    }
    // Below -140 dB on either side there is nothing to correlate (and an average decaying towards
    // zero must not read as a correlation).
    constexpr double floor = 1e-14;
    const double both = leftSquares * rightSquares;
    latest.store(leftSquares > floor && rightSquares > floor
                     ? static_cast<float>(std::clamp(products / std::sqrt(both), -1.0, 1.0))
                     : std::numeric_limits<float>::quiet_NaN(),
                 std::memory_order_relaxed);
}
