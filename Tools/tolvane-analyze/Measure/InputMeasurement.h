#pragma once

#include "Measure/EventDetector.h"
#include "Measure/MeasurementReport.h"
#include "Measure/MeasurementSetup.h"
#include "Measure/SignalScreen.h"
#include "Measurement/MeasurementRun.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class AudioInput;

/** One input's measurement as every caller makes it (the program's measure, the Python package's
    measure, measure_file and Meter, the calibrator's recording): the run of the standard bands in
    the program's blocks (MeasurementRun), with the setup's corrections (the response at the bands
    and its broadband filter fitted at the rate), the screening and the events the settings ask for,
    the history handed to whoever takes it, and its notes. Fed blocks of samples, or an AudioInput
    read whole by the one loop that reads files. */
class InputMeasurement
{
public:
    /** Throws AnalysisError when the rate leaves no band, or for a channel count the run refuses,
        naming the input. */
    InputMeasurement(const MeasurementSetup& setup, double sampleRate, int numChannels, std::string name);
    InputMeasurement(const InputMeasurement&) = delete;
    InputMeasurement& operator=(const InputMeasurement&) = delete;

    /** Takes every history row as it closes; any number of takers, before the first samples. */
    void addHistorySink(std::function<void(const BandLevelMeter::HistoryRow&)> sink);

    /** Feeds count samples of each channel (see MeasurementRun::process). */
    void process(const float* const* channels, size_t count, size_t stride = 1);

    /** Reads the input from its start to its end in the run's blocks and feeds them; progress gets
        the fraction read after each block, and between blocks keepGoing may stop the reading
        (false: stopped; the measurement is then left unfinished). Throws AnalysisError when the
        input cannot be read, or is shorter than 10 ms (too short to measure). */
    bool measure(AudioInput& input, const std::function<void(double)>& progress = {},
                 const std::function<bool()>& keepGoing = {});

    /** After the last samples; the results below are whole only after it. */
    void finish();

    const std::string& getName() const noexcept { return name; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    const MeasurementSetup& getSetup() const noexcept { return setup; }
    const MeasurementRun& getRun() const noexcept { return run; }
    const BandLevelMeter& getMeter() const noexcept { return run.getMeter(); }
    const MeasurementBands::Range& getRange() const noexcept { return run.getRange(); }
    /** The screening's flags, when screened. */
    std::optional<std::vector<SignalScreen::Flag>> screenFlags() const;
    /** The events found, when asked for (after finish). */
    const std::vector<EventDetector::Event>& getEvents() const noexcept { return found; }
    /** What the response did at this rate, when corrected. */
    const std::optional<MeasurementReport::Conditions::Response>& getResponse() const noexcept
    {
        return corrected;
    }
    /** Notes about the input (the response's coverage, a broadband fit it cannot follow, an input
        too short for Lmin): for the summary, the log and, unless quiet, the terminal. */
    const std::vector<std::string>& getNotes() const noexcept { return notes; }

    /** The summary's conditions, with the input's start and end in clock time when known. */
    MeasurementReport::Conditions conditions(const std::optional<ClockTime::Instant>& start) const;

private:
    static MeasurementRun makeRun(const MeasurementSetup& setup, double sampleRate, int numChannels,
                                  const std::string& name,
                                  std::optional<MeasurementReport::Conditions::Response>& corrected);

    const MeasurementSetup& setup;
    std::string name;
    double sampleRate;
    int numChannels;
    std::optional<MeasurementReport::Conditions::Response> corrected;
    MeasurementRun run;
    std::vector<std::function<void(const BandLevelMeter::HistoryRow&)>> historySinks;
    std::optional<SignalScreen> screen;
    std::optional<EventDetector> detector;
    std::vector<EventDetector::Event> found;
    std::vector<std::string> notes;
};
