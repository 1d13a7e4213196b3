#pragma once

#include "Analysis/FilterKernels.h"
#include "Analysis/LevelUpdateCycle.h"
#include "Analysis/SharpBandKernels.h"
#include "Analysis/SmoothedLevels.h"
#include "Analysis/WideIIRFilter.h"
#include "Multirate/HalfbandDecimator.h"

#include <atomic>
#include <cstdint>
#include <vector>

/** The layout's bands as sharp bands: each the 4th-order Butterworth band-pass between its band's
    edges (four sections, skirts of 24 dB per octave and more), run on a multirate bank. Stage 0
    runs at the input rate, each further stage at half the rate of the one before, through
    half-band decimators (in single precision). The bands go in groups of sixteen from the top band
    down, each group at the highest-rate stage any of its bands needs (see stageOf), each band's
    filter designed at its group's rate. The channels' mean is filtered once, in single precision,
    sixteen bands side by side on the widest registers the processor has. Each
    band's squares are summed at its own rate and normalised by the samples summed, so levels,
    level changes, histories and readers work exactly as in the display bank; a sine at a band's
    centre reads 1/sqrt(2) of its amplitude.

    The filters come from the layout: the bank analyses as soon as it is made. process() allocates
    nothing for any channel count and block length. */
class SharpBandBank final : public WideIIRFilter
{
public:
    /** simdLevel must be supported by this processor. */
    explicit SharpBandBank(const BandLayout& bandLayout, SimdLevel simdLevel = bestSimdLevel());

    /** The stage (0 for the input rate) the band between lower and upper needs: the lowest-rate one
        whose decimators pass the band untouched (up to 0.4 of the stage's rate), where the band's
        filter designed at the stage's rate is already down by skirtDecibels at that frequency (so
        what the decimators bend or fold there stays below it), and whose decimators delay the
        signal by no more than the band's own filter does at its centre (so a band's display lags
        at most twice as long as its filter makes it). */
    static size_t stageOf(double lower, double upper, double sampleRate);

    /** The depth of the skirt at a stage's top (see stageOf). */
    static constexpr double skirtDecibels = 75.0;
    /** Input samples the bank takes at a time: its stage buffers are made for that many. */
    static constexpr size_t chunkLength = 512;

    /** The band's lower and upper edge: its centre over and times the square root of the band
        ratio; near the Nyquist frequency the upper one is kept below it and the lower one a band
        ratio under that. */
    static std::pair<double, double> edgesOf(const BandLayout& layout, size_t band);

    /** The stage every band of the layout runs at: its group's (sixteen bands to a group from the
        top band down, each group at the highest-rate stage any of its bands needs). */
    static std::vector<size_t> bandStages(const BandLayout& layout);

    /** A band's filter as the bank runs it at its stage: the gain and each section's recursion
        rounded to single precision, in the form gain (1 - z^-2)^4 over the four recursions (the
        gain in the first section's numerator). */
    static std::vector<BiquadSection<double>> runSections(const BandLayout& layout, size_t band,
                                                          size_t stage);

    size_t getNumStages() const noexcept { return stages.size(); }
    /** The stage a band runs at: its group's. */
    size_t stageOfBand(size_t band) const noexcept { return bandStage[band]; }

    void getLevels(std::vector<float>& levelsOut, std::vector<float>& levelChangesOut) noexcept override
    {
        smoothed.read(levelsOut, levelChangesOut);
    }
    void setRmsTime(float milliseconds) override { smoothed.setRmsTime(milliseconds); }
    void fillHistories(const float* levelsIn, const float* levelChangesIn) noexcept override;
    void continueFrom(const WideIIRFilter& previous) noexcept override;
    uint64_t getNumLevelUpdates() const noexcept override { return updates.getNumUpdates(); }
    float getRmsTime() const noexcept override { return smoothed.getRmsTime(); }
    void reset() noexcept override;
    void process(const float* const* channels, int numSamples, int numChannels) noexcept override;
    const BandLayout* getBandLayout() const noexcept override { return &layout; }
    SimdLevel getSimdLevel() const noexcept override { return simdLevel; }

private:
    struct Stage
    {
        /** The groups of this stage's bands, sixteen to a group. */
        std::vector<SharpBandGroup> groups;
        /** The bands in lane order. */
        std::vector<size_t> bands;
        /** Stage samples summed into the energies since the last level update. */
        uint64_t samplesSummed = 0;
        /** This chunk's signal at the stage's rate. */
        std::vector<float> samples;
        size_t length = 0;
    };

    /** Filters one chunk of the channels' mean (at most chunkLength samples). */
    void filterChunk(const float* const* channels, size_t offset, size_t count, int numChannels) noexcept;
    void updateLevelsIfDue() noexcept;
    /** Back to silence for one band's filter. */
    void restartBand(size_t band) noexcept;

    BandLayout layout;
    SimdLevel simdLevel;
    const filterkernels::FilterKernels* kernels;
    sharpbands::Accumulate accumulate;
    std::vector<Stage> stages;
    std::vector<HalfbandDecimatorOf<float>> decimators; // into stage 1, 2, ...
    std::vector<size_t> bandStage, bandLane;
    size_t paddedBands = 0;
    /** Each band's newest level, kept while its stage has had no sample since. */
    std::vector<float> rawLevels;
    /** The smoothed levels of the last update, and the scratch of the next. */
    std::vector<float> levels;
    SmoothedLevels smoothed;
    LevelUpdateCycle updates;
};
