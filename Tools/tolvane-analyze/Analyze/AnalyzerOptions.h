#pragma once

#include "Settings/DisplaySettings.h"

#include <optional>
#include <string>
#include <vector>

/** What the user asked tolvane-analyze to do. */
struct AnalyzerOptions
{
    std::vector<std::string> inputs;
    int resolution = 1;
    float rmsTimeMs = 50.0f;
    int blockSize = 512;
    /** Output patterns; "{name}" stands for the input's file name without its extension. */
    std::string levelsPattern, summaryPattern, pngPattern, spectrogramPattern;
    /** A second input every input is compared with (its levels beside the main ones); empty: none. */
    std::string comparePath;
    int pngWidth = 952, pngHeight = 352;
    /** Seconds into the input at which the picture is taken; the end of the input when empty. */
    std::optional<double> pictureTime;
    /** The editor's display choices for the picture (peak marks, range, tilt, colour, the average
        line up to the picture's time); its channel is what every output analyses. */
    DisplayChoices display;
    /** Folder for the demo's outputs; empty when no demo was asked for. */
    std::string demoFolder;
    bool quiet = false;

    /** The pattern with "{name}" replaced by the input's base name. */
    static std::string expand(const std::string& pattern, const std::string& inputPath);

    /** Parses a resolution given as 0 to 7, or as "1/3" or "1/3 octave"; nothing if neither. */
    static std::optional<int> parseResolution(const std::string& text);

    /** A display choice's value as the analyser's option gives it (DisplayChoice's option texts:
        a range "30,-50" or "+30,-50", a tilt "1.5", a channel "side"): its index, or nothing when it
        is none of them. */
    static std::optional<int> parseChoice(const DisplayChoice& choice, const std::string& text);
};

/** Parsing result: options to run with, or an exit status when the program is already done
    (--help, --version, or a usage error that has been reported). */
struct ParsedCommandLine
{
    std::optional<AnalyzerOptions> options;
    int exitStatus = 0;
};

/** Parses the command line; messages go to the given streams. */
ParsedCommandLine parseCommandLine(int argc, const char* const* argv);
