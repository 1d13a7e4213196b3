#include "Measure/MeasureOptions.h"

#include "Campaign/ClockTime.h"
#include "Measure/MeasureHelp.h"

#include "Output/OutputPaths.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

ParsedMeasureCommandLine parseMeasureCommandLine(int argc, const char* const* argv)
{
    MeasureOptions options;
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string sizeText, inputsFrom, inputsFrom0, shardText;

    CLI::App app{"Measures standard octave and fractional-octave band levels (Leq, time-weighted levels, "
                 "A/C/Z weighting) of audio files.",
                 "tolvane-analyze measure"};
    app.footer(MeasureHelp::footer());
    app.add_option("INPUT", options.inputs, "Audio files: WAV, AIFF, FLAC or Ogg Vorbis, mono or stereo");
    // The measurement's own options, from its table; read by its parser after the command line's.
    std::map<std::string, std::string> measurementTexts;
    std::map<std::string, bool> measurementFlags;
    for (const auto& option : MeasurementSettings::options())
    {
        const auto name = std::string("--") + option.name;
        if (option.kind == MeasurementSettings::Kind::flag)
            app.add_flag(name, measurementFlags[option.name], option.help);
        else
            app.add_option(name, measurementTexts[option.name], option.help)->type_name(option.value);
    }
    app.add_option("--summary", options.summaryPattern,
                   "Write Leq, Lmax and Lmin per band to this .csv or .json");
    app.add_option("--history", options.historyPattern, "Write the level history to this CSV file");
    app.add_option("--png", options.pngPattern, "Draw the band levels into this PNG file");
    app.add_option("--spectrogram", options.spectrogramPattern,
                   "Draw the history's band levels over the input's time into this PNG file");
    app.add_option("--size", sizeText, "Picture size WxH, each 16 to 8192; default 952x352");
    app.add_option("--jobs", options.jobs, "Inputs measured at once; default: the number of cores")
        ->check(CLI::Range(1u, 256u));
    app.add_flag("-q,--quiet", options.quiet, "No progress bar");
    app.add_option("--inputs-from", inputsFrom,
                   "Also measure the inputs listed in this file, one a line (-: stdin)");
    app.add_option(
        "--inputs-from0", inputsFrom0,
        "Also measure the inputs listed in this file, each ended by a NUL (find -print0; -: stdin)");
    app.add_option("--root", options.root, "The folder {path} in output names is taken under");
    app.add_option("--shard", shardText, "Take only the K-th of N parts of the sorted inputs: K/N or slurm");
    app.add_flag("--skip-existing", options.skipExisting,
                 "Do not measure again inputs whose outputs all exist");
    app.add_option("--log", options.logPath, "Append a JSON line per input to this file as it finishes");
    app.add_option("--events", options.eventsPattern,
                   "Write the events (the broadband time-weighted level at or above --event-threshold) to "
                   "this .csv or .json");
    app.add_option("--event-clips", options.eventClipsPattern,
                   "Write each event's samples, 2 s before and after, as WAV files into this folder");

    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::CallForHelp& request)
    {
        return {std::nullopt, app.exit(request)};
    }
    catch (const CLI::ParseError& error)
    {
        std::cerr << "tolvane-analyze measure: " << error.what()
                  << "\nRun with --help for more information.\n";
        return {std::nullopt, 2};
    }
    const auto usageError = [](const std::string& message)
    {
        std::cerr << "tolvane-analyze measure: " << message << "\nRun with --help for more information.\n";
        return ParsedMeasureCommandLine{std::nullopt, 2};
    };

    for (const auto& option : MeasurementSettings::options())
    {
        const auto name = std::string("--") + option.name;
        if (app.count(name) == 0)
            continue;
        try
        {
            options.set(option.name, option.kind == MeasurementSettings::Kind::flag
                                         ? std::string(measurementFlags[option.name] ? "1" : "0")
                                         : measurementTexts[option.name]);
        }
        catch (const MeasurementSettings::Refused& refused)
        {
            return usageError(name + ": " + refused.what());
        }
    }
    if (options.eventsPattern.empty() &&
        (options.events || options.given().count("event-min-duration") > 0 ||
         options.given().count("event-gap") > 0 || !options.eventClipsPattern.empty()))
        return usageError(
            "--event-threshold, --event-min-duration, --event-gap and --event-clips need --events");
    if (!options.eventsPattern.empty())
    {
        if (!options.events)
            return usageError("--events: give the level events reach with --event-threshold");
        if (const auto problem = OutputPaths::checkTableName("--events", options.eventsPattern))
            return usageError(*problem);
    }
    if (options.given().count("history-stats") > 0 && options.historyPattern.empty())
        return usageError("--history-stats: the statistics go into the history; give --history too");
    if (!sizeText.empty() && !OutputPaths::parsePictureSize(sizeText, options.pngWidth, options.pngHeight))
        return usageError("--size: '" + sizeText + "' is not WxH with each between 16 and 8192");
    for (const auto& [option, list, separator] :
         {std::tuple{"--inputs-from", &inputsFrom, '\n'}, std::tuple{"--inputs-from0", &inputsFrom0, '\0'}})
    {
        if (list->empty())
            continue;
        std::ifstream file;
        if (*list != "-")
        {
            file.open(*list, std::ios::binary);
            if (!file)
                return usageError(std::string(option) + ": " + *list + " cannot be read");
        }
        try
        {
            auto listed = InputSelection::readList(*list == "-" ? std::cin : file, separator);
            options.inputs.insert(options.inputs.end(), listed.begin(), listed.end());
        }
        catch (const std::invalid_argument& problem)
        {
            return usageError(std::string(option) + ": " + *list + ": " + problem.what());
        }
    }
    // An input named twice (on the command line and in a list) is measured once.
    options.inputs = InputSelection::withoutRepeats(std::move(options.inputs));
    if (app.count("--shard") > 0)
    {
        try
        {
            options.shard =
                InputSelection::parseShard(shardText, [](const char* name) { return std::getenv(name); });
        }
        catch (const std::invalid_argument& problem)
        {
            return usageError(std::string("--shard: ") + problem.what());
        }
    }
    if (options.inputs.empty())
        return usageError("no input files");
    try
    {
        options.check(options.inputs.size());
    }
    catch (const MeasurementSettings::Refused& refused)
    {
        return usageError(refused.what());
    }
    if (options.summaryPattern.empty() && options.historyPattern.empty() && options.pngPattern.empty() &&
        options.spectrogramPattern.empty() && options.eventsPattern.empty())
        return usageError("nothing to write: give --summary, --history, --png, --spectrogram or --events");
    if (const auto problem = OutputPaths::checkTableName("--summary", options.summaryPattern))
        return usageError(*problem);
    // Checked over the whole campaign, so that no two parts write the same file.
    if (const auto problem =
            OutputPaths::findConflict(options.inputs,
                                      {options.summaryPattern, options.historyPattern, options.pngPattern,
                                       options.spectrogramPattern, options.eventsPattern},
                                      options.root))
        return usageError(*problem);
    // Clips are named by the input's file name: inputs of one name need a folder of their own each.
    if (!options.eventClipsPattern.empty() && options.eventClipsPattern.find('{') == std::string::npos)
    {
        std::map<std::string, std::string> byName;
        for (const auto& input : options.inputs)
            if (const auto [at, added] = byName.emplace(std::filesystem::path(input).stem().string(), input);
                !added)
                return usageError("--event-clips: " + at->second + " and " + input +
                                  " have the same name; give the folder {dir} or {path}");
    }
    if (!options.logPath.empty())
    {
        // A name that cannot be resolved (too long, say) is no log: that input fails alone later.
        std::error_code error;
        const auto log = std::filesystem::weakly_canonical(options.logPath, error);
        if (error)
            return usageError("--log: " + options.logPath + ": " + error.message());
        for (const auto& input : options.inputs)
        {
            auto files = options.outputsOf(input);
            files.push_back(input);
            for (const auto& file : files)
            {
                std::error_code unresolved;
                if (file != "-" && std::filesystem::weakly_canonical(file, unresolved) == log && !unresolved)
                    return usageError("--log: " + options.logPath + " is also " + file +
                                      ", an input or output");
            }
        }
    }
    if (options.shard)
        options.inputs = InputSelection::select(std::move(options.inputs), *options.shard);
    return {options, 0};
}

std::vector<std::string> MeasureOptions::outputsOf(const std::string& input) const
{
    std::vector<std::string> outputs;
    for (const auto* pattern :
         {&summaryPattern, &historyPattern, &pngPattern, &spectrogramPattern, &eventsPattern})
        if (!pattern->empty())
            outputs.push_back(OutputPaths::expand(*pattern, input, root));
    return outputs;
}
