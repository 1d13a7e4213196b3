#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

/** "tolvane-analyze merge": many JSON summaries of "measure" into one CSV table, one row per file
    and band (with the broadband row), or one row per file (wide). The summaries must have been
    made alike: the same bands, frequency weighting, time weighting, calibration and history
    interval; otherwise nothing is written. The table is written a summary at a time. */
class SummaryMerge
{
public:
    struct Options
    {
        std::vector<std::string> summaries;
        std::string output;
        bool wide = false;
        /** The gaps and overlaps between each site's consecutive recordings in clock time
            (--gaps; empty for none), sites taken from the inputs' folders or by --site-from. */
        std::string gapsPath, siteFrom;
    };

    /** Parses the arguments after "merge"; the exit status when done already (help, usage error
        reported on standard error). */
    static std::optional<Options> parse(int argc, const char* const* argv, int& exitStatus);

    /** Reads, checks and writes; throws AnalysisError naming the summary and the reason. */
    static void run(const Options& options);

    /** One summary as read: where it came from and what it holds. */
    struct Summary
    {
        std::string path;
        juce::var json;
    };

    /** Reads a JSON summary of "measure"; throws AnalysisError when it is not one. */
    static Summary read(const std::string& path);

    /** Why two summaries cannot share a table, or nothing. */
    static std::optional<std::string> mismatch(const Summary& first, const Summary& other);

    /** The table's header line: the first summary's bands name the wide table's columns; a
        "quality" column ends it when the first summary was screened or calibrated from a
        calibrator. */
    static void writeHeader(juce::OutputStream& out, const Summary& first, bool wide);
    /** One summary's rows of the table (ending in its quality when withQuality). */
    static void writeRows(juce::OutputStream& out, const Summary& summary, bool wide,
                          bool withQuality = false);
    /** True when the table gets a quality column (see writeHeader). */
    static bool hasQuality(const Summary& first);
    /** A summary's screening flags and calibration drift, ";" between them; empty when clean. */
    static juce::String qualityOf(const Summary& summary);
};
