/*
 * Measures weighted levels per band and broadband. The constructor designs the filters and sizes
 * one accumulator per column, bands first and broadband last. process() weights each channel,
 * band-filters copies of the result, then feeds the squares sample by sample to addSample() and
 * adds a history row at each interval end. equivalentLevel() reads the running totals, while
 * maximumAndMinimum() scans the history.
 */
#include "Engine/BandLevelMeter.h"

#include <algorithm>
#include <cmath>

BandLevelMeter::BandLevelMeter(std::vector<MeasurementBand> bandsToMeasure, double rate, int channels,
                               const Settings& meterSettings)
    : bands(std::move(bandsToMeasure)), sampleRate(rate), numChannels(std::max(channels, 1)),
      settings(meterSettings)
{
    const auto weightingSections = MeasurementFilterDesign::weightingFilter(settings.weighting, sampleRate);
    weightingFilters.assign(static_cast<size_t>(numChannels), DoubleBiquadCascade(weightingSections));
    for (const auto& band : bands)
    {
        // Each band's design is copied once per channel, giving the order band * numChannels +
        // channel that process() indexes: with two channels, band 3 on channel 1 is entry 7.
        const DoubleBiquadCascade filter(MeasurementFilterDesign::butterworthBandPass(
            MeasurementFilterDesign::bandPassOrder, band.lower, band.upper, sampleRate));
        for (int channel = 0; channel < numChannels; ++channel)
            bandFilters.push_back(filter);
    }
    const size_t columns = getNumColumns();
    totals.assign(columns, 0.0);
    intervalSums.assign(columns, 0.0);
    exponential.assign(columns, 0.0);
    const double tau = timeConstant(settings.timeWeighting);
    // Fast weighting at 48 kHz gives 1 - exp(-1/6000), about 0.000167, so a constant square
    // reaches 63% of its value after 6000 samples.
    smoothing = tau > 0.0 ? 1.0 - std::exp(-1.0 / (tau * sampleRate)) : 0.0;
    // At least 1, because process() increments its counter before comparing and would never match
    // 0.
    samplesPerInterval = std::max<int64_t>(1, std::llround(settings.intervalSeconds * sampleRate));
}

double BandLevelMeter::timeConstant(TimeWeighting weighting) noexcept
{
    return weighting == TimeWeighting::fast ? 0.125 : weighting == TimeWeighting::slow ? 1.0 : 0.0;
}

double BandLevelMeter::toLevel(double meanSquare) const noexcept
{
    // The test keeps zero out of the logarithm. With no offset, a mean square of 0.5 gives about
    // -3.01.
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
    filtered.resize(length);
    squares.assign(length * columns, 0.0);
    const double channelShare = 1.0 / numChannels;

    // Squares per column and sample, averaged over the channels.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        double* signal = weighted.data() + static_cast<size_t>(channel) * length;
        for (size_t n = 0; n < length; ++n)
            signal[n] = channels[channel][n];
        weightingFilters[static_cast<size_t>(channel)].process(signal, count);
        // Channels add as power, so a tone in one of two channels reads about 3 dB lower and
        // opposite phases do not cancel.
        double* broadband = squares.data() + bands.size() * length;
        for (size_t n = 0; n < length; ++n)
            broadband[n] += signal[n] * signal[n] * channelShare;
        for (size_t band = 0; band < bands.size(); ++band)
        {
            // The filter works in place, so each band needs a fresh copy of the weighted signal.
            std::copy(signal, signal + length, filtered.begin());
            bandFilters[band * static_cast<size_t>(numChannels) + static_cast<size_t>(channel)].process(
                filtered.data(), count);
            double* out = squares.data() + band * length;
            for (size_t n = 0; n < length; ++n)
                out[n] += filtered[n] * filtered[n] * channelShare;
        }
    }

    // Sample by sample, since an interval may end anywhere in the block.
    for (size_t n = 0; n < length; ++n)
    {
        for (size_t column = 0; column < columns; ++column)
            addSample(column, squares[column * length + n]);
        ++processed;
        // The count carries over between calls: with 4800 samples per interval and blocks of 512,
        // the first row comes at the 192nd sample of the tenth block.
        if (++inInterval == samplesPerInterval)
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

void BandLevelMeter::addSample(size_t column, double square) noexcept
{
    totals[column] += square;
    intervalSums[column] += square;
    exponential[column] += (square - exponential[column]) * smoothing;
}

double BandLevelMeter::equivalentLevel(size_t column) const noexcept
{
    return toLevel(processed > 0 ? totals[column] / static_cast<double>(processed) : 0.0);
}

std::pair<double, double> BandLevelMeter::maximumAndMinimum(size_t column) const noexcept
{
    // Skips rows taken while the exponential average is still rising from zero: with slow
    // weighting and 0.4 s intervals, the row at 1.2 s is the first used.
    const double settled = timeConstant(settings.timeWeighting);
    double highest = -1e300, lowest = 1e300;
    for (const auto& row : history)
        if (row.time >= settled)
        {
            highest = std::max(highest, row.levels[column]);
            lowest = std::min(lowest, row.levels[column]);
        }
    // Still crossed when no row qualified; the overall level then serves as both.
    if (highest < lowest)
        return {equivalentLevel(column), equivalentLevel(column)};
    return {highest, lowest};
}
