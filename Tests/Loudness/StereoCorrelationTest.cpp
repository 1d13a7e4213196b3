// The correlation meter over the cases a mixer reads it for.
#include "Loudness/StereoCorrelation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
float correlationOf(const std::vector<float>& left, const std::vector<float>& right, int numChannels = 2,
                    int blockSize = 256)
{
    StereoCorrelation meter;
    meter.setTime(48000.0, 300.0f);
    for (size_t at = 0; at < left.size(); at += static_cast<size_t>(blockSize))
    {
        const int count =
            static_cast<int>(std::min<size_t>(static_cast<size_t>(blockSize), left.size() - at));
        const float* channels[] = {left.data() + at, right.data() + at};
        meter.process(channels, count, numChannels);
    }
    return meter.correlation();
}
} // namespace

TEST(StereoCorrelation, CentredInvertedUnrelatedAndQuadratureSignals)
{
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    const size_t n = 96000;
    std::vector<float> a(n), b(n), inverted(n), quadrature(n), sine(n);
    const double pi = std::acos(-1.0);
    for (size_t i = 0; i < n; ++i)
    {
        a[i] = noise(random);
        b[i] = noise(random);
        inverted[i] = -a[i];
        sine[i] = static_cast<float>(std::sin(2.0 * pi * 1000.0 * static_cast<double>(i) / 48000.0));
        quadrature[i] = static_cast<float>(std::cos(2.0 * pi * 1000.0 * static_cast<double>(i) / 48000.0));
    }
    EXPECT_NEAR(correlationOf(a, a), 1.0f, 1e-6f);
    EXPECT_NEAR(correlationOf(a, inverted), -1.0f, 1e-6f);
    // Unrelated noise: the average over 300 ms holds some 2 * 0.3 * 48000 independent products,
    // so its spread is about 1 / sqrt(14400) = 0.008; 0.05 is six of them.
    EXPECT_NEAR(correlationOf(a, b), 0.0f, 0.05f);
    EXPECT_NEAR(correlationOf(sine, quadrature), 0.0f, 0.01f);
    // A louder right side changes nothing.
    std::vector<float> louder(a);
    for (auto& x : louder)
        x *= 8.0f;
    EXPECT_NEAR(correlationOf(a, louder), 1.0f, 1e-6f);
}

TEST(StereoCorrelation, NoneForSilenceOrOneChannelAndTheSameWhateverTheBlocks)
{
    std::vector<float> silence(48000, 0.0f), tone(48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    EXPECT_TRUE(std::isnan(correlationOf(silence, silence)));
    EXPECT_TRUE(std::isnan(correlationOf(tone, silence)));
    EXPECT_TRUE(std::isnan(correlationOf(tone, tone, 1)));
    std::vector<float> other(tone);
    for (size_t i = 0; i < other.size(); ++i)
        other[i] += static_cast<float>(0.5 * std::cos(0.011 * static_cast<double>(i)));
    const float reference = correlationOf(tone, other, 2, 4096);
    for (const int blockSize : {1, 17, 480})
        EXPECT_EQ(correlationOf(tone, other, 2, blockSize), reference) << blockSize;
}
