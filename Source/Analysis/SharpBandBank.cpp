#include "Analysis/SharpBandBank.h"

#include "Dsp/BiquadResponse.h"
#include "Dsp/ScopedFlushDenormals.h"
#include "Multirate/BandGroups.h"
#include "Multirate/ButterworthBandPass.h"
#include "Multirate/DoubleBiquadCascade.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>

namespace
{
constexpr size_t lanes = SharpBandGroup::lanes;

std::vector<DoubleBiquadCascade::Section> design(double lower, double upper, double rate)
{
    return ButterworthBandPass::design(ButterworthBandPass::order, lower, upper, rate);
}

/** The cascade's group delay at a frequency, in seconds. */
double groupDelay(const DoubleBiquadCascade& filter, double frequency, double rate)
{
    const double step = frequency * 1.0e-6;
    const auto above = filter.response(frequency + step, rate),
               below = filter.response(frequency - step, rate);
    return -std::arg(above / below) / (2.0 * pi * 2.0 * step);
}

} // namespace

std::pair<double, double> SharpBandBank::edgesOf(const BandLayout& bandLayout, size_t band)
{
    const double centre = bandLayout.bands[band].centreFrequency;
    const double half = std::sqrt(BandLayout::bandRatio(bandLayout.resolution));
    const double upper = std::min(centre * half, 0.495 * bandLayout.sampleRate);
    return {std::min(centre / half, upper / (half * half)), upper};
}

size_t SharpBandBank::stageOf(double lower, double upper, double sampleRate)
{
    const double ownDelay = groupDelay(DoubleBiquadCascade(design(lower, upper, sampleRate)),
                                       std::sqrt(lower * upper), sampleRate);
    size_t chosen = 0;
    for (size_t stage = 1; stage < 30; ++stage)
    {
        const double rate = sampleRate / static_cast<double>(size_t{1} << stage);
        const double top = 0.4 * rate;
        if (upper >= top || static_cast<double>(BandGroups::decimatorDelay(stage)) / sampleRate > ownDelay)
            break;
        const double skirt = std::abs(DoubleBiquadCascade(design(lower, upper, rate)).response(top, rate));
        if (20.0 * std::log10(skirt) > -skirtDecibels)
            break;
        chosen = stage;
    }
    return chosen;
}

std::vector<size_t> SharpBandBank::bandStages(const BandLayout& bandLayout)
{
    // Sixteen bands to a group, from the top band down (BandGroups).
    const size_t numBands = bandLayout.bands.size();
    std::vector<size_t> stageOfEach(numBands, 0);
    std::vector<size_t> fromTop(numBands);
    for (size_t i = 0; i < numBands; ++i)
        fromTop[i] = numBands - 1 - i;
    for (const auto& group : BandGroups::fromTop(fromTop, lanes,
                                                 [&](size_t band)
                                                 {
                                                     const auto [lower, upper] = edgesOf(bandLayout, band);
                                                     return stageOf(lower, upper, bandLayout.sampleRate);
                                                 }))
        for (const size_t band : group.members)
            stageOfEach[band] = group.stage;
    return stageOfEach;
}

std::vector<BiquadSection<double>> SharpBandBank::runSections(const BandLayout& bandLayout, size_t band,
                                                              size_t stage)
{
    const auto [lower, upper] = edgesOf(bandLayout, band);
    const auto sections =
        design(lower, upper, bandLayout.sampleRate / static_cast<double>(size_t{1} << stage));
    double gain = 1.0;
    for (const auto& section : sections)
        gain *= section.b0;
    std::vector<BiquadSection<double>> run;
    for (const auto& section : sections)
        run.push_back({1.0, 0.0, -1.0, static_cast<double>(static_cast<float>(section.a1)),
                       static_cast<double>(static_cast<float>(section.a2))});
    const double roundedGain = static_cast<double>(static_cast<float>(gain));
    run.front().b0 = roundedGain;
    run.front().b2 = -roundedGain;
    return run;
}

