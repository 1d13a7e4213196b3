#include "Measure/MeasurementReport.h"

#include "Output/OutputFile.h"
#include "Output/ReportText.h"

#include <algorithm>
#include <cmath>

namespace
{
using ReportText::jsonString;
using ReportText::number;

/** A level that may be absent: empty in CSV, null in JSON. */
juce::String optionalNumber(const std::optional<double>& value, bool json)
{
    return value ? number(*value) : juce::String(json ? "null" : "");
}

bool isJson(const std::string& path)
{
    return path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
}
} // namespace

void MeasurementReport::writeSummary(const std::string& path, const BandLevelMeter& meter,
                                     const Conditions& conditions)
{
    OutputFile file(path);
    auto& out = file.stream();
    const auto& bands = meter.getBands();
    const size_t broadband = bands.size();
    if (isJson(path))
    {
        const auto levels = [&](size_t column)
        {
            const auto [highest, lowest] = meter.maximumAndMinimum(column);
            juce::String text = "\"leq_db\": " + number(meter.equivalentLevel(column)) +
                                ", \"lmax_db\": " + optionalNumber(highest, true) +
                                ", \"lmin_db\": " + optionalNumber(lowest, true);
            for (const int percent : conditions.percentiles)
                text << ", \"l" << percent
                     << "_db\": " << optionalNumber(meter.percentileLevel(column, percent), true);
            text << ", \"le_db\": " << optionalNumber(meter.exposureLevel(column), true);
            return text;
        };
        const auto peak = meter.peakLevel();
        out << "{\n  \"input\": " << jsonString(juce::String(conditions.input)) << ",\n";
        if (conditions.start && conditions.end)
            out << "  \"start_utc\": " << jsonString(juce::String(ClockTime::formatUtc(*conditions.start)))
                << ",\n"
                << "  \"end_utc\": " << jsonString(juce::String(ClockTime::formatUtc(*conditions.end)))
                << ",\n";
        out << "  \"sample_rate\": " << number(conditions.sampleRate) << ",\n"
            << "  \"bands_per_octave\": " << conditions.bandsPerOctave << ",\n"
            << "  \"weighting\": " << jsonString(conditions.weighting) << ",\n"
            << "  \"time_weighting\": " << jsonString(conditions.timeWeighting) << ",\n"
            << "  \"interval_s\": " << number(conditions.intervalSeconds) << ",\n"
            << "  \"calibration_db\": " << number(conditions.calibrationDecibels) << ",\n";
        if (const auto& calibrator = conditions.calibrator)
        {
            out << "  \"calibrator\": {\"file\": " << jsonString(juce::String(calibrator->file))
                << ", \"level_db\": " << number(calibrator->levelDecibels)
                << ", \"calibration_db\": " << number(calibrator->calibrationDecibels);
            if (calibrator->afterCalibrationDecibels)
                out << ", \"after_file\": " << jsonString(juce::String(calibrator->afterFile))
                    << ", \"after_calibration_db\": " << number(*calibrator->afterCalibrationDecibels)
                    << ", \"drift_db\": " << number(*calibrator->driftDecibels)
                    << ", \"calibration_drift\": " << (calibrator->drifted ? "true" : "false");
            out << "},\n";
        }
        if (const auto& response = conditions.response)
        {
            out << "  \"response\": {\"file\": " << jsonString(juce::String(response->file))
                << ", \"lowest_hz\": " << number(response->lowestHz)
                << ", \"highest_hz\": " << number(response->highestHz);
            if (response->sensitivityDecibels)
                out << ", \"sensitivity_db\": " << number(*response->sensitivityDecibels);
            out << ", \"broadband_fit_error_db\": " << number(response->fitErrorDecibels)
                << ", \"broadband_fit_checked_up_to_hz\": " << number(response->fitCheckedUpToHz) << "},\n";
            if (!conditions.notes.empty())
            {
                out << "  \"notes\": [";
                for (size_t i = 0; i < conditions.notes.size(); ++i)
                    out << (i == 0 ? "" : ", ") << jsonString(juce::String(conditions.notes[i]));
                out << "],\n";
            }
        }
        out << "  \"statistics\": {\"time_weighting\": " << jsonString(conditions.statisticsTimeWeighting)
            << ", \"of\": [\"lmax\", \"lmin\", \"ln\"]"
            << ", \"sampling_s\": " << number(BandLevelMeter::statisticsSeconds)
            << ", \"bin_db\": " << number(BandLevelMeter::statisticsBinDecibels) << "},\n"
            << "  \"dropped\": [";
        for (size_t i = 0; i < conditions.dropped.size(); ++i)
            out << (i == 0 ? "" : ", ") << jsonString(conditions.dropped[i].label);
        out << "],\n  \"bands\": [";
        for (size_t band = 0; band < bands.size(); ++band)
            out << (band == 0 ? "\n" : ",\n") << "    {\"band\": " << bands[band].index
                << ", \"label\": " << jsonString(bands[band].label)
                << ", \"midband_hz\": " << number(bands[band].midband)
                << ", \"lower_hz\": " << number(bands[band].lower)
                << ", \"upper_hz\": " << number(bands[band].upper) << ", " << levels(band) << "}";
        out << "\n  ],\n  \"broadband\": {" << levels(broadband) << ", \"lcpeak_db\": "
            << optionalNumber(peak ? std::optional<double>(peak->first) : std::nullopt, true)
            << ", \"lcpeak_time_s\": "
            << optionalNumber(peak ? std::optional<double>(peak->second) : std::nullopt, true) << "}";
        if (conditions.quality)
        {
            out << ",\n  \"quality\": [";
            for (size_t i = 0; i < conditions.quality->size(); ++i)
            {
                const auto& flag = (*conditions.quality)[i];
                out << (i == 0 ? "\n" : ",\n") << "    {\"flag\": " << jsonString(juce::String(flag.name));
                for (const auto& [name, value] : flag.figures)
                    out << ", " << jsonString(juce::String(name)) << ": " << number(value);
                out << "}";
            }
            out << (conditions.quality->empty() ? "]" : "\n  ]");
        }
        out << "\n}\n";
    }
    else
    {
        out << "band,label,midband_hz,lower_hz,upper_hz,leq_db,lmax_db,lmin_db";
        for (const int percent : conditions.percentiles)
            out << ",l" << percent << "_db";
        out << ",le_db,lcpeak_db,lcpeak_time_s\n";
        const auto peak = meter.peakLevel();
        for (size_t column = 0; column <= broadband; ++column)
        {
            const auto [highest, lowest] = meter.maximumAndMinimum(column);
            if (column < broadband)
                out << bands[column].index << "," << juce::String(bands[column].label) << ","
                    << number(bands[column].midband) << "," << number(bands[column].lower) << ","
                    << number(bands[column].upper) << ",";
            else
                out << ",broadband,,,,";
            out << number(meter.equivalentLevel(column)) << "," << optionalNumber(highest, false) << ","
                << optionalNumber(lowest, false);
            for (const int percent : conditions.percentiles)
                out << "," << optionalNumber(meter.percentileLevel(column, percent), false);
            out << "," << optionalNumber(meter.exposureLevel(column), false);
            if (column == broadband && peak)
                out << "," << number(peak->first) << "," << number(peak->second) << "\n";
            else
                out << ",,\n";
        }
    }
    file.commit();
}

