// Runs "tolvane-analyze rate" on histories written as measure --clock writes them: rating levels
// per site and day in a time zone, coverage and its flags, days the clocks change, and the day
// spectrograms.
#include "Output/HistorySpectrogram.h"

#include "AnalyzerFixture.h"

#include <date/date.h>

#include <functional>
#include <map>

namespace
{
const std::vector<std::string> octaves{"31.5", "63",   "125",  "250",  "500",
                                       "1000", "2000", "4000", "8000", "16000"};

class Rate : public Analyzer
{
protected:
    /** An instant in UTC. */
    static date::sys_seconds utc(int year, unsigned month, unsigned day, int hour)
    {
        return date::sys_days{date::year(year) / date::month(month) / date::day(day)} +
               std::chrono::hours(hour);
    }

    /** A history of `rows` rows of `seconds` each from the start, the broadband level of each row's
        middle given by `level` (seconds since the start), the bands by `bands` (or all 10 dB). */
    void writeHistory(const juce::String& name, date::sys_seconds start, int rows, int seconds,
                      const std::function<double(long long)>& level,
                      const std::function<double(long long, size_t)>& bands = {}) const
    {
        juce::String text = "time_s,time_utc";
        for (const auto& label : octaves)
            text << "," << juce::String(label);
        text << ",broadband\n";
        for (int row = 0; row < rows; ++row)
        {
            const long long end = static_cast<long long>(row + 1) * seconds;
            text << juce::String(static_cast<double>(end), 4) << ","
                 << juce::String(date::format("%FT%T", date::sys_time<std::chrono::milliseconds>(
                                                           start + std::chrono::seconds(end))))
                 << "Z";
            for (size_t band = 0; band < octaves.size(); ++band)
                text << "," << juce::String(bands ? bands(end - seconds / 2, band) : 10.0, 2);
            text << "," << juce::String(level(end - seconds / 2), 2) << "\n";
        }
        const auto file = path(name);
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText(text));
    }

    RunResult rate(const juce::StringArray& arguments) const
    {
        juce::StringArray all{"rate"};
        all.addArray(arguments);
        return run(all, false);
    }

    /** The table's rows by their site and date, each as its fields by column name. */
    std::map<juce::String, std::map<juce::String, juce::String>> readTable(const juce::String& name) const
    {
        std::map<juce::String, std::map<juce::String, juce::String>> table;
        juce::StringArray lines;
        path(name).readLines(lines);
        lines.removeEmptyStrings();
        const auto header = juce::StringArray::fromTokens(lines[0], ",", "");
        for (int i = 1; i < lines.size(); ++i)
        {
            const auto fields = juce::StringArray::fromTokens(lines[i], ",", "");
            auto& row = table[fields[0] + " " + fields[1]];
            for (int c = 0; c < header.size(); ++c)
                row[header[c]] = fields[c];
        }
        return table;
    }
};
} // namespace

