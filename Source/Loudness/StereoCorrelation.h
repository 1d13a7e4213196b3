#pragma once

#include <atomic>
#include <limits>

/** The correlation of left and right, -1 to +1: the mean of their product over the root of the
    means of their squares, each mean an exponential average over the RMS time, sample by sample
    (so the same whatever the blocks). +1 for one signal on both sides, -1 for one side inverted,
    near 0 for unrelated signals; none (NaN) for silence or a single channel. */
class StereoCorrelation
{
public:
    /** The averaging time in milliseconds at the rate; keeps the averages. */
    void setTime(double sampleRate, float milliseconds) noexcept;
    void reset() noexcept;
    /** Audio thread: no allocation. */
    void process(const float* const* channels, int numSamples, int numChannels) noexcept;
    /** The newest correlation, from any thread; NaN where there is none. */
    float correlation() const noexcept { return latest.load(std::memory_order_relaxed); }

private:
    double weight = 1.0;
    double leftSquares = 0.0, rightSquares = 0.0, products = 0.0;
    std::atomic<float> latest{std::numeric_limits<float>::quiet_NaN()};
};