MeasurementReport::HistoryWriter::HistoryWriter(const std::string& path,
                                                const std::vector<MeasurementBand>& bands,
                                                const BandLevelMeter::Settings& statistics,
                                                std::optional<ClockTime::Instant> startInstant)
    : file(std::make_unique<OutputFile>(path)), start(startInstant)
{
    auto& out = file->stream();
    out << (start ? "time_s,time_utc" : "time_s");
    for (const auto& band : bands)
        out << "," << juce::String(band.label);
    out << ",broadband";
    // The interval statistics in the order the rows carry them.
    std::vector<juce::String> suffixes;
    if (statistics.intervalMaximum)
        suffixes.emplace_back("_lmax");
    for (const double percent : statistics.intervalPercentiles)
        suffixes.push_back("_l" + juce::String(static_cast<int>(percent)));
    for (const auto& suffix : suffixes)
    {
        for (const auto& band : bands)
            out << "," << juce::String(band.label) << suffix;
        out << ",broadband" << suffix;
    }
    out << "\n";
}

MeasurementReport::HistoryWriter::~HistoryWriter() = default;

void MeasurementReport::HistoryWriter::add(const BandLevelMeter::HistoryRow& row)
{
    auto& out = file->stream();
    out << number(row.time);
    if (start)
        out << ","
            << juce::String(
                   ClockTime::formatUtc(*start + std::chrono::milliseconds(std::llround(row.time * 1000.0))));
    for (const double level : row.levels)
        out << "," << juce::String(level, 2);
    for (const auto& value : row.statistics)
        out << "," << (value ? juce::String(*value, 2) : juce::String());
    out << "\n";
}

