#pragma once

#include "Campaign/ClockTime.h"
#include "Measure/MeasurementSettings.h"

#include <optional>

class AudioInput;

/** An input's start in clock time, where the settings ask for clock time, from the first that
    gives one: the command line (--start-time), the file's broadcast-wave origin, its GUANO
    timestamp, its name (--time-from-name; nameStart: the start read for it in the list's order,
    see ClockTime::startsFromNames, when the caller has one). */
namespace InputClock
{
/** Nothing without clock time; throws AnalysisError naming the input when a start cannot be read
    or there is none. */
std::optional<ClockTime::Instant> startOf(const AudioInput& input, const MeasurementSettings& settings,
                                          const ClockTime::NameStart* nameStart = nullptr);
} // namespace InputClock
