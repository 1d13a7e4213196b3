#include "Analyze/AnalyzerOptions.h"

#include "Output/OutputPaths.h"

#include "Analysis/BandLayout.h"
#include "Plugin/SettingsBlock.h"
#include "Settings/DisplaySettings.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

namespace
{
constexpr const char* version = "1.0.2";

const char* const footer = R"(
Outputs (each written to a temporary file first and renamed when complete; a link is
followed; a FIFO or character device is written directly and "-" is standard output, the
summary then as CSV; other kinds of file are refused, never replaced):
  --levels FILE.csv    every level update, one row per band:
                       time_s,band,centre_hz,level,level_change
                       time_s is the audio consumed at that update divided by the sample
                       rate; level and level_change are the engine's linear RMS values.
                       Large: about 55 bytes a row, a row per band and update, an update
                       per block of 10 ms or more (every block of 512 at 48 kHz), so about
                       30 MB per minute of audio per 100 bands (650 MB at 1/192 octave).
  --summary FILE       .csv or .json: per band its index, centre frequency, label, mean and
                       maximum level and final level in dBFS: 20*log10 of the plug-in's level,
                       full-scale amplitude being 0 dBFS (a full-scale sine at a band centre
                       reads -3.01 dBFS); the plug-in's display adds 10*log10(bands per
                       octave). The plug-in's level is the mean of the band's 10 ms RMS
                       amplitudes over the RMS time (--time), so on noise it reads below the
                       band's true RMS (its Leq), the more the longer the time and the
                       narrower the band (up to about 1 dB at 1/24 octave and 500 ms); a
                       tone reads true. The mean is the power mean of the updates after the
                       first RMS window; silence is written as -200 dBFS. For Leq, use
                       tolvane-analyze measure.
  --png FILE.png       the spectrum as the plug-in's display draws it.
  --peaks              peak marks in the picture, as the display's peak hold draws them
                       at that moment: each band's highest level, held for 2 s, then
                       falling at 20 dB per second.
  --range, --tilt, --colour, --average
                       the display's choices of the same names for the picture: the
                       scale's top and bottom, a tilt raising the highs about 1 kHz,
                       brightness by level, the line of every band's energy average
                       over the audio up to the picture's time.
  --channel            what is analysed, for every output: mid (the channels' mean, the
                       default), left, right or side (half the difference); the last
                       three need a stereo input.
  --sharp              the display's sharp bands, for every output: each band the 4th-order
                       Butterworth band-pass between its edges (skirts of 24 dB per octave
                       and more, a tone two third-octave bands away 40 dB down) instead of
                       one band-pass biquad per band.

The numbers are the plug-in's own. Its bands are band-pass filters made by the bilinear
transform: near half the sample rate they narrow, so at 44.1 or 48 kHz the bands above
about 8 kHz read broadband signals (noise) low, by about 3 dB at 14 kHz; tones at a band
centre read true at every rate. Sharp bands have their edges where the grid puts them at
every frequency.

Several inputs: every output name must contain {name}, which is replaced by the input's
file name without its extension (for example --levels out/{name}-levels.csv).

Exit status: 0 when every input was analysed, 1 when any input or output failed (the
others are still done), 2 for a usage error.

Other commands:
  tolvane-analyze measure --help   standard octave and fractional-octave band levels (Leq,
                                   Lmax, Lmin, LN, LE, LCpeak) for surveys and campaigns
  tolvane-analyze merge --help     many JSON summaries of measure in one table
)";

} // namespace

std::string AnalyzerOptions::expand(const std::string& pattern, const std::string& inputPath)
{
    return OutputPaths::expand(pattern, inputPath);
}

std::optional<int> AnalyzerOptions::parseResolution(const std::string& text)
{
    for (int resolution = 0; resolution < BandLayout::numResolutions; ++resolution)
    {
        const std::string label = BandLayout::resolutionName(resolution);
        if (text == std::to_string(resolution) || text == label || text + " octave" == label)
            return resolution;
    }
    return std::nullopt;
}

