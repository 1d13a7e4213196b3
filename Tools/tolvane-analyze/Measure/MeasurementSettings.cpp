#include "Measure/MeasurementSettings.h"

#include "Campaign/ClockTime.h"
#include "Measurement/MeasurementBands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>

namespace
{
using Settings = MeasurementSettings;
using Refused = MeasurementSettings::Refused;
using Kind = MeasurementSettings::Kind;

/** A number as the text gives it, whole and finite; nothing otherwise. */
std::optional<double> numberOf(const std::string& text)
{
    double value = 0.0;
    const char* start = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(start, end, value);
    if (text.empty() || error != std::errc() || next != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> wholeNumberOf(const std::string& text)
{
    int value = 0;
    const char* start = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(start, end, value);
    if (text.empty() || error != std::errc() || next != end)
        return std::nullopt;
    return value;
}

bool flagOf(const std::string& text)
{
    if (text == "1" || text == "true" || text == "True" || text.empty())
        return true;
    if (text == "0" || text == "false" || text == "False")
        return false;
    throw Refused("'" + text + "' is not true or false");
}

std::vector<std::string> itemsOf(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ','))
        items.push_back(item);
    if (!text.empty() && text.back() == ',')
        items.emplace_back();
    return items;
}

/** A level in dB: finite and within 1000 dB of 0. */
double levelOf(const std::string& text, const char* what = "a level in dB")
{
    const auto value = numberOf(text);
    if (!value || std::abs(*value) > 1000.0)
        throw Refused(std::string("not ") + what);
    return *value;
}

/** The shortest text that reads back the same number. */
std::string numberText(double value)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof(text), value);
    return error == std::errc() ? std::string(text, end) : std::to_string(value);
}

std::string integersText(const std::vector<int>& values)
{
    std::string text;
    for (const int value : values)
        text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}

/** One option's parser and its reading back. */
struct Handler
{
    std::function<void(Settings&, const std::string&)> set;
    std::function<std::string(const Settings&)> text;
};

