#pragma once

#include "Measure/InputMeasurement.h"
#include "Measure/MeasureOptions.h"
#include "Measure/MeasurementReport.h"
#include "Output/HistorySpectrogram.h"

#include <mutex>
#include <optional>
#include <string>

class AudioInput;

/** The outputs "measure" writes for one input, as its options ask: the history and the
    spectrogram, taking the rows as they come, then the summary, the picture, the events and their
    clips once the input is measured. Each goes to its file through a temporary one. */
class MeasurementOutputs
{
public:
    /** Takes the measurement's history rows; durationSeconds: the input's length (the
        spectrogram's time axis); start: the input's start in clock time, if known. drawing: held
        while the framework draws (its font cache is not made for threads). */
    MeasurementOutputs(const MeasureOptions& options, InputMeasurement& measurement, const std::string& input,
                       double durationSeconds, std::optional<ClockTime::Instant> start, std::mutex& drawing);

    /** Writes what is left once the measurement is finished; input: for the event clips. Throws
        AnalysisError naming the output and the reason. */
    void write(AudioInput& input);

private:
    /** The output the pattern names for the input, its folders made where the pattern names them. */
    std::string output(const std::string& pattern) const;

    const MeasureOptions& options;
    InputMeasurement& measurement;
    std::string inputPath;
    std::optional<ClockTime::Instant> start;
    std::mutex& drawingLock;
    std::optional<MeasurementReport::HistoryWriter> history;
    std::optional<HistorySpectrogram> spectrogram;
};
