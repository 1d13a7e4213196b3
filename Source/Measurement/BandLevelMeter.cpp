#include "Measurement/BandLevelMeter.h"

#include "Dsp/SimdLevel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** The time weighting's body for the fastest instruction set of this processor. */
timeweighting::Follow follow()
{
    static const timeweighting::Follow chosen =
        entryFor(bestSimdLevel(), &timeweighting::sse2::follow, &timeweighting::avx2::follow,
                 &timeweighting::avx512::follow);
    return chosen;
}
} // namespace

BandLevelMeter::BandLevelMeter(std::vector<MeasurementBand> bandsToMeasure, double rate, int channels,
                               const Settings& meterSettings)
    : bands(std::move(bandsToMeasure)), sampleRate(rate), numChannels(std::max(channels, 1)),
      settings(meterSettings)
{
    const auto weightingSections = MeasurementFilterDesign::weightingFilter(settings.weighting, sampleRate);
    weightingFilters.assign(static_cast<size_t>(numChannels), DoubleBiquadCascade(weightingSections));
    samplesPerInterval = std::max<int64_t>(1, std::llround(settings.intervalSeconds * sampleRate));
    // No band slower than one sample an interval, so that every interval has its own; the
    // reference runs every band at the input rate.
    int64_t maxDecimation = 1;
    while (!settings.fullRate && maxDecimation * 2 <= samplesPerInterval)
        maxDecimation *= 2;
    std::vector<double> bandGains;
    for (const double decibels : settings.bandCorrectionDecibels)
        bandGains.push_back(std::pow(10.0, decibels / 20.0));
    bank = std::make_unique<MultirateBandBank>(bands, sampleRate, numChannels, maxDecimation, bandGains);
    if (!settings.broadbandCorrection.empty())
    {
        correctionFilters.assign(static_cast<size_t>(numChannels),
                                 DoubleBiquadCascade(settings.broadbandCorrection));
        peakCorrectionFilters = correctionFilters;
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
    // The statistics follow the exponential level even without time weighting: Fast then.
    const double followed = tau > 0.0 ? tau : timeConstant(TimeWeighting::fast);
    smoothing = 1.0 - std::exp(-1.0 / (followed * sampleRate));
    // A column measured at a lower rate steps its exponential by as much time a sample.
    smoothings.assign(columns, smoothing);
    for (size_t band = 0; band < bands.size(); ++band)
    {
        const auto decimation = bank->getStages()[bank->stageOf(band)].decimation;
        smoothings[band] = 1.0 - std::exp(-static_cast<double>(decimation) / (followed * sampleRate));
    }
    settlingSamples = std::llround(settlingTimeConstants * followed * sampleRate);
    samplesPerTick = std::max<int64_t>(1, std::llround(statisticsSeconds * sampleRate));
    histograms.assign(columns * numBins, 0);
    histogramCounts.assign(columns, 0);
    if (!settings.intervalPercentiles.empty())
    {
        intervalHistograms.assign(columns * numBins, 0);
        intervalCounts.assign(columns, 0);
        touchedLow.assign(columns, numBins);
        touchedHigh.assign(columns, 0);
    }
    intervalHighestExponential.assign(columns, 0.0);
    tickSums.assign(columns, 0.0);
    if (settings.weighting != MeasurementFilterDesign::Weighting::C)
        peakFilters.assign(static_cast<size_t>(numChannels),
                           DoubleBiquadCascade(MeasurementFilterDesign::weightingFilter(
                               MeasurementFilterDesign::Weighting::C, sampleRate)));

    // The broadband column has the input rate's sample times, as the first stage's bands do.
    for (const auto& stage : bank->getStages())
        if (!stage.bands.empty() || timeGroups.empty())
            timeGroups.push_back(stage.bands);
    timeGroups.front().push_back(bands.size());
    groupTicks.assign(timeGroups.size(), 0);
    groupRows.assign(timeGroups.size(), 0);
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
    // At the input rate: the broadband column.
    broadbandSquares.assign(length, 0.0);
    const double channelShare = 1.0 / numChannels;
    weightedChannels.resize(static_cast<size_t>(numChannels));

    // The weighted signals and the C-weighted ones for the peak (the weighted signals themselves
    // when the weighting is C), two channels' filters at a time.
    if (!peakFilters.empty())
        peakScratch.resize(length * static_cast<size_t>(numChannels));
    for (int channel = 0; channel < numChannels; ++channel)
    {
        double* signal = weighted.data() + static_cast<size_t>(channel) * length;
        weightedChannels[static_cast<size_t>(channel)] = signal;
        for (size_t n = 0; n < length; ++n)
            signal[n] = channels[channel][n];
        if (!peakFilters.empty())
            std::copy(signal, signal + length, peakScratch.data() + static_cast<size_t>(channel) * length);
    }
    const auto filterAll = [&](std::vector<DoubleBiquadCascade>& filters, double* signals)
    {
        int channel = 0;
        for (; channel + 2 <= numChannels; channel += 2)
            DoubleBiquadCascade::processTogether(filters[static_cast<size_t>(channel)],
                                                 signals + static_cast<size_t>(channel) * length,
                                                 filters[static_cast<size_t>(channel) + 1],
                                                 signals + static_cast<size_t>(channel + 1) * length, count);
        if (channel < numChannels)
            filters[static_cast<size_t>(channel)].process(signals + static_cast<size_t>(channel) * length,
                                                          count);
    };
    filterAll(weightingFilters, weighted.data());
    if (!peakFilters.empty())
        filterAll(peakFilters, peakScratch.data());
    const double* cWeighted = peakFilters.empty() ? weighted.data() : peakScratch.data();
    // A response correction: the broadband signal and the peak's pass its filter (the bands take
    // the weighted signal as it is, their corrections being gains).
    const double* broadband = weighted.data();
    if (!correctionFilters.empty())
    {
        corrected.assign(weighted.begin(), weighted.begin() + static_cast<long>(length) * numChannels);
        filterAll(correctionFilters, corrected.data());
        broadband = corrected.data();
        if (peakFilters.empty())
            cWeighted = broadband;
        else
            filterAll(peakCorrectionFilters, peakScratch.data());
    }
    if (tickSink)
        peakMagnitudes.assign(length, 0.0);

    // Squares per sample, averaged over the channels; the peak over them.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const double* signal = broadband + static_cast<size_t>(channel) * length;
        for (size_t n = 0; n < length; ++n)
            broadbandSquares[n] += signal[n] * signal[n] * channelShare;
        const double* own = cWeighted + static_cast<size_t>(channel) * length;
        for (size_t n = 0; n < length; ++n)
        {
            const double magnitude = std::abs(own[n]);
            if (magnitude > peak)
            {
                peak = magnitude;
                peakSample = processed + static_cast<int64_t>(n);
            }
            if (tickSink)
                peakMagnitudes[n] = std::max(peakMagnitudes[n], magnitude);
        }
    }
    bank->process(weightedChannels.data(), length);

    std::vector<ColumnSamples> samples(columns);
    for (size_t column = 0; column < columns; ++column)
        samples[column] = columnSamples(column, length);
    processed += static_cast<int64_t>(length);
    // A stage's first samples show the time before the input began (its decimators filling): they
    // count for nothing.
    for (size_t group = 0; group < timeGroups.size(); ++group)
    {
        const auto& times = samples[timeGroups[group].front()];
        advance(group, samples.data(), times.completedBefore(0), std::numeric_limits<int64_t>::max());
    }
}

