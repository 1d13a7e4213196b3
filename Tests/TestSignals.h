#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace testsignals
{
/** amplitude * sin(2 pi f n / fs + phase) for n in [start, start + count). */
inline std::vector<float> sine(double frequency, double sampleRate, size_t count, float amplitude = 1.0f,
                               size_t start = 0)
{
    std::vector<float> samples(count);
    for (size_t n = 0; n < count; ++n)
        samples[n] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency *
                                                             static_cast<double>(start + n) / sampleRate));
    return samples;
}

/** Uniform noise between -amplitude and +amplitude from a linear congruential generator: the
    same samples for the same seed everywhere. */
inline std::vector<float> uniformNoise(size_t count, float amplitude, uint32_t seed)
{
    std::vector<float> samples(count);
    for (auto& s : samples)
    {
        seed = seed * 1664525u + 1013904223u;
        s = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return samples;
}

/** Pink noise: uniform noise of amplitude 0.2 through Paul Kellet's economical filter. */
inline std::vector<float> pinkNoise(size_t count, uint32_t seed)
{
    const auto white = uniformNoise(count, 0.2f, seed);
    std::vector<float> pink(count);
    double b0 = 0, b1 = 0, b2 = 0;
    for (size_t n = 0; n < count; ++n)
    {
        const double w = white[n];
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        pink[n] = static_cast<float>(0.25 * (b0 + b1 + b2 + w * 0.1848));
    }
    return pink;
}

inline std::vector<float> negated(std::vector<float> samples)
{
    for (auto& s : samples)
        s = -s;
    return samples;
}
} // namespace testsignals
