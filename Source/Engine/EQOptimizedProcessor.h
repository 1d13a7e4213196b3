#pragma once

#include "Engine/AnalysisLock.h"
#include "Engine/EQProcessor.h"
#include "Engine/WideIIRFilter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

/** The analysis controller: owns the band layout and the filter bank built from it, rebuilds both
    when the sample rate or resolution changes, hands every audio block to the bank and serves the
    editor's reads.

    The audio thread never waits for a rebuild: a new layout and bank are built without the
    controller's spin lock and swapped in under it (two pointer exchanges), and the old ones are
    freed after it is released, on the rebuilding thread. Rebuilds and RMS-time changes from
    different threads are serialised by a separate mutex that the audio thread never takes. Under
    the spin lock only swaps, level copies and the block analysis run. Lock order: this lock, the
    bank's lock. */
class EQOptimizedProcessor final : public EQProcessor
{
public:
    /** rmsTimeMs is the current value of the "time" parameter, read at every rebuild; it must
        outlive the controller. numChannels is the most channels the bank will be given. */
    EQOptimizedProcessor(const std::atomic<float>& rmsTimeMs, BandLayout initialLayout, int numChannels);

    void setRmsTime(float milliseconds) override;
    void getLevels(std::vector<float>& levels, std::vector<float>& levelChanges) override;
    void setResolution(int resolution) override;
    int getResolution() override;
    size_t getNumBands() override;
    BandLayout getBandLayout() override;

    /** Counts the rebuilds of layout and bank, so that a reader can tell that its copy of the layout
        is stale even when the band count stayed the same. Lock-free. */
    uint64_t getLayoutGeneration() const noexcept { return layoutGeneration.load(std::memory_order_acquire); }

    /** Level updates the current bank has made; 0 before the first prepare. Counting restarts
        with every rebuild. */
    uint64_t getNumLevelUpdates();

    /** The current bank's RMS time in milliseconds; 0 before the first prepare. */
    float getRmsTime();

    /** Recomputes the layout for the new rate and builds a new, configured filter bank, at the given
        resolution when one is given (a valid one), else at the one last set. Every call rebuilds,
        once, so filter states and level history restart. Allocates, outside the spin lock. */
    void prepare(double sampleRate, int blockSize, std::optional<int> resolution = std::nullopt);

    /** Analyses one block of numSamples samples on numChannels channels (the filter bank's
        argument order); the samples are only read. The bank is told at most the channel count given
        at construction. Does nothing before the first prepare or when the layout has no bands.
        Audio thread: takes only spin locks, allocates nothing and waits at most for a swap or a
        level copy. */
    void process(const float* const* channels, int numSamples, int numChannels) noexcept;

private:
    /** Builds layout and bank for the resolution at the current rate and swaps them in. Called with
        rebuildMutex held. */
    void rebuild(int resolution);

    /** Serialises rebuilds and RMS-time changes; never taken by the audio thread. Guards
        sampleRate, prepared and requestedResolution. */
    std::mutex rebuildMutex;
    double sampleRate = 0.0;
    bool prepared = false;
    int requestedResolution = 0;

    /** Guards the published layout and bank. */
    AnalysisLock lock;
    std::shared_ptr<const BandLayout> bandLayout;
    std::unique_ptr<WideIIRFilter> filterBank;

    const std::atomic<float>& rmsTime;
    const int numChannels;
    std::atomic<uint64_t> layoutGeneration{0};
};
