#pragma once

#include <optional>

#include "Campaign/ClockTime.h"
#include "Measure/SignalScreen.h"
#include "Measurement/BandLevelMeter.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>
#include <vector>

class OutputFile;

/** What one input's measurement produced, and how it is written: the summary (CSV or JSON), the
    history (CSV, one column per band headed by its nominal label) and the picture (PNG). */
class MeasurementReport
{
public:
    /** How the levels were taken, for the JSON summary. */
    struct Conditions
    {
        std::string input;
        double sampleRate = 0.0;
        int bandsPerOctave = 3;
        std::string weighting, timeWeighting;
        double intervalSeconds = 0.0, calibrationDecibels = 0.0;
        std::vector<MeasurementBand> dropped;
        /** The statistical levels reported (N of LN) and the time weighting they follow. */
        std::vector<int> percentiles;
        std::string statisticsTimeWeighting;
        /** Where the calibration came from when a calibrator's recording set it: written as
            "calibrator" in the JSON summary. */
        struct Calibrator
        {
            std::string file;
            double levelDecibels = 0.0;
            double calibrationDecibels = 0.0;
            /** The check at the end of the series, its calibration and the drift; none: not made. */
            std::string afterFile;
            std::optional<double> afterCalibrationDecibels;
            std::optional<double> driftDecibels;
            bool drifted = false;
        };
        std::optional<Calibrator> calibrator;
        /** With clock time, the input's start and end (written as start_utc and end_utc). */
        std::optional<ClockTime::Instant> start, end;
        /** The screening's flags (--screen), written as "quality" in the JSON summary; nothing:
            not screened. */
        std::optional<std::vector<SignalScreen::Flag>> quality;
        /** The frequency response the levels were corrected by (--response), written as
            "response" in the JSON summary. */
        struct Response
        {
            std::string file;
            double lowestHz = 0.0, highestHz = 0.0;
            std::optional<double> sensitivityDecibels;
            /** The broadband filter's largest difference from the response, and up to where. */
            double fitErrorDecibels = 0.0, fitCheckedUpToHz = 0.0;
        };
        std::optional<Response> response;
        /** What the measurement noted about the input (written as "notes" when there are some). */
        std::vector<std::string> notes;
    };

    /** Writes as JSON when the path ends in .json, as CSV otherwise; throws AnalysisError. */
    static void writeSummary(const std::string& path, const BandLevelMeter& meter,
                             const Conditions& conditions);

    /** The history written as its rows come (through a temporary file, renamed when committed), so
        that nothing of it is kept in memory. */
    class HistoryWriter
    {
    public:
        /** Opens the file and writes the header; throws AnalysisError. */
        HistoryWriter(const std::string& path, const std::vector<MeasurementBand>& bands,
                      const BandLevelMeter::Settings& statistics,
                      std::optional<ClockTime::Instant> start = std::nullopt);
        ~HistoryWriter();
        void add(const BandLevelMeter::HistoryRow& row);
        /** Puts the file in place; without, it is removed. Throws AnalysisError. */
        void commit();

    private:
        std::unique_ptr<OutputFile> file;
        /** With clock time, the input's start: each row gets its instant as time_utc. */
        std::optional<ClockTime::Instant> start;
    };

    /** The band Leq as bars in the plug-in's style: hue by band over the near-black background, an
        80 dB scale whose top is the 10 dB step above the loudest band, nominal labels below. */
    static juce::Image drawPicture(const BandLevelMeter& meter, int width, int height);
};
