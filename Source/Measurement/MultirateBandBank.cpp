#include "Measurement/MultirateBandBank.h"

#include "Measurement/MeasurementFilterDesign.h"
#include "Multirate/BandGroups.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace
{
/** Where a stage's signal stops being the input's: 0.4 of its rate below stage 0 (the decimators
    pass up to 0.2 of the rate before), the Nyquist frequency at stage 0. */
double trustworthyTop(size_t stage, double stageRate)
{
    return stage == 0 ? 0.5 * stageRate : 0.4 * stageRate;
}
/** A filter's response in dB at a frequency. */
double decibels(const DoubleBiquadCascade& filter, double frequency, double rate)
{
    return 20.0 * std::log10(std::abs(filter.response(frequency, rate)));
}

/** What make() gives for key, made once per process and kept in cache. */
template <typename Key, typename Value, typename Make>
Value remembered(std::map<Key, Value>& cache, std::mutex& cacheMutex, const Key& key, Make make)
{
    {
        const std::lock_guard<std::mutex> holding(cacheMutex);
        if (const auto found = cache.find(key); found != cache.end())
            return found->second;
    }
    auto value = make();
    const std::lock_guard<std::mutex> holding(cacheMutex);
    return cache.emplace(key, std::move(value)).first->second;
}
} // namespace

MultirateBandBank::Choice MultirateBandBank::chooseFilter(const MeasurementBand& band, double sampleRate,
                                                          int64_t maxDecimation)
{
    // Every file of a survey has the same bands at the same rate: each is chosen and fitted once
    // per process (the choice depends on nothing else).
    static std::mutex cacheMutex;
    static std::map<std::tuple<double, double, double, int64_t>, Choice> cache;
    return remembered(cache, cacheMutex, {band.lower, band.upper, sampleRate, maxDecimation},
                      [&] { return makeChoice(band, sampleRate, maxDecimation); });
}

MultirateBandBank::Choice MultirateBandBank::makeChoice(const MeasurementBand& band, double sampleRate,
                                                        int64_t maxDecimation)
{
    const auto atInputRate = MeasurementFilterDesign::butterworthBandPass(
        MeasurementFilterDesign::bandPassOrder, band.lower, band.upper, sampleRate);
    const DoubleBiquadCascade inputFilter(atInputRate);
    // What the decimation removes, the band at the input rate must not have passed: that bounds
    // how far down it may go.
    size_t deepest = 0;
    for (size_t stage = 1; (int64_t{1} << stage) <= maxDecimation; ++stage)
    {
        const double top = trustworthyTop(stage, sampleRate / static_cast<double>(int64_t{1} << stage));
        if (band.upper >= top || decibels(inputFilter, top, sampleRate) > -skirtDecibels)
            break;
        deepest = stage;
    }
    // The deepest stage from there up whose filter follows the one at the input rate.
    for (size_t stage = deepest; stage > 0; --stage)
    {
        auto sections = filterAt(band, sampleRate, stage);
        if (followsInputRate(band, sampleRate, stage, sections))
            return {stage, std::move(sections)};
    }
    return {0, atInputRate};
}

std::vector<DoubleBiquadCascade::Section> MultirateBandBank::filterAt(const MeasurementBand& band,
                                                                      double sampleRate, size_t stage)
{
    static std::mutex cacheMutex;
    static std::map<std::tuple<double, double, double, size_t>, std::vector<DoubleBiquadCascade::Section>>
        cache;
    return remembered(cache, cacheMutex, {band.lower, band.upper, sampleRate, stage},
                      [&]
                      {
                          return MeasurementFilterDesign::matchedBandPass(band.lower, band.upper, sampleRate,
                                                                          int64_t{1} << stage);
                      });
}

bool MultirateBandBank::followsInputRate(const MeasurementBand& band, double sampleRate, size_t stage,
                                         const std::vector<DoubleBiquadCascade::Section>& sections)
{
    if (stage == 0)
        return true;
    const DoubleBiquadCascade inputFilter(MeasurementFilterDesign::butterworthBandPass(
        MeasurementFilterDesign::bandPassOrder, band.lower, band.upper, sampleRate));
    const DoubleBiquadCascade atStageRate(sections);
    const double rate = sampleRate / static_cast<double>(int64_t{1} << stage);
    const double top = trustworthyTop(stage, rate);
    // Wherever the input-rate filter passes anything a measurement can see, and stopping what it
    // stops, DC as well (the fitted numerator's zeros lie only near it).
    if (decibels(atStageRate, 0.0, rate) >= -stoppedBelow)
        return false;
    for (int i = 0; i <= 400; ++i)
    {
        const double frequency = band.lower / 64.0 * std::pow(0.5 * rate / (band.lower / 64.0), i / 400.0);
        const double own = decibels(atStageRate, frequency, rate);
        const double reference = decibels(inputFilter, frequency, sampleRate);
        const bool matches =
            frequency <= top && reference >= -passbandDownTo  ? std::abs(own - reference) <= passbandTolerance
            : frequency <= top && reference >= -matchedDownTo ? std::abs(own - reference) <= matchTolerance
                                                              : own < -stoppedBelow;
        if (!matches)
            return false;
    }
    return true;
}

const double* MultirateBandBank::squaresOf(size_t band) const noexcept
{
    const auto& stage = stages[bandStage[band]];
    const size_t position = bandPosition[band];
    return stage.squares.data() + position / BandPassGroup::lanes * BandPassGroup::lanes * stage.count +
           position % BandPassGroup::lanes;
}

size_t MultirateBandBank::chooseStage(const MeasurementBand& band, double sampleRate, int64_t maxDecimation)
{
    return chooseFilter(band, sampleRate, maxDecimation).stage;
}