std::optional<int> AnalyzerOptions::parseChoice(const DisplayChoice& choice, const std::string& text)
{
    // A number written another way reads as the same number ("+30,-50", "3.0", "1.50"): read in
    // every locale alike.
    const auto numbers = [](const std::string& written)
    {
        std::vector<double> read;
        const char* at = written.data();
        const char* end = at + written.size();
        while (at < end)
        {
            if (*at == '+')
                ++at;
            double value = 0.0;
            const auto [next, error] = std::from_chars(at, end, value);
            if (error != std::errc() || (next < end && *next != ','))
                return std::vector<double>{};
            read.push_back(value);
            at = next < end ? next + 1 : next;
        }
        return read;
    };
    const auto given = numbers(text);
    for (int index = 0; index < static_cast<int>(choice.values.size()); ++index)
    {
        const auto& option = choice.values[static_cast<size_t>(index)].option;
        if (text == option || (!given.empty() && given == numbers(option)))
            return index;
    }
    return std::nullopt;
}

ParsedCommandLine parseCommandLine(int argc, const char* const* argv)
{
    AnalyzerOptions options;
    std::string resolutionText = "1";
    std::string sizeText;

    CLI::App app{"Analyses audio files into fractional-octave band levels with the Tolvane plug-in's own "
                 "analysis.",
                 "tolvane-analyze"};
    app.footer(footer);
    app.set_version_flag("--version", std::string("tolvane-analyze ") + version);
    app.add_option("INPUT", options.inputs, "Audio files: WAV, AIFF, FLAC or Ogg Vorbis, mono or stereo");
    app.add_option(
        "--res", resolutionText,
        "Resolution: 0 to 7, or the label (\"1/1\" ... \"1/192\", \"1/3 octave\"); default 1 (1/3 octave)");
    app.add_option("--time", options.rmsTimeMs, "RMS smoothing time in ms, 10 to 500; default 50")
        ->check(CLI::Range(10.0f, 500.0f));
    app.add_option("--block", options.blockSize, "Host block size in samples, 1 to 65536; default 512")
        ->check(CLI::Range(1, 65536));
    app.add_option("--levels", options.levelsPattern, "Write every level update to this CSV file");
    app.add_option("--summary", options.summaryPattern,
                   "Write per-band statistics to this .csv or .json file");
    app.add_option("--png", options.pngPattern, "Draw the spectrum into this PNG file");
    app.add_option("--compare", options.comparePath,
                   "Measure this second input beside each input (same sample rate; a shorter one ends the "
                   "comparison): --png draws its levels as a line, --summary and --levels gain its levels "
                   "and the difference");
    app.add_option("--spectrogram", options.spectrogramPattern,
                   "Draw the whole input's spectrogram (time down, frequency across) into this PNG file");
    app.add_option("--size", sizeText, "Picture size WxH, each 16 to 8192; default 952x352");
    app.add_option("--at", options.pictureTime,
                   "Draw the picture at this many seconds into the input, not at its end")
        ->check(CLI::NonNegativeNumber);
    // The display's choices the picture takes, from their table (a toggle is a flag, a list takes
    // one of its values' option texts).
    std::map<DisplayChoice::Id, std::string> choiceTexts;
    std::map<DisplayChoice::Id, bool> choiceFlags;
    for (const auto& choice : DisplayChoice::table())
    {
        if (choice.option[0] == '\0')
            continue;
        if (choice.kind == DisplayChoice::Kind::toggle)
            app.add_flag(choice.option, choiceFlags[choice.id], choice.optionHelp);
        else
            app.add_option(choice.option, choiceTexts[choice.id], choice.optionHelp);
    }
    app.add_option("--demo", options.demoFolder,
                   "Analyse a built-in test signal (pink noise and tones at 100 Hz, 440 Hz and 5 kHz, 5 s, "
                   "48 kHz stereo) and write it and all outputs into this folder");
    app.add_flag("-q,--quiet", options.quiet, "No progress bar");

    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::CallForHelp& e)
    {
        return {std::nullopt, app.exit(e)};
    }
    catch (const CLI::CallForVersion& e)
    {
        return {std::nullopt, app.exit(e)};
    }
    catch (const CLI::ParseError& e)
    {
        std::cerr << "tolvane-analyze: " << e.what() << "\nRun with --help for more information.\n";
        return {std::nullopt, 2};
    }

    const auto usageError = [](const std::string& message)
    {
        std::cerr << "tolvane-analyze: " << message << "\nRun with --help for more information.\n";
        return ParsedCommandLine{std::nullopt, 2};
    };

    // The range checks let NaN through (every comparison with it is false).
    if (!std::isfinite(options.rmsTimeMs))
        return usageError("--time: not a number of milliseconds");
    if (options.pictureTime && !std::isfinite(*options.pictureTime))
        return usageError("--at: not a number of seconds");

    const auto resolution = AnalyzerOptions::parseResolution(resolutionText);
    if (!resolution)
        return usageError("--res: '" + resolutionText + "' is not 0 to 7 or a label like 1/3");
    options.resolution = *resolution;

    for (const auto& choice : DisplayChoice::table())
    {
        if (choice.option[0] == '\0' || app.count(choice.option) == 0)
            continue;
        if (choice.kind == DisplayChoice::Kind::toggle)
        {
            options.display[choice.id] = choiceFlags[choice.id] ? 1 : 0;
            continue;
        }
        const auto value = AnalyzerOptions::parseChoice(choice, choiceTexts[choice.id]);
        if (!value)
        {
            std::string offered;
            for (const auto& each : choice.values)
                offered += (offered.empty() ? "" : " ") + each.option;
            return usageError(std::string(choice.option) + ": '" + choiceTexts[choice.id] +
                              "' is not one of " + offered);
        }
        options.display[choice.id] = *value;
    }

    if (!sizeText.empty() && !OutputPaths::parsePictureSize(sizeText, options.pngWidth, options.pngHeight))
        return usageError("--size: '" + sizeText + "' is not WxH with each between 16 and 8192");

    if (options.demoFolder.empty() && options.inputs.empty())
        return usageError("no input files (or --demo FOLDER)");
    if (!options.demoFolder.empty() && !options.inputs.empty())
        return usageError("--demo takes no input files");
    if (options.demoFolder.empty() && options.levelsPattern.empty() && options.summaryPattern.empty() &&
        options.pngPattern.empty() && options.spectrogramPattern.empty())
        return usageError("nothing to write: give --levels, --summary, --png or --spectrogram");
    if (options.display[DisplayChoice::peakHold] != 0 && options.pngPattern.empty() &&
        options.demoFolder.empty())
        return usageError("--peaks: marks are drawn into the picture; give --png too");
    if (options.display[DisplayChoice::average] != 0 && options.pngPattern.empty() &&
        options.demoFolder.empty())
        return usageError("--average: the line is drawn into the picture; give --png too");
    if (options.display[DisplayChoice::peakLabels] > 0 && options.pngPattern.empty() &&
        options.demoFolder.empty() && !OutputPaths::endsWith(options.summaryPattern, ".json"))
        return usageError(
            "--peak-labels: the labels are drawn into the picture and listed in a JSON summary; "
            "give --png or --summary FILE.json too");
    if (options.display[DisplayChoice::noteAxis] != 0 && options.pngPattern.empty() &&
        options.spectrogramPattern.empty() && options.demoFolder.empty())
        return usageError("--note-axis: the axis is drawn into the picture; give --png or --spectrogram too");
    if (const auto problem = OutputPaths::checkTableName("--summary", options.summaryPattern))
        return usageError(*problem);

    if (const auto problem =
            OutputPaths::findConflict(options.inputs, {options.levelsPattern, options.summaryPattern,
                                                       options.pngPattern, options.spectrogramPattern}))
        return usageError(*problem);
    return {options, 0};
}
