#pragma once

// What the measure command's tests share: the fixture that runs "tolvane-analyze measure" on files
// it writes, and test signals of their own.
#include "Output/HistorySpectrogram.h"

#include "AnalyzerFixture.h"
#include "TestSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <complex>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

class Measure : public Analyzer
{
protected:
    /** The summary CSV: for each label its Leq, Lmax and Lmin. */
    std::map<juce::String, std::array<double, 3>> readSummary(const juce::String& name) const
    {
        std::map<juce::String, std::array<double, 3>> levels;
        const auto rows = readCsv(path(name));
        for (size_t i = 1; i < rows.size(); ++i)
            levels[rows[i][1]] = {rows[i][5].getDoubleValue(), rows[i][6].getDoubleValue(),
                                  rows[i][7].getDoubleValue()};
        return levels;
    }

    RunResult measure(const juce::StringArray& arguments) const
    {
        juce::StringArray all{"measure"};
        all.addArray(arguments);
        return run(all);
    }
};

namespace measuretest
{
/** Pink noise with an exact spectrum: every frequency bin from 10 Hz up at a power falling as
    1/f with a random phase, so each fractional-octave band holds the same power. */
inline std::vector<float> exactPinkNoise(int log2Length, double sampleRate, float rms)
{
    const size_t n = size_t{1} << log2Length;
    std::vector<std::complex<double>> bins(n);
    juce::Random random(61);
    for (size_t k = 1; k < n / 2; ++k)
    {
        const double frequency = static_cast<double>(k) * sampleRate / static_cast<double>(n);
        if (frequency < 10.0)
            continue;
        bins[k] = std::polar(1.0 / std::sqrt(frequency), 2.0 * M_PI * random.nextDouble());
        bins[n - k] = std::conj(bins[k]);
    }
    // In-place radix-2 transform (the inverse, up to scale: the conjugate symmetry makes it real).
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(bins[i], bins[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto step = std::polar(1.0, 2.0 * M_PI / static_cast<double>(length));
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < length / 2; ++k, w *= step)
            {
                const auto even = bins[start + k], odd = bins[start + k + length / 2] * w;
                bins[start + k] = even + odd;
                bins[start + k + length / 2] = even - odd;
            }
        }
    }
    double sum = 0.0;
    for (const auto& bin : bins)
        sum += bin.real() * bin.real();
    const double scale = rms / std::sqrt(sum / static_cast<double>(n));
    std::vector<float> samples(n);
    for (size_t i = 0; i < n; ++i)
        samples[i] = static_cast<float>(bins[i].real() * scale);
    return samples;
}

inline double energyMean(double levelA, double lengthA, double levelB, double lengthB)
{
    return 10.0 *
           std::log10((std::pow(10.0, levelA / 10.0) * lengthA + std::pow(10.0, levelB / 10.0) * lengthB) /
                      (lengthA + lengthB));
}
} // namespace measuretest