MultirateBandBank::MultirateBandBank(const std::vector<MeasurementBand>& bands, double sampleRate,
                                     int numChannels, int64_t maxDecimation,
                                     const std::vector<double>& bandGains)
{
    bandStage.resize(bands.size());
    std::vector<std::vector<DoubleBiquadCascade::Section>> filters(bands.size());
    for (size_t band = 0; band < bands.size(); ++band)
    {
        auto choice = chooseFilter(bands[band], sampleRate, std::max<int64_t>(maxDecimation, 1));
        bandStage[band] = choice.stage;
        filters[band] = std::move(choice.sections);
    }
    // Eight bands to a group from the top band down, each group at the highest-rate stage any of
    // its bands needs: a lower band fills a lane a higher stage's group would leave empty, at the
    // cost of its own stage's group (a stage with three bands costs a whole group).
    std::vector<size_t> fromTop(bands.size());
    for (size_t band = 0; band < bands.size(); ++band)
        fromTop[band] = band;
    std::stable_sort(fromTop.begin(), fromTop.end(),
                     [&](size_t a, size_t b)
                     { return bands[a].lower * bands[a].upper > bands[b].lower * bands[b].upper; });
    std::vector<std::vector<size_t>> groupsFromTop;
    size_t numStages = 1;
    for (auto& group :
         BandGroups::fromTop(fromTop, BandPassGroup::lanes, [&](size_t band) { return bandStage[band]; }))
    {
        const auto& members = group.members;
        size_t stage = group.stage;
        // A band faster than its own stage takes its filter made for the group's: that too must
        // follow the input-rate filter, or the group runs faster still (stage 0 always does).
        const auto allFollow = [&](size_t at)
        {
            return std::all_of(members.begin(), members.end(),
                               [&](size_t band)
                               {
                                   return bandStage[band] == at ||
                                          followsInputRate(bands[band], sampleRate, at,
                                                           filterAt(bands[band], sampleRate, at));
                               });
        };
        while (stage > 0 && !allFollow(stage))
            --stage;
        for (const size_t band : members)
            if (bandStage[band] != stage)
            {
                filters[band] = filterAt(bands[band], sampleRate, stage);
                bandStage[band] = stage;
            }
        numStages = std::max(numStages, stage + 1);
        groupsFromTop.push_back(members);
    }
    // Each band's correction, on the filter it runs.
    for (size_t band = 0; band < std::min(bandGains.size(), bands.size()); ++band)
        if (bandGains[band] != 1.0)
            DoubleBiquadCascade::scaleGain(filters[band], bandGains[band]);
    stages.resize(numStages);
    for (size_t stage = 0; stage < numStages; ++stage)
    {
        stages[stage].decimation = int64_t{1} << stage;
        stages[stage].delay = BandGroups::decimatorDelay(stage);
    }
    bandPosition.resize(bands.size());
    for (const auto& members : groupsFromTop)
        for (const size_t band : members)
        {
            bandPosition[band] = stages[bandStage[band]].bands.size();
            stages[bandStage[band]].bands.push_back(band);
        }

    channelStages.resize(static_cast<size_t>(std::max(numChannels, 1)));
    for (auto& channel : channelStages)
    {
        channel.decimators.resize(numStages - 1);
        for (auto& decimator : channel.decimators)
            decimator.reset();
        channel.signals.resize(numStages);
        for (size_t stage = 0; stage < numStages; ++stage)
        {
            channel.firstGroup.push_back(channel.groups.size());
            const auto& members = stages[stage].bands;
            for (size_t first = 0; first < members.size(); first += BandPassGroup::lanes)
            {
                std::vector<std::vector<DoubleBiquadCascade::Section>> group;
                for (size_t i = first; i < std::min(members.size(), first + BandPassGroup::lanes); ++i)
                    group.push_back(filters[members[i]]);
                channel.groups.emplace_back(group);
            }
        }
        channel.firstGroup.push_back(channel.groups.size());
    }
}

void MultirateBandBank::process(const double* const* channels, size_t count)
{
    const size_t numChannels = channelStages.size();
    const double share = 1.0 / static_cast<double>(numChannels);
    stageSignals.resize(numChannels);
    groupsOfChannels.resize(numChannels);
    for (size_t stage = 0; stage < stages.size(); ++stage)
    {
        // Each channel's signal at this stage: the input, or the stage before it halved.
        size_t length = count;
        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            auto& own = channelStages[channel];
            if (stage == 0)
            {
                stageSignals[channel] = channels[channel];
                continue;
            }
            const double* parent = stage == 1 ? channels[channel] : own.signals[stage - 1].data();
            const size_t parentLength = stage == 1 ? count : own.signals[stage - 1].size();
            own.signals[stage].clear();
            own.decimators[stage - 1].process(parent, parentLength, own.signals[stage]);
            stageSignals[channel] = own.signals[stage].data();
            length = own.signals[stage].size();
        }
        auto& info = stages[stage];
        info.completedBefore += static_cast<int64_t>(info.count);
        info.count = length;
        // Group after group, each a block of lanes values per sample, every value written.
        const size_t firstGroup = channelStages[0].firstGroup[stage],
                     numGroups = channelStages[0].firstGroup[stage + 1] - firstGroup;
        info.squares.resize(numGroups * BandPassGroup::lanes * length);
        for (size_t group = 0; group < numGroups; ++group)
        {
            for (size_t channel = 0; channel < numChannels; ++channel)
                groupsOfChannels[channel] = &channelStages[channel].groups[firstGroup + group];
            BandPassGroup::squaresOf(groupsOfChannels.data(), numChannels, stageSignals.data(), length,
                                     info.squares.data() + group * BandPassGroup::lanes * length, share);
        }
    }
}
