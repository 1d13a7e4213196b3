#include "Analysis/EQOptimizedProcessor.h"

#include "Analysis/DisplayFilterBank.h"
#include "Analysis/SharpBandBank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace
{
/** The side signal is made and measured in pieces of this many samples. */
constexpr size_t sideBlockSize = 512;
} // namespace

EQOptimizedProcessor::EQOptimizedProcessor(const std::atomic<float>& rmsTimeMs, BandLayout initialLayout,
                                           int maxChannels)
    : rmsTime(rmsTimeMs), numChannels(std::max(maxChannels, 0))
{
    initialLayout.resolution = std::clamp(initialLayout.resolution, 0, BandLayout::numResolutions - 1);
    requestedResolution = initialLayout.resolution;
    bandLayout = std::make_shared<const BandLayout>(std::move(initialLayout));
}

EQOptimizedProcessor::~EQOptimizedProcessor()
{
    // No audio thread runs any more: everything handed over is ours again.
    delete incoming.exchange(nullptr);
    delete running.exchange(nullptr);
    delete retired.exchange(nullptr);
}

void EQOptimizedProcessor::setRmsTime(float milliseconds)
{
    const std::lock_guard<std::mutex> rebuilding(rebuildMutex);
    if (!prepared)
        return;

    std::shared_ptr<const BandLayout> layout;
    uint64_t lineage = 0;
    {
        const std::lock_guard<std::mutex> reading(readerMutex);
        if (const Analysis* current = newest())
        {
            layout = current->layout;
            lineage = current->lineage;
        }
    }
    if (layout == nullptr)
        return;

    auto analysis = makeAnalysis(layout, milliseconds);
    analysis->lineage = lineage;

    // The new histories start full of the newest smoothed levels: the display goes on from there
    // at the new time instead of falling back to silence.
    std::vector<float> levels(layout->bands.size()), changes(levels.size());
    {
        const std::lock_guard<std::mutex> reading(readerMutex);
        if (const Analysis* current = newest(); current != nullptr && current->lineage == lineage)
        {
            current->bank->getLevels(levels, changes);
            const auto from = current->banks();
            const auto to = analysis->banks();
            for (size_t b = 1; b < from.size(); ++b)
                if (from[b] != nullptr && to[b] != nullptr)
                {
                    std::vector<float> otherLevels(levels.size()), otherChanges(levels.size());
                    from[b]->getLevels(otherLevels, otherChanges);
                    to[b]->fillHistories(otherLevels.data(), otherChanges.data());
                }
        }
    }
    analysis->bank->fillHistories(levels.data(), changes.data());
    handOver(std::move(analysis), PausePoint::rmsTimeChange);
}

void EQOptimizedProcessor::getLevels(std::vector<float>& levels, std::vector<float>& levelChanges)
{
    const std::lock_guard<std::mutex> reading(readerMutex);
    if (Analysis* current = newest())
    {
        pauseAt(PausePoint::levelRead);
        current->bank->getLevels(levels, levelChanges);
    }
}

bool EQOptimizedProcessor::getCompareLevels(std::vector<float>& levels, std::vector<float>& levelChanges)
{
    const std::lock_guard<std::mutex> reading(readerMutex);
    Analysis* current = newest();
    if (current == nullptr || current->compareBank == nullptr)
        return false;
    current->compareBank->getLevels(levels, levelChanges);
    return true;
}

void EQOptimizedProcessor::setCompare(bool compare)
{
    changeAndRebuild(compareEnabled, compare);
}

void EQOptimizedProcessor::setCorrelation(bool correlation)
{
    changeAndRebuild(correlationEnabled, correlation);
}

bool EQOptimizedProcessor::getStereoBandLevels(std::vector<float>& left, std::vector<float>& right,
                                               std::vector<float>& mid)
{
    const std::lock_guard<std::mutex> reading(readerMutex);
    Analysis* current = newest();
    if (current == nullptr || current->leftBank == nullptr)
        return false;
    const size_t count = current->layout->bands.size();
    std::vector<float> changes(count);
    for (auto* levels : {&left, &right, &mid})
        levels->resize(count);
    current->leftBank->getLevels(left, changes);
    current->rightBank->getLevels(right, changes);
    (current->midBank != nullptr ? *current->midBank : *current->bank).getLevels(mid, changes);
    return true;
}

