#include "Campaign/SummaryMerge.h"

#include "Campaign/CommandLine.h"
#include "Campaign/SiteGaps.h"

#include "Input/AnalysisError.h"
#include "Output/OutputFile.h"
#include "Output/OutputPaths.h"
#include "Output/ReportText.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace
{
constexpr const char* levelKeys[] = {"leq_db", "lmax_db", "lmin_db"};

/** A level as the summaries write it, or empty for null. */
juce::String level(const juce::var& value)
{
    return value.isVoid() || value.isUndefined() ? juce::String()
                                                 : ReportText::number(static_cast<double>(value));
}

using ReportText::csvField;

/** A level: null, or a finite number (1e999 parses as infinity: that is no level). */
bool isLevel(const juce::var& value)
{
    return value.isVoid() || value.isInt() || value.isInt64() ||
           (value.isDouble() && std::isfinite(static_cast<double>(value)));
}

/** A summary nests three deep: anything much deeper is damaged. */
constexpr size_t deepestSummary = 16;
} // namespace

std::optional<SummaryMerge::Options> SummaryMerge::parse(int argc, const char* const* argv, int& exitStatus)
{
    Options options;
    CLI::App app{
        "Merges JSON summaries of \"tolvane-analyze measure\" into one CSV table, refusing summaries "
        "made with other bands, weighting or calibration.",
        "tolvane-analyze merge"};
    app.add_option("SUMMARY", options.summaries, "JSON summaries written by measure --summary FILE.json")
        ->required();
    app.add_option("--output", options.output, "The table: a .csv file, or - for standard output")
        ->required();
    app.add_flag(
        "--wide", options.wide,
        "One row per file (Leq, Lmax and Lmin of every band side by side) instead of one per file and band");
    app.add_option("--gaps", options.gapsPath,
                   "Write the gaps and overlaps in clock time between each site's consecutive recordings "
                   "to this .csv (summaries of measure --clock)");
    app.add_option("--site-from", options.siteFrom,
                   "A regular expression whose first group in a recording's path names its site; default: "
                   "the recording's folder");
    bool quiet = false; // accepted as the other commands take it; merge shows no progress
    app.add_flag("-q,--quiet", quiet, "Accepted for symmetry with the other commands; merge prints nothing");
    if (const auto done = CommandLine::parse(app, argc, argv, "tolvane-analyze merge"))
    {
        exitStatus = *done;
        return std::nullopt;
    }
    if (!options.gapsPath.empty() && !OutputPaths::endsWith(options.gapsPath, ".csv"))
    {
        std::cerr << "tolvane-analyze merge: --gaps: the file name must end in .csv\n";
        exitStatus = 2;
        return std::nullopt;
    }
    try
    {
        SiteGaps check(options.siteFrom);
    }
    catch (const std::invalid_argument& error)
    {
        std::cerr << "tolvane-analyze merge: --site-from: not a regular expression (" << error.what()
                  << ")\n";
        exitStatus = 2;
        return std::nullopt;
    }
    if (!options.siteFrom.empty() && options.gapsPath.empty())
    {
        std::cerr << "tolvane-analyze merge: --site-from names the sites of --gaps; give --gaps too\n";
        exitStatus = 2;
        return std::nullopt;
    }
    if (options.output != "-" && !OutputPaths::endsWith(options.output, ".csv"))
    {
        std::cerr << "tolvane-analyze merge: --output: the file name must end in .csv\n";
        exitStatus = 2;
        return std::nullopt;
    }
    return options;
}