SharpBandBank::SharpBandBank(const BandLayout& bandLayout, SimdLevel level)
    : layout(bandLayout), simdLevel(level), kernels(filterkernels::filterKernels(level)),
      accumulate(sharpbands::accumulateFor(level)),
      paddedBands((bandLayout.bands.size() + lanes - 1) / lanes * lanes + lanes),
      smoothed(paddedBands, bandLayout.bands.size()), updates(paddedBands)
{
    const size_t numBands = layout.bands.size();
    bandStage = bandStages(layout);
    bandLane.resize(numBands);
    std::vector<std::pair<double, double>> edges(numBands);
    for (size_t band = 0; band < numBands; ++band)
        edges[band] = edgesOf(layout, band);
    size_t numStages = 1;
    for (const size_t stage : bandStage)
        numStages = std::max(numStages, stage + 1);
    stages.resize(numStages);
    for (size_t band = numBands; band-- > 0;)
    {
        auto& stage = stages[bandStage[band]];
        bandLane[band] = stage.bands.size();
        stage.bands.push_back(band);
    }
    for (size_t k = 0; k < numStages; ++k)
    {
        auto& stage = stages[k];
        const double rate = layout.sampleRate / static_cast<double>(size_t{1} << k);
        stage.groups.resize((stage.bands.size() + lanes - 1) / lanes);
        for (auto& group : stage.groups)
        {
            // Unused lanes have no gain and no recursion: they read zero.
            group.gain = SharpBandLanes{};
            for (auto& section : group.section)
                section.a1 = section.a2 = section.y1 = section.y2 = SharpBandLanes{};
            group.energy = SharpBandLanes{};
        }
        for (size_t i = 0; i < stage.bands.size(); ++i)
        {
            const auto [lower, upper] = edges[stage.bands[i]];
            const auto sections = design(lower, upper, rate);
            auto& group = stage.groups[i / lanes];
            double gain = 1.0;
            for (size_t s = 0; s < SharpBandGroup::sections; ++s)
            {
                // Each section is b0 (1 - z^-2) over its recursion: the b0s go into one gain.
                gain *= sections[s].b0;
                group.section[s].a1[i % lanes] = static_cast<float>(sections[s].a1);
                group.section[s].a2[i % lanes] = static_cast<float>(sections[s].a2);
            }
            group.gain[i % lanes] = static_cast<float>(gain);
        }
        stage.samples.resize(chunkLength / (size_t{1} << k) + 1);
    }
    decimators.resize(numStages - 1);
    for (size_t k = 0; k + 1 < numStages; ++k)
    {
        decimators[k].reset();
        decimators[k].reserve(stages[k].samples.size());
    }
    levels.assign(paddedBands, 0.0f);
    rawLevels.assign(paddedBands, 0.0f);
}

void SharpBandBank::fillHistories(const float* levelsIn, const float* levelChangesIn) noexcept
{
    const size_t count = layout.bands.size();
    std::copy_n(levelsIn, count, levels.begin());
    std::copy_n(levelsIn, count, rawLevels.begin());
    smoothed.fill(levelsIn, levelChangesIn);
}

void SharpBandBank::continueFrom(const WideIIRFilter& previous) noexcept
{
    const auto* other = dynamic_cast<const SharpBandBank*>(&previous);
    if (other == nullptr || other == this || other->layout != layout)
        return;
    // The same layout gives the same stages, groups and buffers: everything copies in place.
    for (size_t k = 0; k < stages.size(); ++k)
    {
        std::copy(other->stages[k].groups.begin(), other->stages[k].groups.end(), stages[k].groups.begin());
        stages[k].samplesSummed = other->stages[k].samplesSummed;
    }
    for (size_t k = 0; k < decimators.size(); ++k)
        decimators[k].continueFrom(other->decimators[k]);
    std::copy(other->levels.begin(), other->levels.end(), levels.begin());
    std::copy(other->rawLevels.begin(), other->rawLevels.end(), rawLevels.begin());
    updates.continueFrom(other->updates);
}

