#pragma once

#include "Campaign/InputSelection.h"

#include "Measure/MeasurementSettings.h"

#include <optional>
#include <string>
#include <vector>

/** What "tolvane-analyze measure" was asked to do: the measurement (its settings, shared with the
    Python package) and the program's own options (inputs, outputs, campaigns). */
struct MeasureOptions : MeasurementSettings
{
    std::vector<std::string> inputs;
    /** Output patterns; "{name}" stands for the input's file name without its extension. */
    std::string summaryPattern, historyPattern, pngPattern, spectrogramPattern;
    int pngWidth = 952, pngHeight = 352;
    unsigned int jobs = 1;
    bool quiet = false;
    /** The part of the campaign this run takes (--shard); the inputs are already only its own. */
    std::optional<InputSelection::Shard> shard;
    /** Inputs whose outputs all exist are not measured again. */
    bool skipExisting = false;
    /** The folder {path} in output names is taken under (--root); empty for none. */
    std::string root;
    /** The campaign log to append to (--log); empty for none. */
    std::string logPath;
    /** The events' file (--events, an output pattern; empty for none) and the folder their clips go
        into (empty for none). */
    std::string eventsPattern, eventClipsPattern;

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
