#include "Rate/RateCommand.h"

#include "Campaign/CommandLine.h"
#include "Input/AnalysisError.h"
#include "Output/OutputFile.h"
#include "Output/OutputPaths.h"
#include "Rate/DayRatings.h"
#include "Rate/DaySpectrograms.h"
#include "Rate/HistoryReader.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <tuple>

namespace
{
const char* const footer = R"(
Each history is one made by measure --clock --history (time_s, time_utc, the bands, broadband); its
broadband level is rated, each row's interval counting in the period its middle falls in. A site is
the histories' folder; a site's histories are taken in the order of their first rows and may not
overlap. Periods (--periods):
  eu     day 07-19, evening 19-23 +5 dB, night 23-07 +10 dB: lday_db, levening_db, lnight_db, lden_db
  us     day 07-22, night 22-07 +10 dB: lday_db, lnight_db, ldn_db
  name=HH-HH[+dB],...  one's own (HH or HH:MM), covering the 24 hours once.
A period that runs past midnight counts for the day it starts on. The combined level weights each
period by its length on a day without a clock change (12, 4 and 8 hours for Lden); each period's
coverage (<name>_coverage_min) is the minutes of rows in it, and a period covered less than
--min-coverage percent (default 75) of its length that day (a night of 7 or 9 hours when the clocks
change) is flagged low_coverage:<name> in the flags column. A period without rows has no level,
and the day then no combined level.
)";
} // namespace

std::optional<RateCommand::Options> RateCommand::parse(int argc, const char* const* argv, int& exitStatus)
{
    Options options;
    std::string sizeText;
    CLI::App app{
        "Rating levels per site and day (Lden, Ldn or periods of one's own) from measure's histories "
        "with clock time.",
        "tolvane-analyze rate"};
    app.footer(footer);
    app.add_option("HISTORY", options.histories, "Histories of measure --clock (CSV)")->required();
    app.add_option("--output", options.output, "The table (CSV): a row per site and day")->required();
    app.add_option("--time-zone", options.timeZone,
                   "The zone the days and periods are in: an IANA name or an offset; default UTC");
    app.add_option("--periods", options.periods, "eu (default), us, or name=HH-HH[+dB],...");
    app.add_option("--min-coverage", options.minCoveragePercent,
                   "Flag a period covered less than this percent of its length (default 75)")
        ->check(CLI::Range(0.0, 100.0));
    app.add_flag("--day-types", options.dayTypes,
                 "Also rate each site's weekdays and weekend days (Saturday, Sunday) together");
    app.add_option("--spectrograms", options.spectrograms,
                   "Draw one spectrogram per site and calendar day into this folder");
    app.add_option("--size", sizeText, "Spectrogram size WxH, each 16 to 8192; default 1440x352");
    if (const auto done = CommandLine::parse(app, argc, argv, "tolvane-analyze rate"))
    {
        exitStatus = *done;
        return std::nullopt;
    }
    const auto usageError = [&exitStatus](const std::string& message)
    {
        exitStatus = CommandLine::usageError("tolvane-analyze rate", message);
        return std::nullopt;
    };
    if (!ClockTime::parseZone(options.timeZone))
        return usageError("--time-zone: '" + options.timeZone +
                          "' is not UTC, an offset like +02:00 or a zone name");
    try
    {
        RatingPeriods::parse(options.periods);
    }
    catch (const std::invalid_argument& problem)
    {
        return usageError(std::string("--periods: ") + problem.what());
    }
    if (!std::isfinite(options.minCoveragePercent))
        return usageError("--min-coverage: not a percentage");
    if (!sizeText.empty() && !OutputPaths::parsePictureSize(sizeText, options.width, options.height))
        return usageError("--size: '" + sizeText + "' is not WxH with each between 16 and 8192");
    if (options.spectrograms.empty() && !sizeText.empty())
        return usageError("--size: the size of the spectrograms; give --spectrograms too");
    if (!OutputPaths::endsWith(options.output, ".csv") && options.output != "-")
        return usageError("--output: the file name must end in .csv");
    for (const auto& history : options.histories)
    {
        std::error_code error;
        if (options.output != "-" && std::filesystem::equivalent(history, options.output, error))
            return usageError("--output: " + options.output + " is also a history");
    }
    return options;
}

void RateCommand::run(const Options& options)
{
    const bool pictures = !options.spectrograms.empty();
    // Each history's site and first row, to take a site's histories in time order.
    struct History
    {
        std::string site, path;
        ClockTime::Instant first;
    };
    std::vector<History> histories;
    for (const auto& path : options.histories)
    {
        HistoryReader reader(path, false);
        HistoryReader::Row row;
        if (!reader.next(row))
            continue; // no rows: nothing to rate
        auto site = std::filesystem::absolute(path).lexically_normal().parent_path().filename().string();
        histories.push_back({site.empty() ? "." : site, path, row.end});
    }
    std::sort(histories.begin(), histories.end(),
              [](const History& a, const History& b)
              { return std::tie(a.site, a.first) < std::tie(b.site, b.first); });

    const auto zone = *ClockTime::parseZone(options.timeZone);
    // What a killed run left: its temporaries beside the table and among the pictures.
    OutputFile::removeStaleTemporaries({options.output});
    if (pictures)
        OutputFile::removeStaleTemporariesIn(options.spectrograms, ".png");
    OutputFile file(options.output);
    DayRatings ratings(
        {RatingPeriods::parse(options.periods), zone, options.minCoveragePercent, options.dayTypes},
        file.stream());
    ratings.writeHeader();
    std::optional<DaySpectrograms> spectrograms;
    if (pictures)
        spectrograms.emplace(options.spectrograms, zone, options.width, options.height);
    std::string site;
    std::vector<std::string> siteLabels;
    for (const auto& history : histories)
    {
        HistoryReader reader(history.path, pictures);
        if (pictures && history.site == site && reader.bandLabels() != siteLabels)
            throw AnalysisError(history.path + ": has other bands than the site's histories before it; its "
                                               "spectrograms cannot show them together");
        if (history.site != site || site.empty())
        {
            site = history.site;
            siteLabels = reader.bandLabels();
            ratings.startSite(site);
            if (spectrograms)
                spectrograms->startSite(site, DaySpectrograms::bandsOf(reader.bandLabels(), history.path));
        }
        HistoryReader::Row row;
        while (reader.next(row))
        {
            try
            {
                ratings.add(row.end, reader.intervalSeconds(), row.broadband);
            }
            catch (const std::invalid_argument& problem)
            {
                throw AnalysisError(history.path + ": " + problem.what());
            }
            if (spectrograms)
                spectrograms->add(row.end, reader.intervalSeconds(), row.bands);
        }
    }
    ratings.finishSite();
    if (spectrograms)
        spectrograms->finish();
    file.commit();
}
