#include "Measure/MeasureOptions.h"

#include "Campaign/ClockTime.h"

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

namespace
{
const char* const footer = R"(
Bands: the base-10 grid of measurement filters (G = 10^(3/10), reference 1 kHz): octaves 31.5 Hz
to 16 kHz, thirds 25 Hz to 20 kHz, and 1/6, 1/12 and 1/24 octave over the same span, labelled with
their nominal mid-band frequencies in hertz. Each band is a 4th-order Butterworth band-pass (four
second-order sections, double precision) that keeps the class-1 attenuation limits for
fractional-octave filters. Bands whose upper edge reaches 0.45 of the sample rate are left out, and
a note says which. Stereo inputs: the channels' mean squares are averaged. Each band runs at the
lowest rate that serves it (halving the rate octave by octave through half-band decimators that
fold nothing back above -120 dB), where its filter designed at that rate follows the one at the
input rate within 0.15 dB down to -72 dB; a band's values there stand for the input samples they
span, and the decimators' delay is taken off their times.

Levels: 10*log10 of the mean square plus the calibration; by default a full-scale sine reads -3.0103
dB. Statistics, per band and broadband: LN (--percentiles, default L5, L10, L50, L90, L95), the level
exceeded N % of the time, from the time-weighted level (Fast, or Slow with --time-weighting S)
sampled every 10 ms once it has settled, in 0.1 dB bins; LE, the sound exposure level (Leq plus
10*log10 of the duration in seconds); and for the whole signal LCpeak, the C-weighted peak (the
largest absolute sample of the C-weighted signal, with the calibration: a sine's peak reads 3.01 dB
over its level) with its time. Leq is the energy mean over the whole input. The history has one row per full interval: the
interval's Leq, or with --time-weighting the Fast (125 ms) or Slow (1 s) exponential level at the
interval's end. Lmax and Lmin are the highest and lowest time-weighted level at any sample (Fast,
or Slow with --time-weighting S, as for LN; Lmin once it has settled, five time constants in).
A value the input is too short to give is left empty (null in JSON). No signal (silence, or
anything at or below -200 dB) reads -200 dB in every column, levels and statistics alike.

