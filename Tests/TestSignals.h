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

inline std::vector<float> negated(std::vector<float> samples)
{
    for (auto& s : samples)
        s = -s;
    return samples;
}
} // namespace testsignals
