#include "Analysis/CompareGate.h"

#include <algorithm>
#include <cmath>

void CompareGate::setSampleRate(double sampleRate) noexcept
{
    const bool stopped = silentRun >= silenceLimit;
    silenceLimit = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(sampleRate)));
    silentRun = stopped ? silenceLimit : std::min(silentRun, silenceLimit - 1);
}

int CompareGate::admit(const float* const* channels, int numChannels, int numSamples) noexcept
{
    const int count = std::max(numSamples, 0);
    bool given = channels != nullptr && numChannels > 0;
    for (int ch = 0; given && ch < numChannels; ++ch)
        given = channels[ch] != nullptr;
    if (!given)
    {
        silentRun = silenceLimit;
        signal.store(false, std::memory_order_release);
        return count;
    }

    // The first and the last non-zero sample over all channels (-0 is silence too).
    int first = count, last = -1;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* samples = channels[ch];
        for (int s = 0; s < std::min(first, count); ++s)
            if (samples[s] != 0.0f)
            {
                first = s;
                break;
            }
        for (int s = count - 1; s > last; --s)
            if (samples[s] != 0.0f)
            {
                last = s;
                break;
            }
    }

    const bool wasStopped = silentRun >= silenceLimit;
    if (last < 0)
        silentRun = std::min(silentRun + count, silenceLimit);
    else
        silentRun = std::min<int64_t>(count - 1 - last, silenceLimit);
    signal.store(silentRun < silenceLimit, std::memory_order_release);
    // Running, the whole block is analysed (the silence that stops it included); stopped, from the
    // first non-zero sample on.
    return wasStopped ? first : 0;
}
