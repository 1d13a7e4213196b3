#include "Measurement/BandLevelMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

BandLevelMeter::BandLevelMeter(std::vector<MeasurementBand> bandsToMeasure, double rate, int channels,
                               const Settings& meterSettings)
    : bands(std::move(bandsToMeasure)), sampleRate(rate), numChannels(std::max(channels, 1)),
      settings(meterSettings)
{
    const auto weightingSections = MeasurementFilterDesign::weightingFilter(settings.weighting, sampleRate);
    weightingFilters.assign(static_cast<size_t>(numChannels), DoubleBiquadCascade(weightingSections));
    samplesPerInterval = std::max<int64_t>(1, std::llround(settings.intervalSeconds * sampleRate));
    if (settings.fullRate)
    {
        // Bands in groups of four, one set of groups per channel.
        for (int channel = 0; channel < numChannels; ++channel)
            for (size_t first = 0; first < bands.size(); first += BandPassGroup::lanes)
            {
                std::vector<std::vector<DoubleBiquadCascade::Section>> filters;
                for (size_t band = first; band < std::min(bands.size(), first + BandPassGroup::lanes); ++band)
                    filters.push_back(MeasurementFilterDesign::butterworthBandPass(
                        MeasurementFilterDesign::bandPassOrder, bands[band].lower, bands[band].upper,
                        sampleRate));
                bandGroups.emplace_back(filters);
            }
    }
    else
    {
        // No band slower than one sample an interval, so that every interval has its own.
        int64_t maxDecimation = 1;
        while (maxDecimation * 2 <= samplesPerInterval)
            maxDecimation *= 2;
        multirate = std::make_unique<MultirateBandBank>(bands, sampleRate, numChannels, maxDecimation);
    }
    const size_t columns = getNumColumns();
    totals.assign(columns, 0.0);
    intervalSums.assign(columns, 0.0);
    exponential.assign(columns, 0.0);
    highestExponential.assign(columns, 0.0);
    lowestExponential.assign(columns, std::numeric_limits<double>::infinity());
    covered.assign(columns, 0);
    intervalCovered.assign(columns, 0);
    lastIntervalMean.assign(columns, 0.0);
    const double tau = timeConstant(settings.timeWeighting);
    smoothing = tau > 0.0 ? 1.0 - std::exp(-1.0 / (tau * sampleRate)) : 0.0;
    // A column measured at a lower rate steps its exponential by as much time a sample.
    smoothings.assign(columns, smoothing);
    if (multirate)
        for (size_t band = 0; band < bands.size(); ++band)
        {
            const auto decimation = multirate->getStages()[multirate->stageOf(band)].decimation;
            smoothings[band] =
                tau > 0.0 ? 1.0 - std::exp(-static_cast<double>(decimation) / (tau * sampleRate)) : 0.0;
        }
    settlingSamples = std::llround(settlingTimeConstants * tau * sampleRate);
}

double BandLevelMeter::timeConstant(TimeWeighting weighting) noexcept
{
    return weighting == TimeWeighting::fast ? 0.125 : weighting == TimeWeighting::slow ? 1.0 : 0.0;
}

double BandLevelMeter::toLevel(double meanSquare) const noexcept
{
    return meanSquare > 0.0 ? std::max(10.0 * std::log10(meanSquare) + settings.offsetDecibels, -200.0)
                            : -200.0;
}

