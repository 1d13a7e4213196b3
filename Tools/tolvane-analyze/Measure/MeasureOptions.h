#pragma once

#include "Campaign/InputSelection.h"

#include "Measurement/BandLevelMeter.h"

#include <optional>
#include <string>
#include <vector>

/** What "tolvane-analyze measure" was asked to do. */
struct MeasureOptions
{
    std::vector<std::string> inputs;
    int bandsPerOctave = 3;
    BandLevelMeter::Settings meter;
    /** The level a full-scale sine reads; -3.01 dB reads levels in dB of mean square re full scale. */
    double calibrationDecibels = -3.0103;
    /** Output patterns; "{name}" stands for the input's file name without its extension. */
    std::string summaryPattern, historyPattern, pngPattern, spectrogramPattern;
    int pngWidth = 952, pngHeight = 352;
    unsigned int jobs = 1;
    bool quiet = false;
    /** The statistical levels LN reported, N in percent (whole numbers 1 to 99, ascending). */
    std::vector<int> percentiles{5, 10, 50, 90, 95};
    /** The part of the campaign this run takes (--shard); the inputs are already only its own. */
    std::optional<InputSelection::Shard> shard;
    /** Inputs whose outputs all exist are not measured again. */
    bool skipExisting = false;
    /** The folder {path} in output names is taken under (--root); empty for none. */
    std::string root;
    /** The campaign log to append to (--log); empty for none. */
    std::string logPath;
    /** An acoustic calibrator's recordings, before and after the series, and its level (--calibrator,
        --calibrator-after, --calibrator-level); empty paths: none. */
    std::string calibratorPath, calibratorAfterPath;
    double calibratorLevel = 94.0;
    /** A microphone's or recorder's frequency response to correct the levels by (--response); empty
        for none. */
    std::string responsePath;
    /** The most the two calibrator checks may differ before every output is flagged (--drift-limit). */
    double driftLimitDecibels = 0.5;
    /** Clock time (--clock, implied by the options after it): history rows gain time_utc and the
        JSON summary start_utc and end_utc. */
    bool clock = false;
    /** The one input's start (--start-time, ISO 8601), the pattern file names give it by
        (--time-from-name), and the zone of times that carry none (--time-zone, default UTC). */
    std::string startTime, timeFromName, timeZone = "UTC";
    /** Screen every input for clipping, DC offset, silent or dead channels and dropouts (--screen). */
    bool screen = false;
    /** Below this broadband level (dBFS) a channel counts as silent (--floor). */
    double floorDecibels = -90.0;
    /** Events (--events, an output pattern; empty for none): stretches of the broadband
        time-weighted level at or above the threshold, joined across shorter gaps, at least the
        least duration long; their clips go into eventClipsPattern's folder (empty for none). */
    std::string eventsPattern, eventClipsPattern;
    double eventThresholdDecibels = 0.0, eventMinDurationSeconds = 1.0, eventGapSeconds = 2.0;

    /** The outputs an input gets: its summary, history and picture, as asked for. */
    std::vector<std::string> outputsOf(const std::string& input) const;
};

struct ParsedMeasureCommandLine
{
    std::optional<MeasureOptions> options;
    int exitStatus = 0;
};

/** Parses the arguments after "measure"; usage errors are reported on standard error. */
ParsedMeasureCommandLine parseMeasureCommandLine(int argc, const char* const* argv);
