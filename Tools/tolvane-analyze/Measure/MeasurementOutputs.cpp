#include "Measure/MeasurementOutputs.h"

#include "Input/AudioInput.h"
#include "Measure/EventClips.h"
#include "Measure/EventReport.h"
#include "Output/OutputPaths.h"
#include "Output/SpectrumPicture.h"

#include <cmath>
#include <filesystem>

MeasurementOutputs::MeasurementOutputs(const MeasureOptions& measureOptions, InputMeasurement& measured,
                                       const std::string& input, double durationSeconds,
                                       std::optional<ClockTime::Instant> clockStart, std::mutex& drawing)
    : options(measureOptions), measurement(measured), inputPath(input), start(clockStart),
      drawingLock(drawing)
{
    // The history goes to its file as it is measured: nothing of it stays in memory.
    const auto& bands = measurement.getRange().bands;
    if (!options.historyPattern.empty())
        history.emplace(output(options.historyPattern), bands, options.meter, start);
    if (!options.spectrogramPattern.empty())
        spectrogram.emplace(bands, durationSeconds, options.meter.intervalSeconds, options.pngWidth,
                            options.pngHeight);
    if (history || spectrogram)
        measurement.addHistorySink(
            [this](const BandLevelMeter::HistoryRow& row)
            {
                if (history)
                    history->add(row);
                if (spectrogram)
                    spectrogram->add(row);
            });
}

std::string MeasurementOutputs::output(const std::string& pattern) const
{
    auto path = OutputPaths::expand(pattern, inputPath, options.root);
    // Folders named by the inputs are made as needed.
    if (OutputPaths::makesFolders(pattern))
        if (const auto folder = std::filesystem::path(path).parent_path(); !folder.empty())
            std::filesystem::create_directories(folder);
    return path;
}

void MeasurementOutputs::write(AudioInput& input)
{
    const auto& meter = measurement.getMeter();
    if (!options.summaryPattern.empty())
        MeasurementReport::writeSummary(output(options.summaryPattern), meter, measurement.conditions(start));
    if (history)
        history->commit();
    if (!options.pngPattern.empty())
    {
        juce::Image picture;
        {
            const std::lock_guard<std::mutex> lock(drawingLock);
            picture = MeasurementReport::drawPicture(meter, options.pngWidth, options.pngHeight);
        }
        SpectrumPicture::writePng(picture, output(options.pngPattern));
    }
    if (!options.eventsPattern.empty())
    {
        const auto& found = measurement.getEvents();
        const auto& bands = measurement.getRange().bands;
        const double sampleRate = measurement.getSampleRate();
        EventReport::write(output(options.eventsPattern), inputPath, found, bands, sampleRate,
                           options.eventThresholdDecibels, start);
        if (!options.eventClipsPattern.empty())
        {
            const std::filesystem::path folder =
                OutputPaths::expand(options.eventClipsPattern, inputPath, options.root);
            std::filesystem::create_directories(folder);
            const auto margin = static_cast<int64_t>(std::llround(EventClips::marginSeconds * sampleRate));
            for (const auto& event : found)
                EventClips::write(
                    input, event.startSample - margin, event.endSample + margin,
                    (folder / EventReport::clipName(inputPath, event, sampleRate, start)).string());
        }
    }
    if (spectrogram)
    {
        juce::Image picture;
        {
            const std::lock_guard<std::mutex> lock(drawingLock);
            picture = spectrogram->render();
        }
        SpectrumPicture::writePng(picture, output(options.spectrogramPattern));
    }
}
