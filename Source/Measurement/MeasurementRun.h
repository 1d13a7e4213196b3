#pragma once

#include "Measurement/BandLevelMeter.h"
#include "Measurement/MeasurementBands.h"

#include <cstdint>
#include <functional>
#include <vector>

/** One input's measurement as every caller runs it (the command line, the Python module): the
    standard bands for the rate, the meter, and the samples fed to it in blocks of blockSize
    whatever the caller's own (the meter's sums depend on where calls cut the input, in their last
    bits), each sample that is not a finite number measured as silence and counted. */
class MeasurementRun
{
public:
    /** The samples a block of the meter: what the program reads from a file at a time. */
    static constexpr size_t blockSize = 8192;

    /** Throws std::invalid_argument when the rate leaves no band (naming the rate), or for a
        channel count outside 1 to 2. */
    MeasurementRun(int bandsPerOctave, double sampleRate, int numChannels,
                   const BandLevelMeter::Settings& settings);

    /** The bands measured and those the rate leaves out. */
    const MeasurementBands::Range& getRange() const noexcept { return range; }
    BandLevelMeter& getMeter() noexcept { return meter; }
    const BandLevelMeter& getMeter() const noexcept { return meter; }

    /** Feeds count samples of each channel, each channel's next sample `stride` floats after the
        one before (1: contiguous); any count, any number of calls. */
    void process(const float* const* channels, size_t count, size_t stride = 1);

    /** Measures what is left and lets the meter finish; the last call. */
    void finish();

    /** Samples that were not finite numbers (NaN or infinite), measured as silence. */
    int64_t getNonFinite() const noexcept { return nonFinite; }
    /** Samples fed so far, per channel. */
    int64_t getLength() const noexcept { return length; }

    /** Called with each block as measured (after the non-finite samples became silence), for
        what else reads the same samples (the screening). */
    template <typename Observer>
    void setBlockObserver(Observer observer)
    {
        blockObserver = std::move(observer);
    }

private:
    void measureBlock(const float* const* channels, size_t count);

    MeasurementBands::Range range;
    BandLevelMeter meter;
    int numChannels;
    std::vector<std::vector<float>> pending; // per channel, fewer than blockSize samples
    std::vector<float> gathered;             // a strided block, gathered
    std::vector<float> block;                // a block with samples that were not finite, as measured
    int64_t nonFinite = 0, length = 0;
    std::function<void(const float* const*, int)> blockObserver;
};
