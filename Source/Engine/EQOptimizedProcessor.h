#pragma once

#include "Engine/EQProcessor.h"
#include "Engine/WideIIRFilter.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

/** The analysis controller: owns the band layout and the filter bank built from it, rebuilds both
    when the sample rate, block size or resolution changes, hands every audio block to the bank and
    serves the editor's reads.

    One spin lock serialises all of it, so the audio thread, the message thread and the host's
    threads can use the controller at once. Lock order: the graph's lock, this lock, the bank's
    lock. */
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

    /** Recomputes the layout for the new rate and builds a new, configured filter bank. Every call
        rebuilds, so filter states and level history restart. Allocates. */
    void prepare(double sampleRate, int blockSize);

    /** Analyses one block of numSamples samples on numChannels channels (the filter bank's
        argument order); the samples are only read. The bank is told at
        most the channel count given at construction. Does nothing before the first prepare or when
        the layout has no bands. Audio thread: takes only spin locks and allocates nothing. */
    void process(const float* const* channels, int numSamples, int numChannels) noexcept;

private:
    void rebuild();

    juce::SpinLock lock;
    BandLayout bandLayout;
    const std::atomic<float>& rmsTime;
    std::unique_ptr<WideIIRFilter> filterBank;
    double sampleRate = 0.0;
    const int numChannels;
    bool prepared = false;
    std::atomic<uint64_t> layoutGeneration{0};
};