const std::map<std::string, Handler>& handlers()
{
    using W = MeasurementFilterDesign::Weighting;
    using T = BandLevelMeter::TimeWeighting;
    static const std::map<std::string, Handler> table{
        {"bands",
         {[](Settings& s, const std::string& t)
          {
              const auto value = wholeNumberOf(t);
              if (!value || !MeasurementBands::isSupported(*value))
                  throw Refused(t + " not in {1,3,6,12,24}");
              s.bandsPerOctave = *value;
          },
          [](const Settings& s)
          {
              return std::to_string(s.bandsPerOctave);
          }}},
        {"weighting",
         {[](Settings& s, const std::string& t)
          {
              if (t == "A" || t == "a")
                  s.meter.weighting = W::A;
              else if (t == "C" || t == "c")
                  s.meter.weighting = W::C;
              else if (t == "Z" || t == "z")
                  s.meter.weighting = W::Z;
              else
                  throw Refused(t + " not in {A,C,Z}");
          },
          [](const Settings& s)
          {
              return std::string(s.meter.weighting == W::A ? "A" : s.meter.weighting == W::C ? "C" : "Z");
          }}},
        {"time-weighting",
         {[](Settings& s, const std::string& t)
          {
              if (t == "F" || t == "f" || t == "fast")
                  s.meter.timeWeighting = T::fast;
              else if (t == "S" || t == "s" || t == "slow")
                  s.meter.timeWeighting = T::slow;
              else if (t.empty() || t == "none")
                  s.meter.timeWeighting = T::none;
              else
                  throw Refused(t + " not in {F,S,fast,slow}");
          },
          [](const Settings& s)
          {
              return std::string(s.meter.timeWeighting == T::fast   ? "F"
                                 : s.meter.timeWeighting == T::slow ? "S"
                                                                    : "");
          }}},
        {"interval",
         {[](Settings& s, const std::string& t)
          {
              const auto value = numberOf(t);
              if (!value)
                  throw Refused("not a number of seconds");
              if (*value < 0.01 || *value > 3600.0)
                  throw Refused(t + " not in range 0.01 to 3600");
              s.meter.intervalSeconds = *value;
          },
          [](const Settings& s)
          {
              return numberText(s.meter.intervalSeconds);
          }}},
        {"calibrate",
         {[](Settings& s, const std::string& t) { s.calibrate(levelOf(t)); },
          [](const Settings& s)
          {
              return numberText(s.calibrationDecibels);
          }}},
        {"percentiles",
         {[](Settings& s, const std::string& t)
          {
              std::vector<int> percentiles;
              for (const auto& item : itemsOf(t))
              {
                  const auto percent = wholeNumberOf(item);
                  if (!percent || *percent < 1 || *percent > 99)
                      throw Refused("'" + t + "' is not whole numbers 1 to 99 separated by commas");
                  percentiles.push_back(*percent);
              }
              if (percentiles.empty())
                  throw Refused("'" + t + "' is not whole numbers 1 to 99 separated by commas");
              std::sort(percentiles.begin(), percentiles.end());
              percentiles.erase(std::unique(percentiles.begin(), percentiles.end()), percentiles.end());
              s.percentiles = percentiles;
          },
          [](const Settings& s)
          {
              return integersText(s.percentiles);
          }}},
        {"history-stats",
         {[](Settings& s, const std::string& t)
          {
              bool maximum = false;
              std::vector<double> percentiles;
              for (const auto& item : itemsOf(t))
              {
                  const auto percent = item.size() > 1 && (item[0] == 'l' || item[0] == 'L')
                                           ? wholeNumberOf(item.substr(1))
                                           : std::nullopt;
                  if (item == "max")
                      maximum = true;
                  else if (percent && *percent >= 1 && *percent <= 99 && item[1] != '+')
                      percentiles.push_back(*percent);
                  else
                      throw Refused("'" + item + "' is not max or lN with N a whole number 1 to 99");
              }
              s.meter.intervalMaximum = maximum;
              s.meter.intervalPercentiles = percentiles;
          },
          [](const Settings& s)
          {
              std::string text = s.meter.intervalMaximum ? "max" : "";
              for (const double percent : s.meter.intervalPercentiles)
                  text += (text.empty() ? "l" : ",l") + std::to_string(static_cast<int>(percent));
              return text;
          }}},
        {"screen",
         {[](Settings& s, const std::string& t) { s.screen = flagOf(t); },
          [](const Settings& s)
          {
              return std::string(s.screen ? "1" : "0");
          }}},
        {"floor",
         {[](Settings& s, const std::string& t) { s.floorDecibels = levelOf(t, "a level in dBFS"); },
          [](const Settings& s)
          {
              return numberText(s.floorDecibels);
          }}},
        {"clock",
         {[](Settings& s, const std::string& t) { s.clock = flagOf(t); },
          [](const Settings& s)
          {
              return std::string(s.clock ? "1" : "0");
          }}},
        {"start-time",
         {[](Settings& s, const std::string& t)
          {
              if (t.empty())
                  throw Refused("empty");
              // Read in the zone given so far, and again by check() once every option is set.
              s.startTime = t;
              s.clock = true;
          },
          [](const Settings& s)
          {
              return s.startTime;
          }}},
        {"time-from-name",
         {[](Settings& s, const std::string& t)
          {
              if (t.empty())
                  throw Refused("empty");
              s.timeFromName = t;
              s.clock = true;
          },
          [](const Settings& s)
          {
              return s.timeFromName;
          }}},
        {"time-zone",
         {[](Settings& s, const std::string& t)
          {
              if (t.empty())
                  throw Refused("empty");
              if (!ClockTime::parseZone(t))
                  throw Refused("'" + t + "' is not UTC, an offset like +02:00 or a zone name");
              s.timeZone = t;
              s.clock = true;
          },
          [](const Settings& s)
          {
              return s.timeZone;
          }}},
        {"calibrator",
         {[](Settings& s, const std::string& t)
          {
              if (t.empty())
                  throw Refused("empty");
              s.calibratorPath = t;
          },
          [](const Settings& s)
          {
              return s.calibratorPath;
          }}},
        {"calibrator-level",
         {[](Settings& s, const std::string& t) { s.calibratorLevel = levelOf(t); },
          [](const Settings& s)
          {
              return numberText(s.calibratorLevel);
          }}},
        {"calibrator-after",
         {[](Settings& s, const std::string& t)
          {
              if (t.empty())
                  throw Refused("empty");
              s.calibratorAfterPath = t;
          },
          [](const Settings& s)
          {
              return s.calibratorAfterPath;
          }}},
        {"drift-limit",
         {[](Settings& s, const std::string& t)
          {
              const auto value = numberOf(t);
              if (!value || *value < 0.0 || *value > 1000.0)
                  throw Refused("not a level difference in dB");
              s.driftLimitDecibels = *value;
          },
          [](const Settings& s)
          {
              return numberText(s.driftLimitDecibels);
          }}},
        {"response",
         {[](Settings& s, const std::string& t)
          {
              if (t.empty())
                  throw Refused("empty");
              s.responsePath = t;
          },
          [](const Settings& s)
          {
              return s.responsePath;
          }}},
        {"event-threshold",
         {[](Settings& s, const std::string& t)
          {
              s.eventThresholdDecibels = levelOf(t);
              s.events = true;
          },
          [](const Settings& s)
          {
              return s.events ? numberText(s.eventThresholdDecibels) : std::string();
          }}},
        {"event-min-duration",
         {[](Settings& s, const std::string& t)
          {
              const auto value = numberOf(t);
              if (!value || *value < 0.0 || *value > 1e6)
                  throw Refused("not a number of seconds from 0 to 1000000");
              s.eventMinDurationSeconds = *value;
          },
          [](const Settings& s)
          {
              return numberText(s.eventMinDurationSeconds);
          }}},
        {"event-gap",
         {[](Settings& s, const std::string& t)
          {
              const auto value = numberOf(t);
              if (!value || *value < 0.0 || *value > 1e6)
                  throw Refused("not a number of seconds from 0 to 1000000");
              s.eventGapSeconds = *value;
          },
          [](const Settings& s)
          {
              return numberText(s.eventGapSeconds);
          }}},
    };
    return table;
}
} // namespace