void BandLevelMeter::advance(size_t group, const ColumnSamples* samples, size_t from, int64_t until)
{
    const auto& columns = timeGroups[group];
    const ColumnSamples& times = samples[columns.front()];
    // The first time none of this call's samples reaches: every sample before it is counted.
    const int64_t delivered = times.firstEnd + static_cast<int64_t>(times.count) * times.decimation;
    for (;;)
    {
        const int64_t tick = (groupTicks[group] + 1) * samplesPerTick;
        const int64_t rowEnd = (groupRows[group] + 1) * samplesPerInterval;
        const int64_t event = std::min(tick, rowEnd);
        if (event > until || delivered < event)
        {
            // The event waits for the next call's samples (or lies after the input's end).
            const size_t to = std::max(from, times.completedBefore(std::min(until, delivered)));
            accumulate(columns.data(), columns.size(), samples, from, to);
            followPeak(group, from, to);
            return;
        }
        const size_t to = std::max(from, times.completedBefore(event));
        accumulate(columns.data(), columns.size(), samples, from, to);
        followPeak(group, from, to);
        from = to;
        // A tick at a row's end still belongs to that row.
        if (event == tick)
        {
            if (tickSink)
                closeTick(group, groupTicks[group]);
            ++groupTicks[group];
            if (tick >= settlingSamples)
                countStatistics(columns);
        }
        if (event == rowEnd)
            closeRow(group, groupRows[group]++);
    }
}

