#include "Engine/EQOptimizedProcessor.h"

#include <algorithm>

EQOptimizedProcessor::EQOptimizedProcessor(const std::atomic<float>& rmsTimeMs, BandLayout initialLayout,
                                           int maxChannels)
    : bandLayout(std::move(initialLayout)), rmsTime(rmsTimeMs), numChannels(std::max(maxChannels, 0))
{
    bandLayout.resolution = std::clamp(bandLayout.resolution, 0, BandLayout::numResolutions - 1);
}

void EQOptimizedProcessor::setRmsTime(float milliseconds)
{
    const juce::SpinLock::ScopedLockType scopedLock(lock);
    if (filterBank != nullptr)
        filterBank->setRmsTime(milliseconds);
}

void EQOptimizedProcessor::getLevels(std::vector<float>& levels, std::vector<float>& levelChanges)
{
    const juce::SpinLock::ScopedLockType scopedLock(lock);
    if (filterBank != nullptr)
        filterBank->getLevels(levels, levelChanges);
}

void EQOptimizedProcessor::setResolution(int resolution)
{
    if (resolution < 0 || resolution >= BandLayout::numResolutions)
        return;

    const juce::SpinLock::ScopedLockType scopedLock(lock);
    bandLayout = BandLayout(resolution);
    // Before the first prepare there is no sample rate to build for: the resolution waits for it.
    if (prepared)
        rebuild();
}

int EQOptimizedProcessor::getResolution()
{
    const juce::SpinLock::ScopedLockType scopedLock(lock);
    return bandLayout.resolution;
}

size_t EQOptimizedProcessor::getNumBands()
{
    const juce::SpinLock::ScopedLockType scopedLock(lock);
    return bandLayout.bands.size();
}

BandLayout EQOptimizedProcessor::getBandLayout()
{
    const juce::SpinLock::ScopedLockType scopedLock(lock);
    return bandLayout;
}

uint64_t EQOptimizedProcessor::getNumLevelUpdates()
{
    const juce::SpinLock::ScopedLockType scopedLock(lock);
    return filterBank != nullptr ? filterBank->getNumLevelUpdates() : 0;
}

float EQOptimizedProcessor::getRmsTime()
{
    const juce::SpinLock::ScopedLockType scopedLock(lock);
    return filterBank != nullptr ? filterBank->getRmsTime() : 0.0f;
}

void EQOptimizedProcessor::prepare(double newSampleRate, int /*blockSize: the analysis works on any*/)
{
    const juce::SpinLock::ScopedLockType scopedLock(lock);
    sampleRate = newSampleRate;
    prepared = true;
    rebuild();
}

void EQOptimizedProcessor::process(const float* const* channels, int numSamples,
                                   int numChannelsGiven) noexcept
{
    const juce::SpinLock::ScopedLockType scopedLock(lock);
    if (filterBank == nullptr || bandLayout.bands.empty())
        return;

    filterBank->process(channels, numSamples, std::clamp(numChannelsGiven, 0, numChannels));
}

// Called with the lock held. The old bank goes only once the new one exists.
void EQOptimizedProcessor::rebuild()
{
    bandLayout.computeBands(sampleRate);
    auto newBank = createFilterBank(bandLayout);
    newBank->setRmsTime(rmsTime.load());
    // One set of coefficients serves every channel.
    loadBandCoefficients(*newBank, bandLayout);
    filterBank = std::move(newBank);
    layoutGeneration.fetch_add(1, std::memory_order_acq_rel);
}