float EQOptimizedProcessor::correlationOf(double leftSquare, double rightSquare, double midSquare) noexcept
{
    constexpr double floor = 1e-10; // -100 dBFS
    if (!(leftSquare > floor && rightSquare > floor))
        return std::numeric_limits<float>::quiet_NaN();
    // The mean product of left and right: with m = (l + r) / 2, lr = 2 m^2 - (l^2 + r^2) / 2.
    const double product = 2.0 * midSquare - 0.5 * (leftSquare + rightSquare);
    return static_cast<float>(std::clamp(product / std::sqrt(leftSquare * rightSquare), -1.0, 1.0));
}

bool EQOptimizedProcessor::getBandCorrelation(std::vector<float>& correlation)
{
    std::vector<float> left, right, mid;
    if (!getStereoBandLevels(left, right, mid))
        return false;
    correlation.resize(left.size());
    for (size_t band = 0; band < left.size(); ++band)
    {
        const auto square = [](float level)
        {
            return static_cast<double>(level) * level;
        };
        correlation[band] = correlationOf(square(left[band]), square(right[band]), square(mid[band]));
    }
    return true;
}

void EQOptimizedProcessor::setResolution(int resolution)
{
    setResolution(resolution, channelView.load(), sharpBands.load());
}

void EQOptimizedProcessor::setResolution(int resolution, ChannelView view, bool sharp)
{
    if (resolution < 0 || resolution >= BandLayout::numResolutions)
        return;

    const std::lock_guard<std::mutex> rebuilding(rebuildMutex);
    requestedResolution = resolution;
    channelView.store(view, std::memory_order_release);
    sharpBands.store(sharp, std::memory_order_release);
    if (prepared)
    {
        rebuild(resolution);
        return;
    }
    // Before the first prepare there is no sample rate to build for: the resolution waits for it.
    auto waiting = std::make_shared<const BandLayout>(resolution);
    const std::lock_guard<std::mutex> reading(readerMutex);
    bandLayout.swap(waiting);
}

template <typename Choice>
void EQOptimizedProcessor::changeAndRebuild(std::atomic<Choice>& setting, Choice value)
{
    const std::lock_guard<std::mutex> rebuilding(rebuildMutex);
    if (setting.load() == value)
        return;
    setting.store(value, std::memory_order_release);
    if (prepared)
        rebuild(requestedResolution);
}

void EQOptimizedProcessor::setChannelView(ChannelView view)
{
    changeAndRebuild(channelView, view);
}

void EQOptimizedProcessor::setSharpBands(bool sharp)
{
    changeAndRebuild(sharpBands, sharp);
}

int EQOptimizedProcessor::getResolution()
{
    const std::lock_guard<std::mutex> reading(readerMutex);
    return bandLayout->resolution;
}

size_t EQOptimizedProcessor::getNumBands()
{
    const std::lock_guard<std::mutex> reading(readerMutex);
    return bandLayout->bands.size();
}

BandLayout EQOptimizedProcessor::getBandLayout()
{
    std::shared_ptr<const BandLayout> published;
    {
        const std::lock_guard<std::mutex> reading(readerMutex);
        published = bandLayout;
    }
    return *published; // copied outside the lock
}

uint64_t EQOptimizedProcessor::getNumLevelUpdates()
{
    const std::lock_guard<std::mutex> reading(readerMutex);
    const Analysis* current = newest();
    return current != nullptr ? current->bank->getNumLevelUpdates() : 0;
}

uint64_t EQOptimizedProcessor::getNumCompareLevelUpdates()
{
    const std::lock_guard<std::mutex> reading(readerMutex);
    const Analysis* current = newest();
    return current != nullptr && current->compareBank != nullptr ? current->compareBank->getNumLevelUpdates()
                                                                 : 0;
}

float EQOptimizedProcessor::getRmsTime()
{
    const std::lock_guard<std::mutex> reading(readerMutex);
    const Analysis* current = newest();
    return current != nullptr ? current->rmsTime : 0.0f;
}