Outputs (each written to a temporary file first and renamed when complete; a link is
followed; a FIFO or character device is written directly and "-" is standard output, the
summary then as CSV; other kinds of file are refused, never replaced):
  --summary FILE       .csv or .json: band,label,midband_hz,lower_hz,upper_hz,leq_db,lmax_db,lmin_db,
                       l5_db,l10_db,l50_db,l90_db,l95_db (the chosen percentiles),le_db,
                       lcpeak_db,lcpeak_time_s (the last two on the broadband row only); a
                       last row "broadband" for the whole (weighted) signal.
  --history FILE.csv   time_s, then one column per band headed by its label, then broadband;
                       with --history-stats max,l90 (say) also each interval's Lmax (the
                       highest time-weighted level at any sample) and LN (from its 10 ms
                       levels), per band: columns <label>_lmax ... broadband_lmax, then
                       <label>_l90 ... broadband_l90.
  --png FILE.png       the band Leq as bars in the plug-in's style, with nominal labels.
  --spectrogram FILE.png  the history's band levels over the input's time (time across, bands up,
                       the plug-in spectrogram's colours over the 80 dB below the loudest level).

Several inputs: output names must contain {name} (the input's file name without its extension)
or {path} (its path under --root without the extension, folders made as needed: out/{path}.json
gives out/day1/rec001.json for DIR/day1/rec001.wav with --root DIR); {dir} stands for the name of
the input's folder (out/{dir}-{name}.json). Two inputs may not get the same output. Inputs run in
parallel (--jobs) and one that fails never stops the others. Exit status: 0 when every input was measured (or skipped), 1 when any
failed, 2 for a usage error.

Campaigns over many runs (a Slurm job array, several machines):
  --inputs-from FILE   more inputs, one path per line ("-": standard input); a line holding a
                       NUL or longer than 4096 bytes is a usage error.
  --inputs-from0 FILE  the same for a list of NUL-ended paths (find -print0).
  --shard K/N          this run takes the K-th of N parts of the sorted input list (every input
                       in exactly one part: the sorted inputs dealt out in turn); "slurm" takes K
                       and N from SLURM_ARRAY_TASK_ID, _MIN, _STEP and _COUNT.
  --skip-existing      an input whose outputs are all whole and were written by one run (each
                       output carries that run's mark) is not measured again, whatever log or
                       split of the list this run has, so a stopped campaign resumes where it
                       stopped.
  --log FILE.jsonl     appends a line per input as it finishes: {"path", "status" (measured,
                       skipped or failed), "outputs", "seconds", "error"}; runs may share it.
  --clock [--start-time ISO | --time-from-name PATTERN] [--time-zone ZONE]
                       clock time: history rows gain time_utc (UTC, ms) and the JSON summary
                       start_utc and end_utc; an input without a start is an error for it.
  --calibrator FILE --calibrator-level DB [--calibrator-after FILE] [--drift-limit DB]
                       sets the calibration from a calibrator's recording (its 1 kHz band's level
                       over the steadiest 5 s reads DB); with a check at the end of the series,
                       a difference over the limit (0.5 dB) flags every summary calibration_drift.
  --response FILE      a microphone's or recorder's frequency response (Hz and dB per line, what
                       the microphone adds; comma, tab or space separated, # comments, a quoted
                       sensitivity header line): band levels are corrected by the response at
                       their mid-band frequency, broadband levels by a filter fitted to it.
  --screen [--floor DB] screens every input: clipping (samples within 0.1 % of full scale: count,
                       share, longest run), DC offset (a mean of -50 dBFS or more), a silent channel
                       (below --floor, default -90 dBFS) or a dead one (20 dB below the other),
                       dropouts (exact zeros of 10 ms or more inside the signal); each flag with its
                       figures in the JSON summary's "quality" and the log line's.
  --events FILE --event-threshold DB [--event-min-duration S] [--event-gap S] [--event-clips DIR]
                       events: where the broadband time-weighted level (Fast, or Slow with
                       --time-weighting S) is at or above the threshold, found in 10 ms steps;
                       events less than the gap apart (default 2 s) are one, those shorter than the
                       least duration (default 1 s) are left out. FILE (.csv or .json): per event
                       start_s,end_s,start_utc (with clock time),duration_s,lmax_db,le_db,lcpeak_db,
                       then <label>_leq_db per band and broadband_leq_db. --event-clips writes each
                       event's samples with 2 s before and after as a WAV file named by the input and
                       the event's start (the folder may hold {name}, {dir} or {path}).
)";
} // namespace

