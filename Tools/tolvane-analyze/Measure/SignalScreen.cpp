#include "Measure/SignalScreen.h"

#include <algorithm>
#include <cmath>

namespace
{
double decibels(double value)
{
    return value > 0.0 ? 20.0 * std::log10(value) : -200.0;
}
} // namespace

SignalScreen::SignalScreen(int numChannels, double sampleRate, double floorDecibels)
    : channels(static_cast<size_t>(std::max(numChannels, 0))), rate(sampleRate), floor(floorDecibels)
{
}

void SignalScreen::process(const float* const* input, int numSamples) noexcept
{
    const auto minimumDropout = static_cast<int64_t>(std::ceil(dropoutSeconds * rate));
    for (size_t c = 0; c < channels.size(); ++c)
    {
        auto& channel = channels[c];
        const float* values = input[c];
        // The sums in four running parts (the processor adds them side by side), and whether any
        // sample is clipped or zero: a block with neither, the usual case, needs no more than that.
        double sums[4] = {}, squares[4] = {};
        bool special = false;
        int n = 0;
        for (; n + 4 <= numSamples; n += 4)
            for (int k = 0; k < 4; ++k)
            {
                const auto sample = static_cast<double>(values[n + k]);
                sums[k] += sample;
                squares[k] += sample * sample;
                special |= (std::abs(values[n + k]) >= clipLevel) | (values[n + k] == 0.0f);
            }
        for (; n < numSamples; ++n)
        {
            const auto sample = static_cast<double>(values[n]);
            sums[0] += sample;
            squares[0] += sample * sample;
            special |= (std::abs(values[n]) >= clipLevel) | (values[n] == 0.0f);
        }
        channel.sum += (sums[0] + sums[1]) + (sums[2] + sums[3]);
        channel.sumOfSquares += (squares[0] + squares[1]) + (squares[2] + squares[3]);
        if (!special && numSamples > 0)
        {
            // Signal throughout: a run of zeros before it ends here.
            if (channel.signalSeen && channel.zeroRun >= minimumDropout)
            {
                ++channel.dropouts;
                channel.longestDropout = std::max(channel.longestDropout, channel.zeroRun);
            }
            channel.zeroRun = 0;
            channel.endClipRun();
            channel.signalSeen = true;
            continue;
        }
        for (n = 0; n < numSamples; ++n)
        {
            const float sample = values[n];
            if (std::abs(sample) >= clipLevel)
                ++channel.clipRun;
            else
                channel.endClipRun();
            if (sample == 0.0f)
            {
                ++channel.zeroRun;
                continue;
            }
            // A run of zeros ends inside the signal: a dropout when long enough.
            if (channel.signalSeen && channel.zeroRun >= minimumDropout)
            {
                ++channel.dropouts;
                channel.longestDropout = std::max(channel.longestDropout, channel.zeroRun);
            }
            channel.zeroRun = 0;
            channel.signalSeen = true;
        }
    }
    samples += numSamples;
}

void SignalScreen::Channel::endClipRun() noexcept
{
    if (clipRun >= clipRunMinimum)
    {
        clipped += clipRun;
        ++clipRuns;
        longestClipRun = std::max(longestClipRun, clipRun);
    }
    clipRun = 0;
}

std::vector<SignalScreen::Flag> SignalScreen::flags() const
{
    std::vector<Flag> found;
    if (samples == 0)
        return found;
    const auto count = static_cast<double>(samples);
    std::vector<double> levels;
    for (const auto& channel : channels)
        levels.push_back(decibels(std::sqrt(channel.sumOfSquares / count)));
    for (size_t c = 0; c < channels.size(); ++c)
    {
        // A run at the rail still going on at the end counts as it stands.
        auto channel = channels[c];
        channel.endClipRun();
        const auto number = static_cast<double>(c + 1);
        if (channel.clipped > 0)
            found.push_back({"clipping",
                             {{"channel", number},
                              {"samples", static_cast<double>(channel.clipped)},
                              {"share", static_cast<double>(channel.clipped) / count},
                              {"longest_run", static_cast<double>(channel.longestClipRun)},
                              {"runs", static_cast<double>(channel.clipRuns)}}});
        if (const double dc = decibels(std::abs(channel.sum / count)); dc >= dcLimitDecibels)
            found.push_back({"dc_offset", {{"channel", number}, {"dbfs", dc}}});
        if (levels[c] < floor)
            found.push_back({"silent_channel", {{"channel", number}, {"dbfs", levels[c]}}});
        // A silent channel beside a sounding one is dead too (a cable, a capsule): both flags.
        if (const double loudest = *std::max_element(levels.begin(), levels.end());
            loudest - levels[c] > deadChannelDecibels)
            found.push_back({"dead_channel", {{"channel", number}, {"below_db", loudest - levels[c]}}});
        if (channel.dropouts > 0)
            found.push_back({"dropouts",
                             {{"channel", number},
                              {"count", static_cast<double>(channel.dropouts)},
                              {"longest_s", static_cast<double>(channel.longestDropout) / rate}}});
    }
    return found;
}