const std::vector<MeasurementSettings::Option>& MeasurementSettings::options()
{
    static const std::vector<Option> table{
        {"bands", Kind::integer, "N", "Bands per octave: 1, 3, 6, 12 or 24; default 3"},
        {"weighting", Kind::text, "A|C|Z", "Frequency weighting: A, C or Z (none); default Z"},
        {"time-weighting", Kind::text, "F|S",
         "Time weighting of the history: F (Fast, 125 ms) or S (Slow, 1 s); default none (interval Leq)"},
        {"interval", Kind::number, "SECONDS", "History interval in seconds, 0.01 to 3600; default 0.1"},
        {"calibrate", Kind::number, "DB",
         "The level in dB that a full-scale sine reads; default -3.0103, 20 lg(1/sqrt(2)) (dB re full "
         "scale)"},
        {"percentiles", Kind::integers, "N,N,...",
         "The statistical levels LN reported, N in percent: whole numbers 1 to 99 separated by commas; "
         "default 5,10,50,90,95"},
        {"history-stats", Kind::words, "max,lN,...",
         "Also give each history row its interval's Lmax and LN per band: a list like max,l90"},
        {"screen", Kind::flag, "",
         "Screen every input for clipping, DC offset, silent or dead channels and dropouts (in the JSON "
         "summary and the log)"},
        {"floor", Kind::number, "DBFS",
         "With --screen: a channel below this broadband level in dBFS is silent (default -90)"},
        {"clock", Kind::flag, "",
         "Clock time: history rows gain time_utc and the JSON summary start_utc and end_utc"},
        {"start-time", Kind::text, "ISO",
         "The input's start, ISO 8601 (2026-06-01T06:00:00, with Z or an offset, or in --time-zone)"},
        {"time-from-name", Kind::text, "PATTERN",
         "Read each input's start from its file name by this pattern (%Y%m%d_%H%M%S for AudioMoth)"},
        {"time-zone", Kind::text, "ZONE",
         "The zone of start times that carry none: an IANA name (Europe/Berlin) or an offset (+02:00); "
         "default UTC"},
        {"calibrator", Kind::text, "FILE",
         "Set the calibration from this recording of an acoustic calibrator (a 1 kHz tone)"},
        {"calibrator-level", Kind::number, "DB",
         "The calibrator's level in dB (94, 114 or any); needs --calibrator"},
        {"calibrator-after", Kind::text, "FILE",
         "The calibrator's recording at the end of the series: the drift between the two is checked"},
        {"drift-limit", Kind::number, "DB",
         "The most the two calibrator checks may differ before every output is flagged (default 0.5 dB)"},
        {"response", Kind::text, "FILE",
         "Correct the levels by this microphone or recorder frequency response file"},
        {"event-threshold", Kind::number, "DB",
         "The level in dB an event reaches (with the calibration): events are found where the broadband "
         "time-weighted level is at or above it"},
        {"event-min-duration", Kind::number, "SECONDS",
         "Events shorter than this many seconds are left out (default 1)"},
        {"event-gap", Kind::number, "SECONDS", "Events closer than this many seconds are one (default 2)"},
    };
    return table;
}

const MeasurementSettings::Option* MeasurementSettings::find(const std::string& name)
{
    for (const auto& option : options())
        if (name == option.name)
            return &option;
    return nullptr;
}

void MeasurementSettings::set(const std::string& name, const std::string& text)
{
    handlers().at(name).set(*this, text);
    givenNames.insert(name);
}

std::string MeasurementSettings::textOf(const std::string& name) const
{
    return handlers().at(name).text(*this);
}

void MeasurementSettings::check(size_t inputs) const
{
    const auto isGiven = [this](const char* name)
    {
        return givenNames.count(name) > 0;
    };
    if (isGiven("start-time"))
    {
        // In the zone given, wherever it came in the list.
        const auto zone = ClockTime::parseZone(timeZone);
        try
        {
            const auto start = ClockTime::parseIso(startTime, *zone);
            if (!start)
                throw Refused("--start-time: '" + startTime + "' is not an ISO 8601 date and time");
            ClockTime::checkYear(*start);
        }
        catch (const Refused&)
        {
            throw;
        }
        catch (const std::invalid_argument& problem)
        {
            throw Refused(std::string("--start-time: ") + problem.what());
        }
        if (inputs > 1)
            throw Refused("--start-time: one start for one input; give several inputs --time-from-name");
    }
    if (!calibratorPath.empty() && isGiven("calibrate"))
        throw Refused("--calibrator: the calibration comes from the calibrator; leave out --calibrate");
    if (calibratorPath.empty() && (isGiven("calibrator-level") || isGiven("calibrator-after")))
        throw Refused("--calibrator-level and --calibrator-after need --calibrator");
    if (!events && (isGiven("event-min-duration") || isGiven("event-gap")))
        throw Refused("--event-min-duration and --event-gap need --event-threshold");
}

void MeasurementSettings::calibrate(double decibels)
{
    calibrationDecibels = decibels;
    meter.offsetDecibels = decibels + 10.0 * std::log10(2.0);
}
