#include "Measure/EventReport.h"

#include "Output/OutputFile.h"
#include "Output/OutputPaths.h"
#include "Output/ReportText.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>

namespace
{
using ReportText::jsonString;
using ReportText::number;

std::optional<ClockTime::Instant> instantOf(std::optional<ClockTime::Instant> start, int64_t sample,
                                            double sampleRate)
{
    if (!start)
        return std::nullopt;
    return *start +
           std::chrono::milliseconds(std::llround(1000.0 * static_cast<double>(sample) / sampleRate));
}
} // namespace

void EventReport::write(const std::string& path, const std::string& input,
                        const std::vector<EventDetector::Event>& events,
                        const std::vector<MeasurementBand>& bands, double sampleRate,
                        double thresholdDecibels, std::optional<ClockTime::Instant> start)
{
    std::vector<juce::String> names{"start_s", "end_s", "start_utc", "duration_s",
                                    "lmax_db", "le_db", "lcpeak_db"};
    for (const auto& band : bands)
        names.push_back(juce::String(band.label) + "_leq_db");
    names.emplace_back("broadband_leq_db");
    const bool json = OutputPaths::endsWith(path, ".json");

    OutputFile file(path);
    auto& out = file.stream();
    if (json)
        out << "{\n  \"input\": " << jsonString(juce::String(input))
            << ",\n  \"threshold_db\": " << number(thresholdDecibels) << ",\n  \"events\": [";
    else
        out << juce::StringArray(names.data(), static_cast<int>(names.size())).joinIntoString(",") << "\n";
    for (size_t e = 0; e < events.size(); ++e)
    {
        const auto& event = events[e];
        const auto utc = instantOf(start, event.startSample, sampleRate);
        const double from = static_cast<double>(event.startSample) / sampleRate;
        const double to = static_cast<double>(event.endSample) / sampleRate;
        std::vector<juce::String> values{number(from),
                                         number(to),
                                         utc ? juce::String(ClockTime::formatUtc(*utc)) : juce::String(),
                                         number(to - from),
                                         number(event.maximumDecibels),
                                         number(event.exposureDecibels),
                                         number(event.peakDecibels)};
        for (const double level : event.equivalentDecibels)
            values.push_back(number(level));
        if (!json)
        {
            out << juce::StringArray(values.data(), static_cast<int>(values.size())).joinIntoString(",")
                << "\n";
            continue;
        }
        values[2] = utc ? jsonString(values[2]) : juce::String("null");
        out << (e == 0 ? "\n    {" : ",\n    {");
        for (size_t i = 0; i < names.size(); ++i)
            out << (i == 0 ? "" : ", ") << jsonString(names[i]) << ": " << values[i];
        out << "}";
    }
    if (json)
        out << (events.empty() ? "]\n}\n" : "\n  ]\n}\n");
    file.commit();
}

std::string EventReport::clipName(const std::string& input, const EventDetector::Event& event,
                                  double sampleRate, std::optional<ClockTime::Instant> start)
{
    const std::string name = std::filesystem::path(input).stem().string();
    if (const auto utc = instantOf(start, event.startSample, sampleRate))
    {
        // 2026-06-01T12:00:00.250Z as 20260601T120000.250Z: no colons, which some file systems refuse.
        std::string text;
        for (const char c : ClockTime::formatUtc(*utc))
            if (c != '-' && c != ':')
                text += c;
        return name + "_" + text + ".wav";
    }
    char seconds[400]; // room for any double in fixed notation
    const auto written =
        std::to_chars(seconds, seconds + sizeof(seconds), static_cast<double>(event.startSample) / sampleRate,
                      std::chars_format::fixed, 3);
    return name + "_t" + std::string(seconds, written.ptr) + "s.wav";
}
