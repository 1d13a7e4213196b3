#pragma once

#include "Campaign/ClockTime.h"
#include "Measure/EventDetector.h"

#include <optional>
#include <string>
#include <vector>

/** Writes an input's events: CSV (a row per event) or, for a path ending in .json, JSON (an
    object per event under "events") with the same names: start_s, end_s, start_utc (with clock
    time; empty or null without), duration_s, lmax_db, le_db, lcpeak_db, then <label>_leq_db per
    band and broadband_leq_db. */
namespace EventReport
{
/** Throws AnalysisError. */
void write(const std::string& path, const std::string& input, const std::vector<EventDetector::Event>& events,
           const std::vector<MeasurementBand>& bands, double sampleRate, double thresholdDecibels,
           std::optional<ClockTime::Instant> start);

/** The clip's file name for an event: the input's name and the event's start, as clock time
    (20260601T120000.250Z) when known, in seconds (t12.250s) otherwise. */
std::string clipName(const std::string& input, const EventDetector::Event& event, double sampleRate,
                     std::optional<ClockTime::Instant> start);
} // namespace EventReport
