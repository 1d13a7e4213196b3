#pragma once

#include "Measurement/BandLevelMeter.h"

#include <cstdint>
#include <optional>
#include <vector>

/** Finds events in a measurement: the stretches where the broadband time-weighted level is at or
    above a threshold, those closer than a gap joined into one, those shorter than a least
    duration dropped. Fed the meter's 10 ms steps in order; each event's edges are the steps where
    the level crosses the threshold (the crossing lies within the first step above it and within
    the step after the last), and its levels are those of the input over its steps. */
class EventDetector
{
public:
    struct Settings
    {
        double thresholdDecibels = 0.0;
        double minDurationSeconds = 1.0;
        double gapSeconds = 2.0;
    };

    struct Event
    {
        /** Input samples from..to (to excluded). */
        int64_t startSample = 0, endSample = 0;
        /** The highest time-weighted level (Lmax), the sound exposure level (LE) and the
            C-weighted peak (LCpeak), broadband. */
        double maximumDecibels = 0.0, exposureDecibels = 0.0, peakDecibels = 0.0;
        /** The Leq of every column (the bands, then broadband) over the event. */
        std::vector<double> equivalentDecibels;
    };

    /** meter: the one whose steps are fed (for its columns, rate and calibration). */
    EventDetector(const BandLevelMeter& meter, double sampleRate, const Settings& settings);

    void add(const BandLevelMeter::TickRow& tick);

    /** After the last step: the events found, in time order. */
    std::vector<Event> finish();

private:
    /** The stretch being followed: from its first step above the threshold to its last, with the
        steps since (below the threshold, and part of it should the level rise again within the
        gap). */
    struct Stretch
    {
        int64_t firstTick = 0, lastTick = 0;
        std::vector<double> energies, energiesSince;
        double highest = 0.0, highestSince = 0.0, peak = 0.0, peakSince = 0.0;
    };
    void close();

    const BandLevelMeter& meter;
    double rate;
    Settings settings;
    int64_t samplesPerTick;
    /** Steps below the threshold that end a stretch. */
    int64_t gapTicks;
    int64_t ticks = 0;
    std::optional<Stretch> open;
    std::vector<Event> events;
};
