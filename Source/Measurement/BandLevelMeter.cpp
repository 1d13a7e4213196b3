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
    const size_t columns = getNumColumns();
    totals.assign(columns, 0.0);
    intervalSums.assign(columns, 0.0);
    exponential.assign(columns, 0.0);
    highestExponential.assign(columns, 0.0);
    lowestExponential.assign(columns, std::numeric_limits<double>::infinity());
    const double tau = timeConstant(settings.timeWeighting);
    smoothing = tau > 0.0 ? 1.0 - std::exp(-1.0 / (tau * sampleRate)) : 0.0;
    settlingSamples = std::llround(settlingTimeConstants * tau * sampleRate);
    samplesPerInterval = std::max<int64_t>(1, std::llround(settings.intervalSeconds * sampleRate));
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
    squares.assign(length * columns, 0.0);
    const double channelShare = 1.0 / numChannels;

    // Squares per column and sample, averaged over the channels.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        double* signal = weighted.data() + static_cast<size_t>(channel) * length;
        for (size_t n = 0; n < length; ++n)
            signal[n] = channels[channel][n];
        weightingFilters[static_cast<size_t>(channel)].process(signal, count);
        double* broadband = squares.data() + bands.size() * length;
        for (size_t n = 0; n < length; ++n)
            broadband[n] += signal[n] * signal[n] * channelShare;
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

    // Column by column over the stretches between interval ends, so each column's squares are read
    // in order.
    for (size_t start = 0; start < length;)
    {
        const auto stretch =
            std::min<size_t>(length - start, static_cast<size_t>(samplesPerInterval - inInterval));
        for (size_t column = 0; column < columns; ++column)
            accumulate(column, squares.data() + column * length + start, stretch);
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
                const double meanSquare = settings.timeWeighting == TimeWeighting::none
                                              ? intervalSums[column] / static_cast<double>(samplesPerInterval)
                                              : exponential[column];
                row.levels[column] = toLevel(meanSquare);
                intervalSums[column] = 0.0;
            }
            history.push_back(std::move(row));
            inInterval = 0;
        }
    }
}

void BandLevelMeter::accumulate(size_t column, const double* columnSquares, size_t count) noexcept
{
    double sum = 0.0, average = exponential[column];
    if (settings.timeWeighting == TimeWeighting::none)
    {
        for (size_t n = 0; n < count; ++n)
            sum += columnSquares[n];
    }
    else
    {
        // The exponential's extremes at every sample: the maximum throughout, the minimum from the
        // first settled sample on (the stretch starts at sample `processed`).
        double highest = highestExponential[column], lowest = lowestExponential[column];
        const auto unsettled = static_cast<size_t>(
            std::clamp<int64_t>(settlingSamples - processed, 0, static_cast<int64_t>(count)));
        for (size_t n = 0; n < unsettled; ++n)
        {
            sum += columnSquares[n];
            average += (columnSquares[n] - average) * smoothing;
            highest = std::max(highest, average);
        }
        for (size_t n = unsettled; n < count; ++n)
        {
            sum += columnSquares[n];
            average += (columnSquares[n] - average) * smoothing;
            highest = std::max(highest, average);
            lowest = std::min(lowest, average);
        }
        highestExponential[column] = highest;
        lowestExponential[column] = lowest;
    }
    totals[column] += sum;
    intervalSums[column] += sum;
    exponential[column] = average;
}

double BandLevelMeter::equivalentLevel(size_t column) const noexcept
{
    return toLevel(processed > 0 ? totals[column] / static_cast<double>(processed) : 0.0);
}

std::pair<std::optional<double>, std::optional<double>>
BandLevelMeter::maximumAndMinimum(size_t column) const noexcept
{
    std::optional<double> highest, lowest;
    if (settings.timeWeighting != TimeWeighting::none)
    {
        if (processed > 0)
            highest = toLevel(highestExponential[column]);
        if (processed > settlingSamples)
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
