/*
 * Cuts input of any call size into fixed blocks and passes them to the band level meter. In
 * process, samples go through pending when a block spans calls, or straight from the caller when a
 * whole block is there; both ways end in measureBlock, which silences non-finite samples before
 * the meter and then the observer see them. finish must come last, as it sends the remaining short
 * block and closes the meter.
 */
#include "Measurement/MeasurementRun.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace
{
// Arguments are checked before standardRange, which answers bad ones with an empty range that
// would be reported as too low a rate.
MeasurementBands::Range rangeFor(int bandsPerOctave, double sampleRate)
{
    if (!MeasurementBands::isSupported(bandsPerOctave))
        throw std::invalid_argument("bands per octave must be 1, 3, 6, 12 or 24, not " +
                                    std::to_string(bandsPerOctave));
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
        throw std::invalid_argument("the sample rate must be a positive number of hertz");
    auto range = MeasurementBands::standardRange(bandsPerOctave, sampleRate);
    if (range.bands.empty())
        throw std::invalid_argument("its sample rate of " + std::to_string(sampleRate) +
                                    " Hz is too low for any measurement band");
    return range;
}

// The limit of two matches the two-entry pointer arrays used in process, measureBlock and finish.
int checkedChannels(int numChannels)
{
    if (numChannels < 1 || numChannels > 2)
        throw std::invalid_argument("only mono and stereo are measured, not " + std::to_string(numChannels) +
                                    " channels");
    return numChannels;
}
} // namespace

// Members initialise in declaration order: range must precede meter, which takes its bands, and
// the channel count is checked before it sizes pending.
MeasurementRun::MeasurementRun(int bandsPerOctave, double sampleRate, int channels,
                               const BandLevelMeter::Settings& settings)
    : range(rangeFor(bandsPerOctave, sampleRate)),
      meter(range.bands, sampleRate, checkedChannels(channels), settings), numChannels(channels),
      pending(static_cast<size_t>(channels))
{
    for (auto& channel : pending)
        channel.reserve(blockSize);
    block.resize(blockSize * static_cast<size_t>(numChannels));
    gathered.resize(blockSize * static_cast<size_t>(numChannels));
}

// After a call of 5000 samples, one of 12000 first gives 3192 to complete the pending block, then
// 8192 as a whole block, and leaves 616 pending.
void MeasurementRun::process(const float* const* channels, size_t count, size_t stride)
{
    // Counted on arrival, so samples still pending are included.
    length += static_cast<int64_t>(count);
    size_t done = 0;
    // First whatever completes the block begun by an earlier call.
    if (!pending.front().empty())
    {
        // The channels always hold equally many pending samples, so the first speaks for both.
        const size_t taken = std::min(count, blockSize - pending.front().size());
        for (int c = 0; c < numChannels; ++c)
            for (size_t n = 0; n < taken; ++n)
                pending[static_cast<size_t>(c)].push_back(channels[c][n * stride]);
        done = taken;
        // Still short of a block means this call's samples are all used up.
        if (pending.front().size() < blockSize)
            return;
        const float* whole[2] = {pending[0].data(), numChannels > 1 ? pending[1].data() : nullptr};
        measureBlock(whole, blockSize);
        for (auto& channel : pending)
            channel.clear();
    }
    // Whole blocks straight from the caller's samples (gathered first when strided).
    for (; done + blockSize <= count; done += blockSize)
    {
        const float* from[2] = {channels[0] + done * stride,
                                numChannels > 1 ? channels[1] + done * stride : nullptr};
        if (stride != 1)
            for (int c = 0; c < numChannels; ++c)
            {
                // Each channel has its own blockSize stretch of the buffer, so the second does not
                // overwrite the first.
                float* into = gathered.data() + static_cast<size_t>(c) * blockSize;
                for (size_t n = 0; n < blockSize; ++n)
                    into[n] = from[c][n * stride];
                from[c] = into;
            }
        measureBlock(from, blockSize);
    }
    // The rest waits for the next call, or finish().
    for (int c = 0; c < numChannels; ++c)
        for (size_t n = done; n < count; ++n)
            pending[static_cast<size_t>(c)].push_back(channels[c][n * stride]);
}

void MeasurementRun::measureBlock(const float* const* channels, size_t count)
{
    // The meter reads contiguous finite samples: a block is copied only when they are not.
    bool contiguous = true;
    // Only finiteness is tested, as process has already removed any stride; the first bad sample
    // ends both loops.
    for (int c = 0; c < numChannels && contiguous; ++c)
        for (size_t n = 0; n < count; ++n)
            if (!std::isfinite(channels[c][n]))
            {
                contiguous = false;
                break;
            }
    const float* measured[2] = {channels[0], numChannels > 1 ? channels[1] : nullptr};
    if (!contiguous)
        for (int c = 0; c < numChannels; ++c)
        {
            // Every channel is copied even if only one has a bad sample; count must not exceed
            // blockSize, the room each has here.
            float* copy = block.data() + static_cast<size_t>(c) * blockSize;
            for (size_t n = 0; n < count; ++n)
            {
                const float sample = channels[c][n];
                if (std::isfinite(sample))
                    copy[n] = sample;
                else
                {
                    copy[n] = 0.0f;
                    // Counted per channel: a stereo position bad in both adds two.
                    ++nonFinite;
                }
            }
            measured[c] = copy;
        }
    meter.process(measured, static_cast<int>(count));
    // The pointers lead to the caller's samples or to buffers that are reused, so an observer must
    // copy what it wants to keep.
    if (blockObserver)
        blockObserver(measured, static_cast<int>(count));
}

void MeasurementRun::finish()
{
    // With nothing pending no empty block is measured, but the meter is still finished.
    if (!pending.front().empty())
    {
        const float* rest[2] = {pending[0].data(), numChannels > 1 ? pending[1].data() : nullptr};
        measureBlock(rest, pending.front().size());
        for (auto& channel : pending)
            channel.clear();
    }
    meter.finish();
}