SummaryMerge::Summary SummaryMerge::read(const std::string& path)
{
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path)));
    if (!file.existsAsFile())
        throw AnalysisError(path + ": no such file");
    if (OutputPaths::endsWith(path, ".csv"))
        throw AnalysisError(path +
                            ": a CSV summary does not say its weighting and calibration; merge the JSON "
                            "summaries (measure --summary {name}.json)");
    juce::var json;
    if (file.getSize() > 64 * 1024 * 1024)
        throw AnalysisError(path + ": not a JSON summary of measure");
    const auto text = file.loadFileAsString();
    if (ReportText::jsonNestingDepth(text) > deepestSummary)
        throw AnalysisError(path +
                            ": not a JSON summary of measure (nested deeper than any summary; damaged)");
    if (juce::JSON::parse(text, json).failed() || !json.isObject())
        throw AnalysisError(path + ": not a JSON summary of measure");
    const auto* bands = json["bands"].getArray();
    bool sound = bands != nullptr && !bands->isEmpty() && json["input"].isString() &&
                 json["weighting"].isString() && json["time_weighting"].isString() &&
                 isLevel(json["calibration_db"]) && json["bands_per_octave"].isInt() &&
                 json["broadband"].isObject();
    for (int i = 0; sound && bands != nullptr && i < bands->size(); ++i)
    {
        const auto& band = bands->getReference(i);
        sound = band.isObject() && band["label"].isString() && isLevel(band["midband_hz"]);
        for (const auto* key : levelKeys)
            sound = sound && isLevel(band[key]);
    }
    for (const auto* key : levelKeys)
        sound = sound && isLevel(json["broadband"][key]);
    if (!sound)
        throw AnalysisError(path + ": not a JSON summary of measure (a key is missing or of the wrong kind)");
    return {path, json};
}

std::optional<std::string> SummaryMerge::mismatch(const Summary& first, const Summary& other)
{
    const auto& a = first.json;
    const auto& b = other.json;
    const auto differs = [&](const char* key)
    {
        return a[key].toString() != b[key].toString();
    };
    std::string what;
    if (differs("bands_per_octave"))
        what = "bands per octave";
    else if (differs("weighting"))
        what = "frequency weighting";
    else if (differs("time_weighting"))
        what = "time weighting";
    else if (ReportText::number(static_cast<double>(a["calibration_db"])) !=
             ReportText::number(static_cast<double>(b["calibration_db"])))
        what = "calibration";
    else if (level(a["interval_s"]) != level(b["interval_s"]))
        what = "history interval";
    else if (a["response"]["file"].toString() != b["response"]["file"].toString())
        what = "response correction";
    else
    {
        const auto* bandsA = a["bands"].getArray();
        const auto* bandsB = b["bands"].getArray();
        bool same = bandsA->size() == bandsB->size();
        for (int i = 0; same && i < bandsA->size(); ++i)
            same = bandsA->getReference(i)["label"].toString() == bandsB->getReference(i)["label"].toString();
        if (!same)
            what = "bands (another sample rate leaves out others)";
    }
    if (what.empty())
        return std::nullopt;
    return other.path + ": made with other " + what + " than " + first.path + "; nothing was merged";
}

bool SummaryMerge::hasQuality(const Summary& first)
{
    return first.json["quality"].isArray() || first.json["calibrator"].isObject();
}

juce::String SummaryMerge::qualityOf(const Summary& summary)
{
    // The screening's flags by name, once each, then the calibrator's drift; ";" between them.
    juce::StringArray flags;
    if (const auto* quality = summary.json["quality"].getArray())
        for (const auto& flag : *quality)
            flags.addIfNotAlreadyThere(flag["flag"].toString());
    if (summary.json["calibrator"]["calibration_drift"].isBool() &&
        static_cast<bool>(summary.json["calibrator"]["calibration_drift"]))
        flags.add("calibration_drift");
    return csvField(flags.joinIntoString(";"));
}

void SummaryMerge::writeHeader(juce::OutputStream& out, const Summary& first, bool wide)
{
    const juce::String quality = hasQuality(first) ? ",quality" : "";
    if (!wide)
    {
        out << "file,band,label,midband_hz,leq_db,lmax_db,lmin_db" << quality << "\n";
        return;
    }
    juce::String line = "file";
    for (const auto& band : *first.json["bands"].getArray())
        for (const auto* key : levelKeys)
            line << "," << csvField(band["label"].toString() + "_" + key);
    for (const auto* key : levelKeys)
        line << ",broadband_" << key;
    out << line << quality << "\n";
}

