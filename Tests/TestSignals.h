#pragma once

#include <cmath>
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

inline std::vector<float> negated(std::vector<float> samples)
{
    for (auto& s : samples)
        s = -s;
    return samples;
}
} // namespace testsignals
