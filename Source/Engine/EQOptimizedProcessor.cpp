#include "Engine/EQOptimizedProcessor.h"

#include <algorithm>

EQOptimizedProcessor::EQOptimizedProcessor(const std::atomic<float>& rmsTimeMs, BandLayout initialLayout,
                                           int maxChannels)
    : rmsTime(rmsTimeMs), numChannels(std::max(maxChannels, 0))
{
    initialLayout.resolution = std::clamp(initialLayout.resolution, 0, BandLayout::numResolutions - 1);
    requestedResolution = initialLayout.resolution;
    bandLayout = std::make_shared<const BandLayout>(std::move(initialLayout));
}

void EQOptimizedProcessor::setRmsTime(float milliseconds)
{
    // The bank allocates its new histories before it takes its own lock; the mutex keeps the bank
    // from being replaced meanwhile, so the controller's spin lock is not needed.
    const std::lock_guard<std::mutex> rebuilding(rebuildMutex);
    if (filterBank != nullptr)
        filterBank->setRmsTime(milliseconds);
}

void EQOptimizedProcessor::getLevels(std::vector<float>& levels, std::vector<float>& levelChanges)
{
    const AnalysisLock::ScopedLockType scopedLock(lock);
    if (filterBank != nullptr)
        filterBank->getLevels(levels, levelChanges);
}

void EQOptimizedProcessor::setResolution(int resolution)
{
    if (resolution < 0 || resolution >= BandLayout::numResolutions)
        return;

    const std::lock_guard<std::mutex> rebuilding(rebuildMutex);
    requestedResolution = resolution;
    if (prepared)
    {
        rebuild(resolution);
        return;
    }
    // Before the first prepare there is no sample rate to build for: the resolution waits for it.
    auto waiting = std::make_shared<const BandLayout>(resolution);
    const AnalysisLock::ScopedLockType scopedLock(lock);
    bandLayout.swap(waiting);
}

int EQOptimizedProcessor::getResolution()
{
    const AnalysisLock::ScopedLockType scopedLock(lock);
    return bandLayout->resolution;
}

size_t EQOptimizedProcessor::getNumBands()
{
    const AnalysisLock::ScopedLockType scopedLock(lock);
    return bandLayout->bands.size();
}

BandLayout EQOptimizedProcessor::getBandLayout()
{
    std::shared_ptr<const BandLayout> published;
    {
        const AnalysisLock::ScopedLockType scopedLock(lock);
        published = bandLayout;
    }
    return *published; // copied outside the lock
}

uint64_t EQOptimizedProcessor::getNumLevelUpdates()
{
    const AnalysisLock::ScopedLockType scopedLock(lock);
    return filterBank != nullptr ? filterBank->getNumLevelUpdates() : 0;
}

float EQOptimizedProcessor::getRmsTime()
{
    const AnalysisLock::ScopedLockType scopedLock(lock);
    return filterBank != nullptr ? filterBank->getRmsTime() : 0.0f;
}

void EQOptimizedProcessor::prepare(double newSampleRate, int /*blockSize: the analysis works on any*/,
                                   std::optional<int> resolution)
{
    const std::lock_guard<std::mutex> rebuilding(rebuildMutex);
    if (resolution && *resolution >= 0 && *resolution < BandLayout::numResolutions)
        requestedResolution = *resolution;
    sampleRate = newSampleRate;
    prepared = true;
    rebuild(requestedResolution);
}

void EQOptimizedProcessor::process(const float* const* channels, int numSamples,
                                   int numChannelsGiven) noexcept
{
    const AnalysisLock::ScopedLockType scopedLock(lock);
    if (filterBank == nullptr || bandLayout->bands.empty())
        return;

    filterBank->process(channels, numSamples, std::clamp(numChannelsGiven, 0, numChannels));
}

void EQOptimizedProcessor::rebuild(int resolution)
{
    auto layout = std::make_shared<BandLayout>(resolution);
    layout->computeBands(sampleRate);
    std::unique_ptr<WideIIRFilter> bank = createFilterBank(*layout);
    bank->setRmsTime(rmsTime.load());
    // One set of coefficients serves every channel.
    loadBandCoefficients(*bank, *layout);
    std::shared_ptr<const BandLayout> published = std::move(layout);

    {
        const AnalysisLock::ScopedLockType scopedLock(lock);
        bandLayout.swap(published);
        filterBank.swap(bank);
    }
    layoutGeneration.fetch_add(1, std::memory_order_acq_rel);
    // The old layout and bank go here, after the lock, on this thread.
}