void BandLevelMeter::closeRow(size_t group, int64_t rowIndex)
{
    const size_t columns = getNumColumns();
    HistoryRow& row = pendingRows.reach(
        rowIndex, timeGroups.size(),
        [&](int64_t index)
        {
            HistoryRow made;
            made.time = static_cast<double>((index + 1) * samplesPerInterval) / sampleRate;
            made.levels.assign(columns, 0.0);
            made.statistics.assign(
                ((settings.intervalMaximum ? 1 : 0) + settings.intervalPercentiles.size()) * columns,
                std::nullopt);
            return made;
        });
    const size_t percentilesFrom = settings.intervalMaximum ? columns : 0;
    for (const size_t column : timeGroups[group])
    {
        if (intervalCovered[column] > 0)
            lastIntervalMean[column] = intervalSums[column] / static_cast<double>(intervalCovered[column]);
        const double meanSquare =
            settings.timeWeighting == TimeWeighting::none ? lastIntervalMean[column] : exponential[column];
        row.levels[column] = toLevel(meanSquare);
        if (settings.intervalMaximum)
            row.statistics[column] = toLevel(intervalHighestExponential[column]);
        intervalHighestExponential[column] = 0.0;
        intervalSums[column] = 0.0;
        intervalCovered[column] = 0;
        // Each N's LN, and the interval histogram emptied where it was used.
        for (size_t p = 0; p < settings.intervalPercentiles.size(); ++p)
            row.statistics[percentilesFrom + p * columns + column] =
                percentileOf(intervalHistograms.data() + column * numBins, intervalCounts[column],
                             settings.intervalPercentiles[p]);
        if (!intervalCounts.empty())
        {
            if (touchedLow[column] <= touchedHigh[column])
                std::fill(intervalHistograms.begin() +
                              static_cast<long>(column * numBins + touchedLow[column]),
                          intervalHistograms.begin() +
                              static_cast<long>(column * numBins + touchedHigh[column] + 1),
                          0u);
            intervalCounts[column] = 0;
            touchedLow[column] = numBins;
            touchedHigh[column] = 0;
        }
    }
    pendingRows.close(rowIndex,
                      [this](HistoryRow&& closed)
                      {
                          if (historySink)
                              historySink(closed);
                          else
                              history.push_back(std::move(closed));
                      });
}

void BandLevelMeter::followPeak(size_t group, size_t from, size_t to) noexcept
{
    // The first group's samples are the input's, as the peak scratch holds them.
    if (tickSink && group == 0)
        for (size_t n = from; n < to; ++n)
            tickPeak = std::max(tickPeak, peakMagnitudes[n]);
}

void BandLevelMeter::closeTick(size_t group, int64_t tickIndex)
{
    const size_t columns = getNumColumns();
    TickRow& row = pendingTicks.reach(tickIndex, timeGroups.size(),
                                      [&](int64_t index)
                                      {
                                          TickRow made;
                                          made.time =
                                              static_cast<double>((index + 1) * samplesPerTick) / sampleRate;
                                          made.energies.assign(columns, 0.0);
                                          return made;
                                      });
    for (const size_t column : timeGroups[group])
    {
        row.energies[column] = tickSums[column];
        tickSums[column] = 0.0;
    }
    if (group == 0)
    {
        row.broadbandExponential = exponential[bands.size()];
        row.broadbandHighest = tickHighest;
        row.peak = tickPeak;
        tickHighest = 0.0;
        tickPeak = 0.0;
    }
    pendingTicks.close(tickIndex, [this](TickRow&& closed) { tickSink(closed); });
}

