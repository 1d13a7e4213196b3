#include "Loudness/StripMeters.h"

#include <cmath>
#include <limits>

void StripMeters::prepare(double sampleRate, int numChannels, float rmsTimeMs)
{
    rate = sampleRate;
    loudness.prepare(sampleRate, numChannels);
    truePeak.prepare(numChannels);
    time = rmsTimeMs;
    pendingTime.store(rmsTimeMs, std::memory_order_release);
    correlation.setTime(sampleRate, rmsTimeMs);
    correlation.reset();
    truePeakLevel.store(0.0f, std::memory_order_release);
}

void StripMeters::process(const float* const* channels, int numSamples, int numChannels) noexcept
{
    if (rate <= 0.0)
        return;
    if (const float wanted = pendingTime.load(std::memory_order_acquire); wanted != time)
    {
        time = wanted;
        correlation.setTime(rate, time);
    }
    if (loudness.process(channels, numSamples, numChannels))
    {
        truePeak.reset();
        correlation.reset();
    }
    truePeak.process(channels, numSamples, numChannels);
    truePeakLevel.store(truePeak.peak(), std::memory_order_release);
    correlation.process(channels, numSamples, numChannels);
}

StripMeters::Figures StripMeters::figures() const noexcept
{
    const float peak = truePeakLevel.load(std::memory_order_acquire);
    return {loudness.figures(),
            peak > 0.0f ? 20.0f * std::log10(peak) : -std::numeric_limits<float>::infinity(),
            correlation.correlation()};
}