void EQOptimizedProcessor::prepare(double newSampleRate, int /*blockSize: the analysis works on any*/,
                                   std::optional<int> resolution, std::optional<ChannelView> view,
                                   std::optional<bool> sharp, std::optional<bool> compare)
{
    const std::lock_guard<std::mutex> rebuilding(rebuildMutex);
    if (compare)
        compareEnabled.store(*compare, std::memory_order_release);
    if (resolution && *resolution >= 0 && *resolution < BandLayout::numResolutions)
        requestedResolution = *resolution;
    if (view)
        channelView.store(*view, std::memory_order_release);
    if (sharp)
        sharpBands.store(*sharp, std::memory_order_release);
    sampleRate = newSampleRate;
    prepared = true;
    rebuild(requestedResolution);
}

void EQOptimizedProcessor::process(const float* const* channels, int numSamples,
                                   int numChannelsGiven) noexcept
{
    process(channels, numSamples, numChannelsGiven, nullptr, 0);
}

void EQOptimizedProcessor::process(const float* const* channels, int numSamples, int numChannelsGiven,
                                   const float* const* compareChannels, int numCompareChannels) noexcept
{
    takeNewAnalysis();
    Analysis* analysis = running.load(std::memory_order_relaxed); // only this thread changes it
    if (analysis == nullptr || analysis->layout->bands.empty())
        return;

    const int given = std::clamp(numChannelsGiven, 0, numChannels);
    processView(analysis->view, *analysis->bank, analysis->sideSamples, channels, numSamples, given);
    if (analysis->leftBank != nullptr && given >= 2)
    {
        processView(ChannelView::left, *analysis->leftBank, analysis->sideSamples, channels, numSamples,
                    given);
        processView(ChannelView::right, *analysis->rightBank, analysis->sideSamples, channels, numSamples,
                    given);
        if (analysis->midBank != nullptr)
            processView(ChannelView::mid, *analysis->midBank, analysis->sideSamples, channels, numSamples,
                        given);
    }
    if (analysis->compareBank == nullptr || numCompareChannels <= 0)
        return;
    if (analysis->layout->sampleRate != compareGateRate)
    {
        compareGateRate = analysis->layout->sampleRate;
        compareGate.setSampleRate(compareGateRate);
    }
    constexpr int maxCompareChannels = 8;
    const int compareCount = std::clamp(numCompareChannels, 0, std::min(numChannels, maxCompareChannels));
    const int first = compareGate.admit(compareChannels, compareCount, numSamples);
    if (first >= numSamples || compareCount == 0)
        return;
    std::array<const float*, maxCompareChannels> from{};
    for (int ch = 0; ch < compareCount; ++ch)
        from[static_cast<size_t>(ch)] = compareChannels[ch] + first;
    processView(analysis->view, *analysis->compareBank, analysis->sideSamples, from.data(),
                numSamples - first, compareCount);
}

void EQOptimizedProcessor::processView(ChannelView view, WideIIRFilter& bank, std::vector<float>& sideSamples,
                                       const float* const* channels, int numSamples,
                                       int channelCount) noexcept
{
    if (channelCount < 2 || view == ChannelView::mid)
    {
        bank.process(channels, numSamples, channelCount);
        return;
    }
    if (view != ChannelView::side)
    {
        const float* const* one = channels + (view == ChannelView::left ? 0 : 1);
        bank.process(one, numSamples, 1);
        return;
    }
    float* side = sideSamples.data();
    const auto capacity = static_cast<int>(sideSamples.size());
    for (int start = 0; start < numSamples; start += capacity)
    {
        const int count = std::min(capacity, numSamples - start);
        const float* left = channels[0] + start;
        const float* right = channels[1] + start;
        for (int s = 0; s < count; ++s)
            side[s] = 0.5f * (left[s] - right[s]);
        const float* const sideChannel[] = {side};
        bank.process(sideChannel, count, 1);
    }
}