void MeasurementReport::HistoryWriter::commit()
{
    file->commit();
}

juce::Image MeasurementReport::drawPicture(const BandLevelMeter& meter, int width, int height)
{
    juce::Image image(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff080808));
    const auto& bands = meter.getBands();
    const size_t n = bands.size();
    if (n == 0)
        return image;

    double loudest = -200.0;
    for (size_t band = 0; band < n; ++band)
        loudest = std::max(loudest, meter.equivalentLevel(band));
    const double top = std::ceil(loudest / 10.0) * 10.0 + 10.0;
    constexpr double range = 80.0;
    const float labelSpace = 20.0f;
    const float plotHeight = static_cast<float>(height) - labelSpace;
    const float pxPerDb = plotHeight / static_cast<float>(range);
    const float scaleWidth = 44.0f;
    const float slot = (static_cast<float>(width) - scaleWidth) / static_cast<float>(n);
    const float gap = slot >= 4.0f ? slot * 0.2f : 0.0f;

    for (size_t band = 0; band < n; ++band)
    {
        const double level = std::clamp(meter.equivalentLevel(band), top - range, top);
        const float barTop = static_cast<float>(top - level) * pxPerDb;
        g.setColour(
            juce::Colour(static_cast<float>(band) * 0.75f / static_cast<float>(n), 0.6f, 0.85f, 1.0f));
        g.fillRect(juce::Rectangle<float>(scaleWidth + static_cast<float>(band) * slot, barTop, slot - gap,
                                          plotHeight - barTop));
    }

    // The scale every 10 dB, and as many labels as fit, each centred under its bar.
    g.setColour(juce::Colours::white);
    g.setFont(9.0f);
    for (int step = 0; step <= 8; ++step)
    {
        const float y = static_cast<float>(step) * 10.0f * pxPerDb;
        g.fillRect(juce::Rectangle<float>(0.0f, std::min(y, plotHeight - 1.0f), 5.0f, 1.0f));
        if (step % 2 == 0 && step < 8)
            g.drawText(juce::String(static_cast<int>(top) - step * 10) + " dB", 7, static_cast<int>(y), 40,
                       12, juce::Justification::left, true);
    }
    const juce::Font font(9.0f);
    float nextFree = scaleWidth;
    for (size_t band = 0; band < n; ++band)
    {
        const float centre = scaleWidth + (static_cast<float>(band) + 0.5f) * slot - gap * 0.5f;
        const float textWidth = std::ceil(font.getStringWidthFloat(bands[band].label));
        const float left = centre - textWidth * 0.5f;
        if (left < nextFree || left + textWidth > static_cast<float>(width))
            continue;
        g.drawText(bands[band].label, juce::Rectangle<float>(left, plotHeight + 4.0f, textWidth, 12.0f),
                   juce::Justification::centred, false);
        nextFree = left + textWidth + 6.0f;
    }
    return image;
}