ParsedMeasureCommandLine parseMeasureCommandLine(int argc, const char* const* argv)
{
    MeasureOptions options;
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string weightingText = "Z", timeWeightingText, sizeText, inputsFrom, inputsFrom0, shardText,
                percentilesText, historyStatsText;

    CLI::App app{"Measures standard octave and fractional-octave band levels (Leq, time-weighted levels, "
                 "A/C/Z weighting) of audio files.",
                 "tolvane-analyze measure"};
    app.footer(footer);
    app.add_option("INPUT", options.inputs, "Audio files: WAV, AIFF, FLAC or Ogg Vorbis, mono or stereo");
    app.add_option("--bands", options.bandsPerOctave, "Bands per octave: 1, 3, 6, 12 or 24; default 3")
        ->check(CLI::IsMember({1, 3, 6, 12, 24}));
    app.add_option("--weighting", weightingText, "Frequency weighting: A, C or Z (none); default Z")
        ->check(CLI::IsMember({"A", "C", "Z", "a", "c", "z"}));
    app.add_option(
           "--time-weighting", timeWeightingText,
           "Time weighting of the history: F (Fast, 125 ms) or S (Slow, 1 s); default none (interval Leq)")
        ->check(CLI::IsMember({"F", "S", "f", "s", "fast", "slow"}));
    app.add_option("--interval", options.meter.intervalSeconds,
                   "History interval in seconds, 0.01 to 3600; "
                   "default 0.1")
        ->check(CLI::Range(0.01, 3600.0));
    app.add_option(
        "--calibrate", options.calibrationDecibels,
        "The level in dB that a full-scale sine reads; default -3.0103, 20 lg(1/sqrt(2)) (dB re full scale)");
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
    app.add_option(
        "--percentiles", percentilesText,
        "The statistical levels LN reported, N in percent: whole numbers 1 to 99 separated by commas; "
        "default 5,10,50,90,95");
    app.add_option("--history-stats", historyStatsText,
                   "Also give each history row its interval's Lmax and LN per band: a list like max,l90");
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
    app.add_flag("--clock", options.clock,
                 "Clock time: history rows gain time_utc and the JSON summary start_utc and end_utc");
    app.add_option(
        "--start-time", options.startTime,
        "The input's start, ISO 8601 (2026-06-01T06:00:00, with Z or an offset, or in --time-zone)");
    app.add_option(
        "--time-from-name", options.timeFromName,
        "Read each input's start from its file name by this pattern (%Y%m%d_%H%M%S for AudioMoth)");
    app.add_option("--time-zone", options.timeZone,
                   "The zone of start times that carry none: an IANA name (Europe/Berlin) or an offset "
                   "(+02:00); default UTC");
    app.add_option("--calibrator", options.calibratorPath,
                   "Set the calibration from this recording of an acoustic calibrator (a 1 kHz tone)");
    app.add_option("--calibrator-level", options.calibratorLevel,
                   "The calibrator's level in dB (94, 114 or any); needs --calibrator");
    app.add_option(
        "--calibrator-after", options.calibratorAfterPath,
        "The calibrator's recording at the end of the series: the drift between the two is checked");
    app.add_option(
        "--drift-limit", options.driftLimitDecibels,
        "The most the two calibrator checks may differ before every output is flagged (default 0.5 dB)");
    app.add_option("--response", options.responsePath,
                   "Correct the levels by this microphone or recorder frequency response file");
    app.add_flag(
        "--screen", options.screen,
        "Screen every input for clipping, DC offset, silent or dead channels and dropouts (in the JSON "
        "summary and the log)");
    app.add_option("--events", options.eventsPattern,
                   "Write the events (the broadband time-weighted level at or above --event-threshold) to "
                   "this .csv or .json");
    app.add_option("--event-threshold", options.eventThresholdDecibels,
                   "The level in dB an event reaches (with the calibration); needs --events");
    app.add_option("--event-min-duration", options.eventMinDurationSeconds,
                   "Events shorter than this many seconds are left out (default 1)");
    app.add_option("--event-gap", options.eventGapSeconds,
                   "Events closer than this many seconds are one (default 2)");
    app.add_option("--event-clips", options.eventClipsPattern,
                   "Write each event's samples, 2 s before and after, as WAV files into this folder");
    app.add_option("--floor", options.floorDecibels,
                   "With --screen: a channel below this broadband level in dBFS is silent (default -90)");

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

    if (!std::isfinite(options.calibrationDecibels) || std::abs(options.calibrationDecibels) > 1000.0)
        return usageError("--calibrate: not a level in dB");
    // Given but empty (an unset variable in a script): a usage error, not an error for each input.
    for (const auto& [name, value] :
         {std::pair<const char*, const std::string*>{"--start-time", &options.startTime},
          {"--time-from-name", &options.timeFromName},
          {"--time-zone", &options.timeZone}})
        if (app.count(name) > 0 && value->empty())
            return usageError(std::string(name) + ": empty");
    options.clock = options.clock || !options.startTime.empty() || !options.timeFromName.empty() ||
                    app.count("--time-zone") > 0;
    const auto zone = ClockTime::parseZone(options.timeZone);
    if (!zone)
        return usageError("--time-zone: '" + options.timeZone +
                          "' is not UTC, an offset like +02:00 or a zone name");
    if (!options.startTime.empty())
    {
        try
        {
            const auto start = ClockTime::parseIso(options.startTime, *zone);
            if (!start)
                return usageError("--start-time: '" + options.startTime +
                                  "' is not an ISO 8601 date and time");
            ClockTime::checkYear(*start);
        }
        catch (const std::invalid_argument& problem)
        {
            return usageError(std::string("--start-time: ") + problem.what());
        }
    }
    if (!options.calibratorPath.empty() && app.count("--calibrate") > 0)
        return usageError("--calibrator: the calibration comes from the calibrator; leave out --calibrate");
    if (options.calibratorPath.empty() &&
        (app.count("--calibrator-level") > 0 || !options.calibratorAfterPath.empty()))
        return usageError("--calibrator-level and --calibrator-after need --calibrator");
    if (!std::isfinite(options.calibratorLevel) || std::abs(options.calibratorLevel) > 1000.0)
        return usageError("--calibrator-level: not a level in dB");
    if (!std::isfinite(options.driftLimitDecibels) || options.driftLimitDecibels < 0.0)
        return usageError("--drift-limit: not a level difference in dB");
    if (options.eventsPattern.empty() &&
        (app.count("--event-threshold") + app.count("--event-min-duration") + app.count("--event-gap") > 0 ||
         !options.eventClipsPattern.empty()))
        return usageError(
            "--event-threshold, --event-min-duration, --event-gap and --event-clips need --events");
    if (!options.eventsPattern.empty())
    {
        if (app.count("--event-threshold") == 0)
            return usageError("--events: give the level events reach with --event-threshold");
        if (!std::isfinite(options.eventThresholdDecibels) ||
            std::abs(options.eventThresholdDecibels) > 1000.0)
            return usageError("--event-threshold: not a level in dB");
        for (const auto& [name, value] : {std::pair{"--event-min-duration", options.eventMinDurationSeconds},
                                          std::pair{"--event-gap", options.eventGapSeconds}})
            if (!std::isfinite(value) || value < 0.0 || value > 1e6)
                return usageError(std::string(name) + ": not a number of seconds from 0 to 1000000");
        if (options.eventsPattern != "-" && !OutputPaths::endsWith(options.eventsPattern, ".csv") &&
            !OutputPaths::endsWith(options.eventsPattern, ".json"))
            return usageError("--events: the file name must end in .csv or .json");
    }
    if (!std::isfinite(options.meter.intervalSeconds))
        return usageError("--interval: not a number of seconds");
    options.meter.offsetDecibels = options.calibrationDecibels + 10.0 * std::log10(2.0);
    using W = MeasurementFilterDesign::Weighting;
    const char w = static_cast<char>(std::toupper(static_cast<unsigned char>(weightingText[0])));
    options.meter.weighting = w == 'A' ? W::A : w == 'C' ? W::C : W::Z;
    if (!timeWeightingText.empty())
        options.meter.timeWeighting = std::tolower(static_cast<unsigned char>(timeWeightingText[0])) == 'f'
                                          ? BandLevelMeter::TimeWeighting::fast
                                          : BandLevelMeter::TimeWeighting::slow;
    if (!percentilesText.empty())
    {
        options.percentiles.clear();
        std::stringstream list(percentilesText);
        std::string item;
        while (std::getline(list, item, ','))
        {
            int percent = 0;
            const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), percent);
            if (item.empty() || error != std::errc() || end != item.data() + item.size() || percent < 1 ||
                percent > 99)
                return usageError("--percentiles: '" + percentilesText +
                                  "' is not whole numbers 1 to 99 separated by commas");
            options.percentiles.push_back(percent);
        }
        std::sort(options.percentiles.begin(), options.percentiles.end());
        options.percentiles.erase(std::unique(options.percentiles.begin(), options.percentiles.end()),
                                  options.percentiles.end());
    }
    if (!historyStatsText.empty())
    {
        if (options.historyPattern.empty())
            return usageError("--history-stats: the statistics go into the history; give --history too");
        std::stringstream list(historyStatsText);
        std::string item;
        while (std::getline(list, item, ','))
        {
            int percent = 0;
            const char* digits = item.data() + 1;
            const char* end = item.data() + item.size();
            if (item == "max")
                options.meter.intervalMaximum = true;
            else if (item.size() > 1 && (item[0] == 'l' || item[0] == 'L') &&
                     std::from_chars(digits, end, percent).ptr == end && percent >= 1 && percent <= 99)
                options.meter.intervalPercentiles.push_back(percent);
            else
                return usageError("--history-stats: '" + item +
                                  "' is not max or lN with N a whole number 1 to 99");
        }
    }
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
    if (!options.startTime.empty() && options.inputs.size() > 1)
        return usageError("--start-time: one start for one input; give several inputs --time-from-name");
    if (options.summaryPattern.empty() && options.historyPattern.empty() && options.pngPattern.empty() &&
        options.spectrogramPattern.empty() && options.eventsPattern.empty())
        return usageError("nothing to write: give --summary, --history, --png, --spectrogram or --events");
    // "-": standard output, as CSV.
    if (!options.summaryPattern.empty() && options.summaryPattern != "-" &&
        !OutputPaths::endsWith(options.summaryPattern, ".csv") &&
        !OutputPaths::endsWith(options.summaryPattern, ".json"))
        return usageError("--summary: the file name must end in .csv or .json");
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
