#include "Measure/InputClock.h"

#include "Input/AnalysisError.h"
#include "Input/AudioInput.h"

#include <stdexcept>

namespace InputClock
{
std::optional<ClockTime::Instant> startOf(const AudioInput& input, const MeasurementSettings& settings,
                                          const ClockTime::NameStart* nameStart)
{
    if (!settings.clock)
        return std::nullopt;
    const auto& inputPath = input.getPath();
    const auto zone = ClockTime::parseZone(settings.timeZone); // checked with the settings
    std::optional<ClockTime::Instant> start;
    try
    {
        // In this order: the command line, the file's broadcast-wave origin, its GUANO
        // timestamp, its name.
        if (!settings.startTime.empty())
            start = ClockTime::parseIso(settings.startTime, *zone);
        else if (const auto& origin = input.getBroadcastOrigin())
            start = ClockTime::fromBroadcastOrigin(origin->date, origin->time, origin->timeReference,
                                                   input.getSampleRate(), *zone);
        if (!start && settings.startTime.empty())
            if (const auto& timestamp = input.getGuanoTimestamp())
            {
                start = ClockTime::parseIso(ClockTime::withDateTimeSeparator(*timestamp), *zone);
                if (!start)
                    throw AnalysisError(inputPath + ": its GUANO Timestamp '" + *timestamp +
                                        "' is not an ISO 8601 date and time");
            }
        if (!start && settings.startTime.empty() && !settings.timeFromName.empty())
        {
            const auto fromName =
                nameStart != nullptr
                    ? *nameStart
                    : ClockTime::NameStart{ClockTime::fromName(inputPath, settings.timeFromName, *zone), {}};
            if (!fromName.problem.empty())
                throw std::invalid_argument(fromName.problem);
            start = fromName.start;
        }
        if (start)
            ClockTime::checkYear(*start);
    }
    catch (const std::invalid_argument& problem)
    {
        throw AnalysisError(inputPath + ": its start time " + problem.what());
    }
    if (!start)
        throw AnalysisError(inputPath +
                            (settings.timeFromName.empty()
                                 ? ": no start time (no broadcast-wave origin or GUANO timestamp; give "
                                   "--start-time or --time-from-name)"
                                 : ": no broadcast-wave origin or GUANO timestamp, and its name holds no "
                                   "time of the form " +
                                       settings.timeFromName));
    return start;
}
} // namespace InputClock
