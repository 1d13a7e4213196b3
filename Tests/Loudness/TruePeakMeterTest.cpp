// True peak against the kind of signal EBU Tech 3341's true-peak cases are: sines whose samples
// miss their crests (a quarter, sixth or eighth of the rate with the phase that puts the crests
// between samples), whose true peak is their amplitude; held to the +0.2/-0.4 dB Tech 3341
// allows. The sample peak reads up to 3 dB lower; the true peak must not.
#include "Loudness/TruePeakMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
float truePeakDb(const std::vector<float>& left, const std::vector<float>& right, int blockSize)
{
    TruePeakMeter meter;
    meter.prepare(2);
    for (size_t at = 0; at < left.size(); at += static_cast<size_t>(blockSize))
    {
        const int count =
            static_cast<int>(std::min<size_t>(static_cast<size_t>(blockSize), left.size() - at));
        const float* channels[] = {left.data() + at, right.data() + at};
        meter.process(channels, count, 2);
    }
    return 20.0f * std::log10(meter.peak());
}

/** A sine faded in over its first 50 ms (a sudden start rings above the amplitude in any
    band-limited reading of it, as it would in a converter). */
std::vector<float> sine(double rate, double frequency, double amplitude, double phaseDegrees,
                        double seconds = 1.0)
{
    const double pi = std::acos(-1.0);
    std::vector<float> samples(static_cast<size_t>(seconds * rate));
    const double fade = 0.05 * rate;
    for (size_t n = 0; n < samples.size(); ++n)
    {
        const double t = static_cast<double>(n);
        const double gain = t < fade ? 0.5 - 0.5 * std::cos(pi * t / fade) : 1.0;
        samples[n] = static_cast<float>(
            gain * amplitude * std::sin(2.0 * pi * frequency * t / rate + phaseDegrees * pi / 180.0));
    }
    return samples;
}
} // namespace

TEST(TruePeakMeter, SinesWhoseSamplesMissTheirCrestsReadTheirAmplitude)
{
    struct Case
    {
        double rate, divisor, amplitude, phase;
    };
    const Case cases[] = {
        {48000, 4, 0.5, 0.0},   {48000, 4, 0.5, 45.0}, {48000, 6, 0.5, 60.0}, {48000, 8, 0.5, 67.5},
        {48000, 4, 1.41, 45.0}, // samples at 0 dBFS, the waveform +3 dBTP
        {44100, 4, 0.5, 45.0},  {96000, 4, 0.5, 45.0}, {96000, 8, 0.5, 67.5}, {192000, 6, 0.5, 60.0},
    };
    for (const auto& c : cases)
    {
        const auto left = sine(c.rate, c.rate / c.divisor, c.amplitude, c.phase);
        const std::vector<float> silent(left.size(), 0.0f);
        const double expected = 20.0 * std::log10(c.amplitude);
        const float measured = truePeakDb(silent, left, 512);
        EXPECT_LE(measured, expected + 0.2)
            << c.rate << " Hz, rate/" << c.divisor << ", " << c.phase << " deg";
        EXPECT_GE(measured, expected - 0.4)
            << c.rate << " Hz, rate/" << c.divisor << ", " << c.phase << " deg";
    }
}

TEST(TruePeakMeter, TonesAcrossTheBandAndAnyBlocks)
{
    // Any tone up to 20 kHz at 48 kHz, at a phase that hides its crest, reads its amplitude within
    // the tolerance; the blocks do not change a bit of it.
    for (const double frequency : {20.0, 997.0, 5000.0, 12000.0, 15000.0, 19000.0, 20000.0})
    {
        const auto left = sine(48000, frequency, 0.25, 33.0, 0.5);
        const float measured = truePeakDb(left, left, 480);
        EXPECT_LE(measured, -12.04 + 0.2) << frequency;
        EXPECT_GE(measured, -12.04 - 0.4) << frequency;
        for (const int blockSize : {1, 33, 4096})
            EXPECT_EQ(truePeakDb(left, left, blockSize), measured)
                << frequency << " Hz in blocks of " << blockSize;
    }
}

TEST(TruePeakMeter, SilenceAndNonFiniteSamplesReadNothing)
{
    std::vector<float> samples(1000, 0.0f);
    EXPECT_EQ(truePeakDb(samples, samples, 100), -INFINITY);
    samples[10] = NAN;
    samples[20] = INFINITY;
    EXPECT_EQ(truePeakDb(samples, samples, 100), -INFINITY);
}

TEST(TruePeakMeter, NeverReadsBelowTheSamplePeak)
{
    // The samples are among the interpolated values (the first phase is a pure delay): noise,
    // clicks and a full-scale square read at least their largest sample. (An interpolator whose
    // phases all fall between the samples read a quarter-rate sine 0.17 dB under its samples.)
    std::vector<float> noise(48000), square(48000), click(48000, 0.0f);
    uint32_t seed = 12345;
    float largest = 0.0f;
    for (size_t n = 0; n < noise.size(); ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        noise[n] = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        largest = std::max(largest, std::fabs(noise[n]));
        square[n] = (n / 24) % 2 == 0 ? 1.0f : -1.0f;
    }
    click[24000] = 0.9f;
    EXPECT_GE(truePeakDb(noise, noise, 480), 20.0f * std::log10(largest) - 1e-4f);
    EXPECT_GE(truePeakDb(square, square, 480), -1e-4f);
    EXPECT_GE(truePeakDb(click, click, 480), 20.0f * std::log10(0.9f) - 1e-4f);
}