void BandLevelMeter::finish()
{
    if (settings.fullRate || finished)
        return;
    finished = true;
    // Silence through the bands long enough for the slowest stage to show the input's last sample.
    const auto& last = bank->getStages().back();
    const auto drain = static_cast<size_t>(last.delay + last.decimation);
    std::vector<double> silence(drain, 0.0);
    std::vector<const double*> channels(static_cast<size_t>(numChannels), silence.data());
    bank->process(channels.data(), drain);
    // What each band shows of the input's time (from its start to its end) counts, and closes the
    // ticks and rows it reaches. The first group, at the input rate with the broadband column, has
    // shown all of it already.
    std::vector<ColumnSamples> drained(getNumColumns());
    for (size_t band = 0; band < bands.size(); ++band)
        drained[band] = columnSamples(band, drain);
    for (size_t group = 1; group < timeGroups.size(); ++group)
        advance(group, drained.data(), drained[timeGroups[group].front()].completedBefore(0), processed);
}

BandLevelMeter::ColumnSamples BandLevelMeter::columnSamples(size_t column, size_t length) const noexcept
{
    const auto processedBefore = processed; // called before this call's samples are counted
    if (column == bands.size())
        return {broadbandSquares.data(), length, 1, processedBefore};
    const auto& stage = bank->getStages()[bank->stageOf(column)];
    return {bank->squaresOf(column), stage.count, stage.decimation,
            (stage.completedBefore + 1) * stage.decimation - 1 - stage.delay,
            MultirateBandBank::squareStride};
}

void BandLevelMeter::accumulate(const size_t* columns, size_t numColumns, const ColumnSamples* samples,
                                size_t from, size_t to) noexcept
{
    if (numColumns == 0)
        return;
    // Eight columns a block: the lanes of one of the bank's groups, whose squares are interleaved,
    // or the broadband column alone.
    blocks.clear();
    blockColumns.clear();
    for (size_t i = 0; i < numColumns; ++i)
    {
        const ColumnSamples& own = samples[columns[i]];
        const bool joins = !blocks.empty() && own.stride != 1 && blocks.back().stride == own.stride &&
                           blockColumns.back().second < BandPassGroup::lanes &&
                           own.squares == blocks.back().squares + blockColumns.back().second;
        if (joins)
        {
            ++blockColumns.back().second;
            continue;
        }
        FollowedColumns block;
        block.squares = own.squares;
        block.stride = own.stride;
        block.step = block.sum = block.average = block.highest = block.lowest = block.intervalHighest =
            FollowedColumns::Lanes{};
        blocks.push_back(block);
        blockColumns.emplace_back(i, 1);
    }
    for (size_t b = 0; b < blocks.size(); ++b)
        for (size_t lane = 0; lane < blockColumns[b].second; ++lane)
        {
            const size_t column = columns[blockColumns[b].first + lane];
            auto& block = blocks[b];
            block.step[lane] = smoothings[column];
            block.average[lane] = exponential[column];
            block.highest[lane] = highestExponential[column];
            block.lowest[lane] = lowestExponential[column];
            // This call's highest alone, folded into the interval's and the tick's below.
            block.intervalHighest[lane] = 0.0;
        }
    const ColumnSamples& times = samples[columns[0]];
    // The exponential's extremes at every sample: the maximum throughout, the minimum from the
    // first settled sample on (a sample's time is that of the input sample completing it).
    const int64_t firstEnd = times.firstEnd + static_cast<int64_t>(from) * times.decimation;
    const size_t settledFrom =
        from + static_cast<size_t>(
                   std::clamp<int64_t>((settlingSamples - firstEnd + times.decimation - 1) / times.decimation,
                                       0, static_cast<int64_t>(to - from)));
    follow()(blocks.data(), blocks.size(), from, settledFrom, false);
    follow()(blocks.data(), blocks.size(), settledFrom, to, true);
    // Each sample stands for decimation input samples.
    const auto weight = static_cast<double>(times.decimation);
    const auto spanned = static_cast<int64_t>(to - from) * times.decimation;
    for (size_t b = 0; b < blocks.size(); ++b)
        for (size_t lane = 0; lane < blockColumns[b].second; ++lane)
        {
            const size_t column = columns[blockColumns[b].first + lane];
            const auto& block = blocks[b];
            totals[column] += block.sum[lane] * weight;
            intervalSums[column] += block.sum[lane] * weight;
            covered[column] += spanned;
            intervalCovered[column] += spanned;
            exponential[column] = block.average[lane];
            if (settings.intervalMaximum)
                intervalHighestExponential[column] =
                    std::max(intervalHighestExponential[column], block.intervalHighest[lane]);
            if (tickSink)
            {
                tickSums[column] += block.sum[lane] * weight;
                if (column == bands.size())
                    tickHighest = std::max(tickHighest, block.intervalHighest[lane]);
            }
            highestExponential[column] = block.highest[lane];
            lowestExponential[column] = block.lowest[lane];
        }
}

