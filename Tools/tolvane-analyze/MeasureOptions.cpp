#include "MeasureOptions.h"

#include "OutputPaths.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cmath>
#include <iostream>
#include <thread>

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
dB. Leq is the energy mean over the whole input. The history has one row per full interval: the
interval's Leq, or with --time-weighting the Fast (125 ms) or Slow (1 s) exponential level at the
interval's end. With time weighting, Lmax and Lmin are the highest and lowest exponential level at
any sample (Lmin once it has settled, five time constants in); without, the highest and lowest
interval Leq. A value the input is too short to give is left empty (null in JSON). Silence reads
-200 dB.

Outputs (each written to a temporary file first and renamed when complete; a link is
followed; a FIFO or character device is written directly and "-" is standard output, the
summary then as CSV; other kinds of file are refused, never replaced):
  --summary FILE       .csv or .json: band,label,midband_hz,lower_hz,upper_hz,leq_db,lmax_db,lmin_db;
                       a last row "broadband" for the whole (weighted) signal.
  --history FILE.csv   time_s, then one column per band headed by its label, then broadband.
  --png FILE.png       the band Leq as bars in the plug-in's style, with nominal labels.

Several inputs: output names must contain {name}; inputs run in parallel (--jobs) and one that
fails never stops the others. Exit status: 0 when every input was measured, 1 when any failed, 2 for
a usage error.
)";
} // namespace

ParsedMeasureCommandLine parseMeasureCommandLine(int argc, const char* const* argv)
{
    MeasureOptions options;
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string weightingText = "Z", timeWeightingText, sizeText;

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
    app.add_option("--size", sizeText, "Picture size WxH, each 16 to 8192; default 952x352");
    app.add_option("--jobs", options.jobs, "Inputs measured at once; default: the number of cores")
        ->check(CLI::Range(1u, 256u));
    app.add_flag("-q,--quiet", options.quiet, "No progress bar");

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
    if (!sizeText.empty() && !OutputPaths::parsePictureSize(sizeText, options.pngWidth, options.pngHeight))
        return usageError("--size: '" + sizeText + "' is not WxH with each between 16 and 8192");
    if (options.inputs.empty())
        return usageError("no input files");
    if (options.summaryPattern.empty() && options.historyPattern.empty() && options.pngPattern.empty())
        return usageError("nothing to write: give --summary, --history or --png");
    // "-": standard output, as CSV.
    if (!options.summaryPattern.empty() && options.summaryPattern != "-" &&
        !OutputPaths::endsWith(options.summaryPattern, ".csv") &&
        !OutputPaths::endsWith(options.summaryPattern, ".json"))
        return usageError("--summary: the file name must end in .csv or .json");
    if (const auto problem = OutputPaths::findConflict(
            options.inputs, {options.summaryPattern, options.historyPattern, options.pngPattern}))
        return usageError(*problem);
    return {options, 0};
}
