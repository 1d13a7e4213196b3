#include "Measure/EventDetector.h"

#include <algorithm>
#include <cmath>

EventDetector::EventDetector(const BandLevelMeter& levelMeter, double sampleRate,
                             const Settings& detectorSettings)
    : meter(levelMeter), rate(sampleRate), settings(detectorSettings),
      samplesPerTick(std::max<int64_t>(1, std::llround(BandLevelMeter::statisticsSeconds * sampleRate))),
      gapTicks(std::llround(detectorSettings.gapSeconds / BandLevelMeter::statisticsSeconds))
{
}

void EventDetector::add(const BandLevelMeter::TickRow& tick)
{
    const int64_t index = ticks++;
    const bool above = meter.toLevel(tick.broadbandExponential) >= settings.thresholdDecibels;
    // Below the threshold for the whole gap: the stretch is over.
    if (open && !above && index - open->lastTick >= gapTicks)
        close();
    if (!open && !above)
        return;
    if (!open)
    {
        open.emplace();
        open->firstTick = index;
        open->energies.assign(tick.energies.size(), 0.0);
        open->energiesSince.assign(tick.energies.size(), 0.0);
    }
    auto& stretch = *open;
    for (size_t column = 0; column < tick.energies.size(); ++column)
        stretch.energiesSince[column] += tick.energies[column];
    stretch.highestSince = std::max(stretch.highestSince, tick.broadbandHighest);
    stretch.peakSince = std::max(stretch.peakSince, tick.peak);
    if (!above)
        return;
    // Above again: the steps since the last one above belong to the stretch.
    for (size_t column = 0; column < stretch.energies.size(); ++column)
    {
        stretch.energies[column] += stretch.energiesSince[column];
        stretch.energiesSince[column] = 0.0;
    }
    stretch.highest = std::max(stretch.highest, stretch.highestSince);
    stretch.peak = std::max(stretch.peak, stretch.peakSince);
    stretch.highestSince = stretch.peakSince = 0.0;
    stretch.lastTick = index;
}

void EventDetector::close()
{
    const Stretch stretch = std::move(*open);
    open.reset();
    Event event;
    event.startSample = stretch.firstTick * samplesPerTick;
    event.endSample = (stretch.lastTick + 1) * samplesPerTick;
    const auto length = static_cast<double>(event.endSample - event.startSample);
    if (length / rate < settings.minDurationSeconds - 1e-9)
        return;
    for (const double energy : stretch.energies)
        event.equivalentDecibels.push_back(meter.toLevel(energy / length));
    event.exposureDecibels = event.equivalentDecibels.back() + 10.0 * std::log10(length / rate);
    event.maximumDecibels = meter.toLevel(stretch.highest);
    event.peakDecibels = meter.toPeakLevel(stretch.peak);
    events.push_back(std::move(event));
}

std::vector<EventDetector::Event> EventDetector::finish()
{
    if (open)
        close();
    return std::move(events);
}