void SummaryMerge::writeRows(juce::OutputStream& out, const Summary& summary, bool wide, bool withQuality)
{
    // A summary's rows at a time: the table is never held whole.
    const auto file = csvField(summary.json["input"].toString());
    const juce::String end = withQuality ? "," + qualityOf(summary) + "\n" : juce::String("\n");
    juce::String rows;
    if (!wide)
    {
        for (const auto& band : *summary.json["bands"].getArray())
            rows << file << "," << band["band"].toString() << "," << csvField(band["label"].toString()) << ","
                 << level(band["midband_hz"]) << "," << level(band["leq_db"]) << "," << level(band["lmax_db"])
                 << "," << level(band["lmin_db"]) << end;
        const auto& broadband = summary.json["broadband"];
        rows << file << ",,broadband,," << level(broadband["leq_db"]) << "," << level(broadband["lmax_db"])
             << "," << level(broadband["lmin_db"]) << end;
    }
    else
    {
        rows << file;
        for (const auto& band : *summary.json["bands"].getArray())
            for (const auto* key : levelKeys)
                rows << "," << level(band[key]);
        for (const auto* key : levelKeys)
            rows << "," << level(summary.json["broadband"][key]);
        rows << end;
    }
    out << rows;
}

void SummaryMerge::run(const Options& options)
{
    // A summary named twice (however spelt) would give its rows twice.
    std::set<std::filesystem::path> named;
    std::set<std::pair<dev_t, ino_t>> files; // a hard link is the same summary too
    for (const auto& path : options.summaries)
    {
        std::error_code error;
        auto resolved = std::filesystem::weakly_canonical(path, error);
        if (error)
            resolved = std::filesystem::absolute(path, error);
        struct stat status = {};
        const bool exists = ::stat(path.c_str(), &status) == 0;
        if (!named.insert(resolved).second ||
            (exists && !files.insert({status.st_dev, status.st_ino}).second))
            throw AnalysisError(path + ": named twice (or another name of a summary named before); nothing "
                                       "was merged");
    }
    // Read, checked against the first and written one at a time: a file appears only when every
    // summary is in it. A pipe or terminal is written directly, so its table is kept until then.
    OutputFile file(options.output);
    std::error_code error;
    const bool direct = options.output == "-" || (std::filesystem::exists(options.output, error) &&
                                                  !std::filesystem::is_regular_file(options.output, error));
    juce::MemoryOutputStream held;
    juce::OutputStream& out = direct ? static_cast<juce::OutputStream&>(held) : file.stream();
    std::optional<Summary> first;
    std::optional<SiteGaps> sites;
    if (!options.gapsPath.empty())
        sites.emplace(options.siteFrom);
    for (const auto& path : options.summaries)
    {
        auto summary = read(path);
        if (sites)
        {
            const auto text = [&](const char* key)
            {
                return summary.json[key].toString().toStdString();
            };
            const auto start = ClockTime::parseIso(text("start_utc"), ClockTime::Zone{});
            const auto end = ClockTime::parseIso(text("end_utc"), ClockTime::Zone{});
            if (!start || !end)
                throw AnalysisError(path +
                                    ": has no clock time (start_utc, end_utc) for --gaps: measure it with "
                                    "--clock; nothing was merged");
            if (*end < *start)
                throw AnalysisError(path + ": ends (" + text("end_utc") + ") before it starts (" +
                                    text("start_utc") + "): damaged; nothing was merged");
            sites->add(summary.json["input"].toString().toStdString(), *start, *end);
        }
        if (!first)
        {
            first = summary;
            writeHeader(out, *first, options.wide);
        }
        else if (const auto problem = mismatch(*first, summary))
            throw AnalysisError(*problem);
        writeRows(out, summary, options.wide, hasQuality(*first));
    }
    if (sites)
    {
        OutputFile gapsFile(options.gapsPath);
        std::ostringstream table;
        SiteGaps::write(table, sites->gaps());
        gapsFile.stream() << juce::String(table.str());
        for (const auto& line : sites->summary())
            std::cerr << "tolvane-analyze merge: " << line << "\n";
        gapsFile.commit();
    }
    if (direct)
        file.stream().write(held.getData(), held.getDataSize());
    file.commit();
}