TEST_F(Rate, LdenOfADayOfOneHourHistoriesIsTheDirectivesAndAMissingHourLowersItsCoverage)
{
    // A day in Berlin in summer (UTC+2) from 24 one-hour histories of 1-minute rows: the day's
    // first six hours at 60 + 10 lg 1.5 dB and its last six at 60 + 10 lg 0.5 dB (energy mean
    // 60 dB; the mean of the levels would read 59.37), the evening at 55 and the night at 50 dB,
    // so Lden = 10 lg((12 * 10^6 + 4 * 10^6 + 8 * 10^6) / 24) = 60 dB exactly.
    const auto hourLevel = [](int localHour)
    {
        if (localHour >= 7 && localHour < 13)
            return 60.0 + 10.0 * std::log10(1.5);
        if (localHour >= 13 && localHour < 19)
            return 60.0 + 10.0 * std::log10(0.5);
        return localHour >= 19 && localHour < 23 ? 55.0 : 50.0;
    };
    for (int hour = 0; hour < 24; ++hour)
    {
        const int localHour = (7 + hour) % 24;
        writeHistory("site-a/h" + juce::String(hour).paddedLeft('0', 2) + ".csv", utc(2026, 6, 1, 5 + hour),
                     60, 60, [&](long long) { return hourLevel(localHour); });
    }
    juce::StringArray histories;
    for (const auto& file : path("site-a").findChildFiles(juce::File::findFiles, false, "*.csv"))
        histories.add(file.getFullPathName());
    auto arguments = histories;
    arguments.addArray({"--output", "rating.csv", "--time-zone", "Europe/Berlin"});
    const auto result = rate(arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    auto table = readTable("rating.csv");
    ASSERT_EQ(table.size(), 1u) << path("rating.csv").loadFileAsString();
    auto& day = table["site-a 2026-06-01"];
    EXPECT_NEAR(day["lday_db"].getDoubleValue(), 60.0, 0.01);
    EXPECT_NEAR(day["levening_db"].getDoubleValue(), 55.0, 0.01);
    EXPECT_NEAR(day["lnight_db"].getDoubleValue(), 50.0, 0.01);
    EXPECT_NEAR(day["lden_db"].getDoubleValue(), 60.0, 0.01);
    EXPECT_EQ(day["day_coverage_min"], "720.0");
    EXPECT_EQ(day["evening_coverage_min"], "240.0");
    EXPECT_EQ(day["night_coverage_min"], "480.0");
    EXPECT_EQ(day["flags"], "");

    // Without the hour from 03:00: 420 night minutes of 480 (87.5 %), flagged below 90 %, not below
    // the default 75 %; the night's level is that of its other hours.
    path("site-a/h20.csv").deleteFile();
    histories.removeString(path("site-a/h20.csv").getFullPathName());
    for (const auto* limit : {"75", "90"})
    {
        arguments = histories;
        arguments.addArray(
            {"--output", "rating.csv", "--time-zone", "Europe/Berlin", "--min-coverage", limit});
        ASSERT_EQ(rate(arguments).exitStatus, 0);
        table = readTable("rating.csv");
        auto& short_ = table["site-a 2026-06-01"];
        EXPECT_EQ(short_["night_coverage_min"], "420.0");
        EXPECT_NEAR(short_["lnight_db"].getDoubleValue(), 50.0, 0.01);
        EXPECT_EQ(short_["flags"], juce::String(limit) == "90" ? "low_coverage:night" : "") << limit;
    }

    // The US periods and one's own: Ldn from day 07-22 and night 22-07 +10.
    arguments = histories;
    arguments.addArray({"--output", "us.csv", "--time-zone", "Europe/Berlin", "--periods", "us"});
    ASSERT_EQ(rate(arguments).exitStatus, 0);
    EXPECT_TRUE(path("us.csv").loadFileAsString().startsWith(
        "site,date,lday_db,lnight_db,ldn_db,day_coverage_min,night_coverage_min,flags\n"));
    // Its day 07-22: six hours at 60 + 10 lg 1.5, six at 60 + 10 lg 0.5, three at 55; its night
    // (the hour from 03:00 missing) one hour at 55 and seven at 50 dB, +10 dB.
    const double usDay = 10.0 * std::log10((6.0 * 1.5e6 + 6.0 * 0.5e6 + 3.0 * std::pow(10.0, 5.5)) / 15.0);
    const double usNight = 10.0 * std::log10((std::pow(10.0, 5.5) + 7.0 * 1e5) / 8.0);
    const double ldn =
        10.0 *
        std::log10((15.0 * std::pow(10.0, usDay / 10.0) + 9.0 * std::pow(10.0, (usNight + 10.0) / 10.0)) /
                   24.0);
    auto us = readTable("us.csv")["site-a 2026-06-01"];
    EXPECT_NEAR(us["lday_db"].getDoubleValue(), usDay, 0.005);
    EXPECT_NEAR(us["lnight_db"].getDoubleValue(), usNight, 0.005);
    EXPECT_NEAR(us["ldn_db"].getDoubleValue(), ldn, 0.005);
    EXPECT_EQ(us["night_coverage_min"], "480.0");
    for (const auto* periods : {"day=07-19,night=19-06", "day=07-19,day=19-07", "day=7-19,night=19-07", "x",
                                "day=07-19,night=19-07+nan", "day=07-19,night=19-07+inf"})
    {
        arguments = histories;
        arguments.addArray({"--output", "bad.csv", "--periods", periods});
        const auto refused = rate(arguments);
        EXPECT_EQ(refused.exitStatus, 2) << periods;
        EXPECT_TRUE(refused.output.contains("--periods")) << refused.output;
    }
}

TEST_F(Rate, ARowThatStraddlesAPeriodsBoundarySharesItsEnergyByTheTimeInEach)
{
    // Hourly rows from 06:30 UTC, the first (06:30 to 07:30) at 70 dB and the others at 60: half
    // of the first row's energy goes to the night before, half to the day (it went whole to the
    // day, which then held 750 minutes of its 720). Lday = 10 lg((0.5 * 10^7 + 11.5 * 10^6) / 12).
    writeHistory("site/hours.csv", utc(2026, 6, 1, 6) + std::chrono::minutes(30), 24, 3600,
                 [](long long seconds) { return seconds < 3600 ? 70.0 : 60.0; });
    ASSERT_EQ(rate({path("site/hours.csv").getFullPathName(), "--output", "r.csv"}).exitStatus, 0);
    auto table = readTable("r.csv");
    auto& day = table["site 2026-06-01"];
    EXPECT_EQ(day["day_coverage_min"], "720.0");
    EXPECT_NEAR(day["lday_db"].getDoubleValue(), 10.0 * std::log10((0.5e7 + 11.5e6) / 12.0), 0.005);
    EXPECT_EQ(day["evening_coverage_min"], "240.0");
    EXPECT_EQ(day["night_coverage_min"], "450.0");
    EXPECT_NEAR(day["lnight_db"].getDoubleValue(), 60.0, 0.005);
    auto& before = table["site 2026-05-31"];
    EXPECT_EQ(before["night_coverage_min"], "30.0");
    EXPECT_NEAR(before["lnight_db"].getDoubleValue(), 70.0, 0.005);

    // Levels no sound has (damage: 999999 dB, 1e308) are refused with the line; inf was written.
    for (const char* level : {"999999", "1e308", "-1e308"})
    {
        path("bad/h.csv").getParentDirectory().createDirectory();
        path("bad/h.csv")
            .replaceWithText(
                juce::String("time_s,time_utc,1000,broadband\n60.0000,2026-06-01T00:01:00.000Z,40,") + level +
                "\n");
        const auto refused = rate({path("bad/h.csv").getFullPathName(), "--output", "bad.csv"});
        EXPECT_EQ(refused.exitStatus, 1) << level;
        EXPECT_TRUE(refused.output.contains("line 2 has a level outside -300 to 300 dB")) << refused.output;
        EXPECT_FALSE(path("bad.csv").exists());
    }
}

TEST_F(Rate, DaysTheClocksChangeHave23And25HoursAndHistoriesMustNotOverlap)
{
    // Europe/Berlin: on 2026-03-29 the clocks go from 02:00 to 03:00, on 2026-10-25 from 03:00
    // back to 02:00. A rating day of whole 1-minute rows from 07:00 to 07:00 local: the spring
    // night (23:00 to 07:00) is 7 hours long, the autumn one 9, each fully covered.
    writeHistory("spring/day.csv", utc(2026, 3, 28, 6), 23 * 60, 60, [](long long) { return 50.0; });
    writeHistory("autumn/day.csv", utc(2026, 10, 24, 5), 25 * 60, 60, [](long long) { return 50.0; });
    const auto result =
        rate({path("spring/day.csv").getFullPathName(), path("autumn/day.csv").getFullPathName(), "--output",
              "dst.csv", "--time-zone", "Europe/Berlin", "--day-types"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    auto table = readTable("dst.csv");
    ASSERT_EQ(table.count("spring 2026-03-28"), 1u) << path("dst.csv").loadFileAsString();
    ASSERT_EQ(table.count("autumn 2026-10-24"), 1u);
    EXPECT_EQ(table["spring 2026-03-28"]["night_coverage_min"], "420.0");
    EXPECT_EQ(table["autumn 2026-10-24"]["night_coverage_min"], "540.0");
    for (const auto* key : {"spring 2026-03-28", "autumn 2026-10-24"})
    {
        EXPECT_EQ(table[key]["day_coverage_min"], "720.0") << key;
        EXPECT_EQ(table[key]["flags"], "") << key;
        EXPECT_NEAR(table[key]["lden_db"].getDoubleValue(),
                    10.0 * std::log10((12.0 * 1e5 + 4.0 * 1e5 * std::pow(10.0, 0.5) + 8.0 * 1e6) / 24.0),
                    0.01);
    }
    // Both are Saturdays: each site's weekend row, and no weekday row.
    EXPECT_EQ(table.count("spring weekends"), 1u);
    EXPECT_EQ(table.count("spring weekdays"), 0u);
    // Rated in UTC the same rows (06:00 to 05:00) leave the night's last two hours out, and the
    // first hour belongs to the night before: the zone decides.
    ASSERT_EQ(rate({path("spring/day.csv").getFullPathName(), "--output", "utc.csv"}).exitStatus, 0);
    table = readTable("utc.csv");
    EXPECT_EQ(table["spring 2026-03-28"]["night_coverage_min"], "360.0");
    EXPECT_EQ(table["spring 2026-03-27"]["night_coverage_min"], "60.0");

    // A second history of the site overlapping the first is refused, and nothing is written.
    writeHistory("spring/again.csv", utc(2026, 3, 28, 12), 60, 60, [](long long) { return 50.0; });
    const auto refused =
        rate({path("spring/day.csv").getFullPathName(), path("spring/again.csv").getFullPathName(),
              "--output", "overlap.csv", "--time-zone", "Europe/Berlin"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_TRUE(refused.output.contains("overlap")) << refused.output;
    EXPECT_FALSE(path("overlap.csv").exists());
    // A history without clock time, or with a row that is not one, is refused with the reason.
    path("plain.csv").replaceWithText("time_s,1000,broadband\n1.0000,40.00,40.00\n");
    path("torn.csv").replaceWithText("time_s,time_utc,1000,broadband\n60.0000,2026-06-01T00:01:00.000Z,40\n");
    for (const auto& [file, reason] : {std::pair{"plain.csv", "--clock"}, std::pair{"torn.csv", "line 2"}})
    {
        const auto bad = rate({path(file).getFullPathName(), "--output", "x.csv"});
        EXPECT_EQ(bad.exitStatus, 1) << file;
        EXPECT_TRUE(bad.output.contains(reason)) << bad.output;
    }
}

TEST_F(Rate, ItsOutputsNeverReplaceAHistoryAndAKilledRunsTemporariesGo)
{
    // A history in the folder "out" named as its site's day picture would be ("out_2026-06-01.png"):
    // with --spectrograms out the picture would replace it (it did); now the run fails and the
    // history is as it was. A killed run's temporaries beside the table and among the pictures
    // are removed by the next run.
    writeHistory("out/out_2026-06-01.png", utc(2026, 6, 1, 0), 60, 60, [](long long) { return 40.0; });
    juce::MemoryBlock before, after;
    path("out/out_2026-06-01.png").loadFileAsData(before);
    const auto refused = rate({path("out/out_2026-06-01.png").getFullPathName(), "--output", "r.csv",
                               "--spectrograms", path("out").getFullPathName()});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_TRUE(refused.output.contains("refusing to overwrite it")) << refused.output;
    path("out/out_2026-06-01.png").loadFileAsData(after);
    EXPECT_EQ(after, before);

    writeHistory("site/day.csv", utc(2026, 6, 1, 0), 60, 60, [](long long) { return 40.0; });
    path("pictures").createDirectory();
    const auto staleTable = path(".r_temp1a2b.csv"),
               stalePicture = path("pictures/.site_2026-06-01_temp3c4d.png");
    for (const auto& stale : {staleTable, stalePicture})
    {
        ASSERT_TRUE(stale.replaceWithText("part"));
        ASSERT_TRUE(
            stale.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::minutes(5)));
    }
    ASSERT_EQ(
        rate({path("site/day.csv").getFullPathName(), "--output", "r.csv", "--spectrograms", "pictures"})
            .exitStatus,
        0);
    EXPECT_FALSE(staleTable.exists());
    EXPECT_FALSE(stalePicture.exists());
    EXPECT_TRUE(path("pictures/site_2026-06-01.png").existsAsFile());
}

TEST_F(Rate, DaySpectrogramsShowATonesBandFromItsHourAndLeaveGapsBlank)
{
    // A day (UTC) of 1-minute rows with every band at 10 dB and, from 12:00, the 1 kHz band at
    // 80 dB; no rows from 03:00 to 05:00. The picture of the day: the 1 kHz band's row dark before
    // the 12:00 column and bright after it; the gap's columns blank, with the gap mark at the top.
    writeHistory("site/day1.csv", utc(2026, 6, 1, 0), 180, 60, [](long long) { return 40.0; });
    writeHistory(
        "site/day2.csv", utc(2026, 6, 1, 5), 19 * 60, 60, [](long long) { return 40.0; },
        [](long long seconds, size_t band)
        { return octaves[band] == "1000" && seconds >= 7 * 3600 ? 80.0 : 10.0; });
    const auto result =
        rate({path("site/day1.csv").getFullPathName(), path("site/day2.csv").getFullPathName(), "--output",
              "r.csv", "--spectrograms", "pictures", "--size", "1200x300"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const auto picture = juce::ImageFileFormat::loadFrom(path("pictures/site_2026-06-01.png"));
    ASSERT_TRUE(picture.isValid());
    ASSERT_EQ(picture.getWidth(), 1200);

    std::vector<MeasurementBand> bands(octaves.size());
    const HistorySpectrogram geometry(bands, 86400.0, 60.0, 1200, 300);
    const auto plot = geometry.plotArea();
    const float bandHeight = static_cast<float>(plot.getHeight()) / static_cast<float>(octaves.size());
    const int y = static_cast<int>(static_cast<float>(plot.getBottom()) - 5.5f * bandHeight);
    const auto x = [&](double hours)
    {
        return geometry.columnAt(hours * 3600.0) + plot.getX();
    };
    for (const double hours : {6.0, 11.0, 11.95})
        EXPECT_LT(picture.getPixelAt(x(hours), y).getBrightness(), 0.5f) << hours;
    for (const double hours : {12.05, 13.0, 23.5})
        EXPECT_GT(picture.getPixelAt(x(hours), y).getBrightness(), 0.8f) << hours;
    const auto background = picture.getPixelAt(2, 2);
    for (const double hours : {3.2, 4.0, 4.9})
    {
        EXPECT_EQ(picture.getPixelAt(x(hours), y), background) << hours;
        EXPECT_NE(picture.getPixelAt(x(hours), plot.getY() + 1), background) << "the gap's mark at " << hours;
        EXPECT_EQ(picture.getPixelAt(x(hours - 2.5), plot.getY() + 1),
                  picture.getPixelAt(x(hours - 2.5), plot.getY() + 10))
            << "no mark where rows are";
    }
}