void EQOptimizedProcessor::takeNewAnalysis() noexcept
{
    // With the retired slot still occupied the new analysis waits a block or two: the audio thread
    // never frees, so it has nowhere to put the one it runs.
    if (incoming.load(std::memory_order_acquire) == nullptr ||
        retired.load(std::memory_order_acquire) != nullptr)
        return;
    Analysis* next = incoming.exchange(nullptr, std::memory_order_acq_rel);
    if (next == nullptr)
        return;

    Analysis* previous = running.load(std::memory_order_relaxed);
    if (previous != nullptr && next->continues() && next->lineage == previous->lineage)
    {
        const auto to = next->banks();
        const auto from = previous->banks();
        for (size_t b = 0; b < to.size(); ++b)
            if (to[b] != nullptr && from[b] != nullptr)
                to[b]->continueFrom(*from[b]);
    }
    running.store(next, std::memory_order_release);
    retired.store(previous, std::memory_order_release);
}

void EQOptimizedProcessor::releaseRetired()
{
    const std::lock_guard<std::mutex> reading(readerMutex);
    delete retired.exchange(nullptr, std::memory_order_acq_rel);
}

void EQOptimizedProcessor::setPauseHook(PauseHook hook)
{
    pauseHook = std::move(hook);
}

void EQOptimizedProcessor::pauseAt(PausePoint point) const
{
    if (pauseHook)
        pauseHook(point);
}

EQOptimizedProcessor::Analysis* EQOptimizedProcessor::newest() const noexcept
{
    if (Analysis* waiting = incoming.load(std::memory_order_acquire))
        return waiting;
    return running.load(std::memory_order_acquire);
}

void EQOptimizedProcessor::rebuild(int resolution)
{
    auto layout = std::make_shared<BandLayout>(resolution);
    layout->computeBands(sampleRate);

    handOver(makeAnalysis(std::move(layout), rmsTime.load()), PausePoint::rebuild);
    layoutGeneration.fetch_add(1, std::memory_order_acq_rel);
}

std::unique_ptr<EQOptimizedProcessor::Analysis>
EQOptimizedProcessor::makeAnalysis(std::shared_ptr<const BandLayout> layout, float milliseconds)
{
    auto analysis = std::make_unique<Analysis>();
    analysis->serial = nextSerial++;
    analysis->lineage = analysis->serial;
    analysis->rmsTime = milliseconds;
    analysis->view = channelView.load();
    analysis->sideSamples.resize(sideBlockSize);
    analysis->bank = makeBank(*layout, milliseconds);
    if (compareEnabled.load())
        analysis->compareBank = makeBank(*layout, milliseconds);
    if (correlationEnabled.load() && numChannels >= 2)
    {
        analysis->leftBank = makeBank(*layout, milliseconds);
        analysis->rightBank = makeBank(*layout, milliseconds);
        if (analysis->view != ChannelView::mid)
            analysis->midBank = makeBank(*layout, milliseconds);
    }
    analysis->layout = std::move(layout);
    return analysis;
}

std::unique_ptr<WideIIRFilter> EQOptimizedProcessor::makeBank(const BandLayout& layout,
                                                              float milliseconds) const
{
    std::unique_ptr<WideIIRFilter> bank;
    if (sharpBands.load())
    {
        // Sharp bands design their own filters from the layout.
        bank = std::make_unique<SharpBandBank>(layout);
    }
    else
    {
        auto displayBank = createFilterBank(layout);
        // One set of coefficients serves every channel.
        loadBandCoefficients(*displayBank, layout);
        bank = std::move(displayBank);
    }
    bank->setRmsTime(milliseconds);
    return bank;
}

void EQOptimizedProcessor::handOver(std::unique_ptr<Analysis> analysis, PausePoint pausePoint)
{
    std::shared_ptr<const BandLayout> layout = analysis->layout;
    std::unique_ptr<Analysis> neverRun;
    std::unique_ptr<Analysis> doneWith;
    {
        const std::lock_guard<std::mutex> reading(readerMutex);
        bandLayout.swap(layout);
        // One the audio thread has not taken yet is replaced, never run.
        neverRun.reset(incoming.exchange(analysis.release(), std::memory_order_acq_rel));
        // Emptied after the exchange, so the audio thread can take the new analysis at its next
        // block even if it retired one in between.
        doneWith.reset(retired.exchange(nullptr, std::memory_order_acq_rel));
        pauseAt(pausePoint);
        // Freed with the readers' mutex held: none of them is reading either.
        neverRun.reset();
        doneWith.reset();
    }
    // The old layout goes here, after the lock.
}