void SharpBandBank::reset() noexcept
{
    for (auto& stage : stages)
        for (auto& group : stage.groups)
        {
            for (auto& section : group.section)
                section.y1 = section.y2 = SharpBandLanes{};
            group.x1 = group.x2 = 0.0f;
        }
    for (auto& decimator : decimators)
        decimator.reset();
}

void SharpBandBank::process(const float* const* channels, int numSamples, int numChannels) noexcept
{
    const ScopedFlushDenormals flushDenormals;
    const auto count = static_cast<size_t>(std::max(numSamples, 0));
    for (size_t offset = 0; offset < count; offset += chunkLength)
        filterChunk(channels, offset, std::min(chunkLength, count - offset), std::max(numChannels, 0));
    updates.gather(count);
    updateLevelsIfDue();
}

void SharpBandBank::filterChunk(const float* const* channels, size_t offset, size_t count,
                                int numChannels) noexcept
{
    // The channels' mean, as the display bank measures it (each channel weighed, in order).
    auto& top = stages.front();
    float* mean = top.samples.data();
    const float weight = numChannels > 0 ? 1.0f / static_cast<float>(numChannels) : 0.0f;
    if (numChannels == 0)
        std::fill_n(mean, count, 0.0f);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* samples = channels[ch] + offset;
        if (ch == 0)
            for (size_t n = 0; n < count; ++n)
                mean[n] = samples[n] * weight;
        else
            for (size_t n = 0; n < count; ++n)
                mean[n] += samples[n] * weight;
    }
    top.length = count;
    for (size_t k = 0; k < stages.size(); ++k)
    {
        auto& stage = stages[k];
        if (k > 0)
        {
            const auto& parent = stages[k - 1];
            stage.length =
                decimators[k - 1].process(parent.samples.data(), parent.length, stage.samples.data());
        }
        accumulate(stage.groups.data(), stage.groups.size(), stage.samples.data(), stage.length);
        stage.samplesSummed += stage.length;
    }
}

void SharpBandBank::updateLevelsIfDue() noexcept
{
    if (!updates.isDue(layout.sampleRate))
        return;

    updates.begin(levels.data());
    for (auto& stage : stages)
    {
        // A low stage may have had no sample yet: its bands keep their levels.
        if (stage.samplesSummed == 0)
            continue;
        const auto summed = static_cast<float>(stage.samplesSummed);
        for (size_t i = 0; i < stage.bands.size(); ++i)
        {
            auto& group = stage.groups[i / lanes];
            rawLevels[stage.bands[i]] = std::sqrt(group.energy[i % lanes] / summed);
        }
        for (auto& group : stage.groups)
            group.energy = SharpBandLanes{};
        stage.samplesSummed = 0;
    }
    LevelUpdateCycle::restartOverflowed(rawLevels.data(), layout.bands.size(),
                                        [this](size_t band) { restartBand(band); });
    levels = rawLevels;
    updates.publish(levels.data(), smoothed, kernels);
}

// A band met NaN or infinite input or its energy overflowed: it starts again from silence, so the
// histories only ever hold finite values and the band recovers once the input is sane again (the
// decimators' finite memories clear on their own).
void SharpBandBank::restartBand(size_t band) noexcept
{
    auto& stage = stages[bandStage[band]];
    auto& group = stage.groups[bandLane[band] / lanes];
    const size_t lane = bandLane[band] % lanes;
    for (auto& section : group.section)
        section.y1[lane] = section.y2[lane] = 0.0f;
    group.energy[lane] = 0.0f;
    if (!std::isfinite(group.x1) || !std::isfinite(group.x2))
        group.x1 = group.x2 = 0.0f;
}