double BandLevelMeter::equivalentLevel(size_t column) const noexcept
{
    return toLevel(covered[column] > 0 ? totals[column] / static_cast<double>(covered[column]) : 0.0);
}

std::pair<std::optional<double>, std::optional<double>>
BandLevelMeter::maximumAndMinimum(size_t column) const noexcept
{
    std::optional<double> highest, lowest;
    if (covered[column] > 0)
        highest = toLevel(highestExponential[column]);
    if (processed > settlingSamples && std::isfinite(lowestExponential[column]))
        lowest = toLevel(lowestExponential[column]);
    return {highest, lowest};
}

void BandLevelMeter::countStatistics(const std::vector<size_t>& columns) noexcept
{
    for (const size_t column : columns)
    {
        const double level = toLevel(exponential[column]);
        const auto bin = static_cast<size_t>(std::clamp((level - lowestBinDecibels) / statisticsBinDecibels,
                                                        0.0, static_cast<double>(numBins - 1)));
        ++histograms[column * numBins + bin];
        ++histogramCounts[column];
        if (!intervalHistograms.empty())
        {
            ++intervalHistograms[column * numBins + bin];
            ++intervalCounts[column];
            touchedLow[column] = std::min(touchedLow[column], bin);
            touchedHigh[column] = std::max(touchedHigh[column], bin);
        }
    }
}

std::optional<double> BandLevelMeter::percentileLevel(size_t column, double percent) const noexcept
{
    return percentileOf(histograms.data() + column * numBins, histogramCounts[column], percent);
}

std::optional<double> BandLevelMeter::percentileOf(const uint32_t* histogram, uint64_t total,
                                                   double percent) noexcept
{
    if (total == 0 || !(percent > 0.0 && percent < 100.0))
        return std::nullopt;
    // From the loudest bin down, to the one where N percent of the samples lie at or above.
    const double wanted = percent / 100.0 * static_cast<double>(total);
    uint64_t above = 0;
    for (size_t bin = numBins; bin-- > 0;)
    {
        above += histogram[bin];
        if (static_cast<double>(above) >= wanted)
            return binLevel(bin);
    }
    return binLevel(0);
}

std::optional<double> BandLevelMeter::exposureLevel(size_t column) const noexcept
{
    if (processed <= 0)
        return std::nullopt;
    return equivalentLevel(column) + 10.0 * std::log10(static_cast<double>(processed) / sampleRate);
}

double BandLevelMeter::toPeakLevel(double amplitude) const noexcept
{
    return amplitude > 0.0 ? std::max(20.0 * std::log10(amplitude) + settings.offsetDecibels, -200.0)
                           : -200.0;
}

std::optional<std::pair<double, double>> BandLevelMeter::peakLevel() const noexcept
{
    if (processed <= 0)
        return std::nullopt;
    const double level = toPeakLevel(peak);
    return std::make_pair(level, static_cast<double>(std::max<int64_t>(peakSample, 0)) / sampleRate);
}