void BandLevelMeter::process(const float* const* channels, int count)
{
    if (count <= 0)
        return;
    const auto length = static_cast<size_t>(count);
    const size_t columns = getNumColumns();
    weighted.resize(length * static_cast<size_t>(numChannels));
    // At the input rate: the broadband column, and every band for the reference.
    squares.assign(length * (multirate ? 1 : columns), 0.0);
    double* broadband = squares.data() + (multirate ? 0 : bands.size() * length);
    const double channelShare = 1.0 / numChannels;
    weightedChannels.resize(static_cast<size_t>(numChannels));

    // Squares per column and sample, averaged over the channels.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        double* signal = weighted.data() + static_cast<size_t>(channel) * length;
        weightedChannels[static_cast<size_t>(channel)] = signal;
        for (size_t n = 0; n < length; ++n)
            signal[n] = channels[channel][n];
        weightingFilters[static_cast<size_t>(channel)].process(signal, count);
        for (size_t n = 0; n < length; ++n)
            broadband[n] += signal[n] * signal[n] * channelShare;
        if (multirate)
            continue;
        const size_t groupsPerChannel = bandGroups.size() / static_cast<size_t>(numChannels);
        for (size_t group = 0; group < groupsPerChannel; ++group)
        {
            auto& bandGroup = bandGroups[static_cast<size_t>(channel) * groupsPerChannel + group];
            double* bandSquares[BandPassGroup::lanes] = {};
            for (size_t lane = 0; lane < bandGroup.size(); ++lane)
                bandSquares[lane] = squares.data() + (group * BandPassGroup::lanes + lane) * length;
            bandGroup.addSquares(signal, length, bandSquares, channelShare);
        }
    }
    if (multirate)
        multirate->process(weightedChannels.data(), length);

    std::vector<ColumnSamples> samples(columns);
    std::vector<size_t> cursor(columns, 0);
    for (size_t column = 0; column < columns; ++column)
    {
        samples[column] = columnSamples(column, length);
        // A stage's first samples show the time before the input began (its decimators filling):
        // they count for nothing.
        const auto& own = samples[column];
        while (cursor[column] < own.count &&
               own.firstEnd + static_cast<int64_t>(cursor[column]) * own.decimation < 0)
            ++cursor[column];
    }

    // Column by column over the stretches between interval ends, so each column's squares are read
    // in order; a sample counts for the interval in which it is completed.
    for (size_t start = 0; start < length;)
    {
        const auto stretch =
            std::min<size_t>(length - start, static_cast<size_t>(samplesPerInterval - inInterval));
        const int64_t stretchEnd = processed + static_cast<int64_t>(stretch); // global, exclusive
        for (size_t column = 0; column < columns; ++column)
        {
            const auto& own = samples[column];
            size_t to = cursor[column];
            while (to < own.count && own.firstEnd + static_cast<int64_t>(to) * own.decimation < stretchEnd)
                ++to;
            accumulate(column, own, cursor[column], to);
            cursor[column] = to;
        }
        start += stretch;
        processed += static_cast<int64_t>(stretch);
        inInterval += static_cast<int64_t>(stretch);
        if (inInterval == samplesPerInterval)
        {
            HistoryRow row;
            row.time = static_cast<double>(processed) / sampleRate;
            row.levels.resize(columns);
            for (size_t column = 0; column < columns; ++column)
            {
                if (intervalCovered[column] > 0)
                    lastIntervalMean[column] =
                        intervalSums[column] / static_cast<double>(intervalCovered[column]);
                const double meanSquare = settings.timeWeighting == TimeWeighting::none
                                              ? lastIntervalMean[column]
                                              : exponential[column];
                row.levels[column] = toLevel(meanSquare);
                intervalSums[column] = 0.0;
                intervalCovered[column] = 0;
            }
            history.push_back(std::move(row));
            inInterval = 0;
        }
    }
}

void BandLevelMeter::finish()
{
    if (!multirate || finished)
        return;
    finished = true;
    // Silence through the bands long enough for the slowest stage to show the input's last sample.
    const auto& last = multirate->getStages().back();
    const auto drain = static_cast<size_t>(last.delay + last.decimation);
    std::vector<double> silence(drain, 0.0);
    std::vector<const double*> channels(static_cast<size_t>(numChannels), silence.data());
    multirate->process(channels.data(), drain);
    for (size_t band = 0; band < bands.size(); ++band)
    {
        const auto own = columnSamples(band, drain);
        size_t from = 0, to = 0;
        while (from < own.count && own.firstEnd + static_cast<int64_t>(from) * own.decimation < 0)
            ++from;
        to = from;
        while (to < own.count && own.firstEnd + static_cast<int64_t>(to) * own.decimation < processed)
            ++to;
        accumulate(band, own, from, to);
    }
}

BandLevelMeter::ColumnSamples BandLevelMeter::columnSamples(size_t column, size_t length) const noexcept
{
    const auto processedBefore = processed; // called before this call's samples are counted
    if (!multirate)
        return {squares.data() + column * length, length, 1, processedBefore};
    if (column == bands.size())
        return {squares.data(), length, 1, processedBefore};
    const auto& stage = multirate->getStages()[multirate->stageOf(column)];
    const auto position =
        static_cast<size_t>(std::find(stage.bands.begin(), stage.bands.end(), column) - stage.bands.begin());
    return {stage.squares.data() + position * stage.count, stage.count, stage.decimation,
            (stage.completedBefore + 1) * stage.decimation - 1 - stage.delay};
}

void BandLevelMeter::accumulate(size_t column, const ColumnSamples& samples, size_t from, size_t to) noexcept
{
    const double* columnSquares = samples.squares + from;
    const size_t count = to - from;
    double sum = 0.0, average = exponential[column];
    if (settings.timeWeighting == TimeWeighting::none)
    {
        for (size_t n = 0; n < count; ++n)
            sum += columnSquares[n];
    }
    else
    {
        // The exponential's extremes at every sample: the maximum throughout, the minimum from the
        // first settled sample on (a sample's time is that of the input sample completing it).
        const double step = smoothings[column];
        double highest = highestExponential[column], lowest = lowestExponential[column];
        const int64_t firstEnd = samples.firstEnd + static_cast<int64_t>(from) * samples.decimation;
        const auto unsettled = static_cast<size_t>(
            std::clamp<int64_t>((settlingSamples - firstEnd + samples.decimation - 1) / samples.decimation, 0,
                                static_cast<int64_t>(count)));
        for (size_t n = 0; n < unsettled; ++n)
        {
            sum += columnSquares[n];
            average += (columnSquares[n] - average) * step;
            highest = std::max(highest, average);
        }
        for (size_t n = unsettled; n < count; ++n)
        {
            sum += columnSquares[n];
            average += (columnSquares[n] - average) * step;
            highest = std::max(highest, average);
            lowest = std::min(lowest, average);
        }
        highestExponential[column] = highest;
        lowestExponential[column] = lowest;
    }
    // Each sample stands for decimation input samples.
    const auto weight = static_cast<double>(samples.decimation);
    totals[column] += sum * weight;
    intervalSums[column] += sum * weight;
    covered[column] += static_cast<int64_t>(count) * samples.decimation;
    intervalCovered[column] += static_cast<int64_t>(count) * samples.decimation;
    exponential[column] = average;
}

double BandLevelMeter::equivalentLevel(size_t column) const noexcept
{
    return toLevel(covered[column] > 0 ? totals[column] / static_cast<double>(covered[column]) : 0.0);
}

std::pair<std::optional<double>, std::optional<double>>
BandLevelMeter::maximumAndMinimum(size_t column) const noexcept
{
    std::optional<double> highest, lowest;
    if (settings.timeWeighting != TimeWeighting::none)
    {
        if (covered[column] > 0)
            highest = toLevel(highestExponential[column]);
        if (processed > settlingSamples && std::isfinite(lowestExponential[column]))
            lowest = toLevel(lowestExponential[column]);
        return {highest, lowest};
    }
    for (const auto& row : history)
    {
        highest = std::max(highest.value_or(row.levels[column]), row.levels[column]);
        lowest = std::min(lowest.value_or(row.levels[column]), row.levels[column]);
    }
    return {highest, lowest};
}
