// Campaigns: shards, resuming, lists and names, skipping what is done, the outputs' safety, merging
// summaries and the gaps between a site's recordings.
#include "MeasureFixture.h"

TEST_F(Measure, ACampaignSplitIntoShardsIsMeasuredOnceAndResumesWhereItStopped)
{
    // Five inputs, two from a list; three runs of a three-part campaign share a log. Each input is
    // measured by exactly one run; run again with --skip-existing after one output was lost, only
    // that input is measured; a broken input is logged as failed with its reason.
    for (const char* name : {"a", "b", "c", "d"})
        writeWav(juce::String(name) + ".wav", {testsignals::sine(1000, 44100, 4410)}, 44100);
    path("e.wav").replaceWithText("RIFF not really");
    path("list.txt").replaceWithText("d.wav\ne.wav\n\nb.wav\n");
    const auto campaign = [&](const juce::String& shard, bool skip)
    {
        juce::StringArray arguments{"a.wav",     "b.wav",      "c.wav",   "--inputs-from", "list.txt",
                                    "--summary", "{name}.csv", "--shard", shard,           "--log",
                                    "log.jsonl", "--jobs",     "2"};
        if (skip)
            arguments.add("--skip-existing");
        return measure(arguments);
    };
    const auto entries = [&]
    {
        std::map<juce::String, std::vector<juce::var>> byPath;
        juce::StringArray lines;
        lines.addLines(path("log.jsonl").loadFileAsString());
        lines.removeEmptyStrings();
        for (const auto& line : lines)
        {
            const auto entry = juce::JSON::parse(line);
            EXPECT_TRUE(entry.isObject()) << line;
            byPath[entry["path"].toString()].push_back(entry);
        }
        return byPath;
    };

    for (const char* shard : {"1/3", "2/3", "3/3"})
    {
        const auto result = campaign(shard, false);
        EXPECT_EQ(result.exitStatus, std::string(shard) == "2/3" ? 1 : 0) << shard << ": " << result.output;
    }
    auto log = entries();
    ASSERT_EQ(log.size(), 5u);
    for (const char* name : {"a", "b", "c", "d"})
    {
        const auto& entry = log[juce::String(name) + ".wav"];
        ASSERT_EQ(entry.size(), 1u) << name;
        EXPECT_EQ(entry[0]["status"].toString(), "measured") << name;
        EXPECT_EQ(entry[0]["outputs"][0].toString(), juce::String(name) + ".csv");
        EXPECT_TRUE(entry[0]["error"].isVoid()) << name;
        EXPECT_GE(static_cast<double>(entry[0]["seconds"]), 0.0);
        EXPECT_TRUE(path(juce::String(name) + ".csv").existsAsFile()) << name;
    }
    EXPECT_EQ(log["e.wav"][0]["status"].toString(), "failed");
    EXPECT_EQ(log["e.wav"][0]["outputs"].size(), 0) << "nothing was written for it";
    EXPECT_TRUE(log["e.wav"][0]["error"].toString().contains("e.wav")) << log["e.wav"][0]["error"].toString();

    // Resumed: the lost output is made again, the others are skipped.
    ASSERT_TRUE(path("c.csv").deleteFile());
    const auto before = path("a.csv").getLastModificationTime();
    for (const char* shard : {"1/3", "2/3", "3/3"})
        campaign(shard, true);
    log = entries();
    for (const char* name : {"a", "b", "d"})
        EXPECT_EQ(log[juce::String(name) + ".wav"].back()["status"].toString(), "skipped") << name;
    EXPECT_EQ(log["c.wav"].back()["status"].toString(), "measured");
    EXPECT_TRUE(path("c.csv").existsAsFile());
    EXPECT_EQ(path("a.csv").getLastModificationTime(), before);

    // Resumed with another log and another split of the list (a job array resubmitted, a campaign
    // moved to other machines): only what is not done (before, everything was measured again).
    struct stat aBefore
    {
    }, aAfter{};
    ::stat(path("a.csv").getFullPathName().toRawUTF8(), &aBefore);
    ASSERT_TRUE(path("b.csv").deleteFile());
    for (const char* shard : {"1/2", "2/2"})
    {
        auto arguments = juce::StringArray{"a.wav",    "b.wav",     "c.wav",       "--inputs-from",
                                           "list.txt", "--summary", "{name}.csv",  "--shard",
                                           shard,      "--log",     "other.jsonl", "--skip-existing"};
        measure(arguments);
    }
    const auto otherLog = path("other.jsonl").loadFileAsString();
    EXPECT_EQ(otherLog.retainCharacters("\n").length(), 5);
    EXPECT_TRUE(otherLog.contains("{\"path\": \"b.wav\", \"status\": \"measured\"")) << otherLog;
    for (const char* name : {"a", "c", "d"})
        EXPECT_TRUE(
            otherLog.contains("{\"path\": \"" + juce::String(name) + ".wav\", \"status\": \"skipped\""))
            << name << ": " << otherLog;
    ::stat(path("a.csv").getFullPathName().toRawUTF8(), &aAfter);
    EXPECT_EQ(aAfter.st_ino, aBefore.st_ino) << "a.csv was not written again";

    // Bad campaign arguments are usage errors, before anything is measured.
    for (const auto& arguments :
         {juce::StringArray{"a.wav", "--summary", "{name}.csv", "--shard", "4/3"},
          juce::StringArray{"a.wav", "--summary", "{name}.csv", "--shard", "slurm"},
          juce::StringArray{"a.wav", "--summary", "{name}.csv", "--inputs-from", "missing.txt"},
          juce::StringArray{"a.wav", "--summary", "{name}.csv", "--log", "a.csv"}})
    {
        const auto result = measure(arguments);
        EXPECT_EQ(result.exitStatus, 2) << arguments.joinIntoString(" ") << ": " << result.output;
    }
}

TEST_F(Measure, MergeTablesSummariesMadeAlikeAndRefusesOthers)
{
    writeWav("low.wav", {testsignals::sine(250, 44100, 22050, 0.1f)}, 44100);
    writeWav("high.wav", {testsignals::sine(4000, 44100, 22050, 0.5f)}, 44100);
    writeWav("fast.wav", {testsignals::sine(4000, 96000, 48000, 0.5f)}, 96000);
    ASSERT_EQ(measure({"low.wav", "high.wav", "--summary", "{name}.json", "--jobs", "1"}).exitStatus, 0);
    ASSERT_EQ(measure({"high.wav", "--summary", "high-a.json", "--weighting", "A"}).exitStatus, 0);
    ASSERT_EQ(measure({"high.wav", "--summary", "high-cal.json", "--calibrate", "94"}).exitStatus, 0);
    ASSERT_EQ(measure({"high.wav", "--summary", "high.csv"}).exitStatus, 0);
    ASSERT_EQ(measure({"fast.wav", "--summary", "fast.json"}).exitStatus, 0);
    ASSERT_EQ(measure({"high.wav", "--summary", "high-1s.json", "--interval", "1"}).exitStatus, 0);
    // Damaged summaries: nested far deeper than a summary (the parser recurses a level at a time),
    // and a level that parses as infinity.
    path("deep-array.json")
        .replaceWithText(juce::String::repeatedString("[", 70000) + juce::String::repeatedString("]", 70000));
    path("open.json").replaceWithText(juce::String::repeatedString("[", 1000000));
    path("deep-object.json")
        .replaceWithText(juce::String::repeatedString("{\"a\":", 500000) + "1" +
                         juce::String::repeatedString("}", 500000));
    path("infinite.json")
        .replaceWithText(path("high.json")
                             .loadFileAsString()
                             .replaceFirstOccurrenceOf("\"leq_db\": ", "\"leq_db\": 1e999, \"x\": "));
    const auto merge = [&](juce::StringArray arguments)
    {
        arguments.insert(0, "merge");
        return run(arguments);
    };

    // One row per file and band, the broadband row after each file's bands; the numbers as the
    // summaries give them.
    auto result = merge({"low.json", "high.json", "--output", "all.csv"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const auto rows = readCsv(path("all.csv"));
    ASSERT_EQ(rows.size(), 1u + 2u * 30u);
    EXPECT_EQ(rows[0].joinIntoString(","), "file,band,label,midband_hz,leq_db,lmax_db,lmin_db");
    const auto summary = juce::JSON::parse(path("high.json"));
    for (int band = 0; band < 29; ++band)
    {
        const auto& row = rows[static_cast<size_t>(31 + band)];
        EXPECT_EQ(row[0], "high.wav");
        EXPECT_EQ(row[2], summary["bands"][band]["label"].toString());
        EXPECT_NEAR(row[4].getDoubleValue(), static_cast<double>(summary["bands"][band]["leq_db"]), 1e-4);
    }
    EXPECT_EQ(rows[60][2], "broadband");
    EXPECT_NEAR(rows[60][4].getDoubleValue(), static_cast<double>(summary["broadband"]["leq_db"]), 1e-4);

    // Wide: a row per file, Leq, Lmax and Lmin of every band side by side.
    result = merge({"low.json", "high.json", "--output", "wide.csv", "--wide"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const auto wide = readCsv(path("wide.csv"));
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[0].size(), 1 + 30 * 3);
    EXPECT_EQ(wide[0][1], "25_leq_db");
    EXPECT_EQ(wide[2][0], "high.wav");
    EXPECT_EQ(wide[2].size(), wide[0].size());

    // Summaries made otherwise are refused, and nothing is written.
    struct Case
    {
        const char* other;
        const char* reason;
    };
    for (const auto& c :
         {Case{"high-a.json", "other frequency weighting"}, Case{"high-cal.json", "other calibration"},
          Case{"fast.json", "other bands"}, Case{"high.csv", "CSV summary"},
          Case{"missing.json", "no such file"}, Case{"low.wav", "not a JSON summary"},
          Case{"high-1s.json", "other history interval"}, Case{"deep-array.json", "damaged"},
          Case{"open.json", "damaged"}, Case{"deep-object.json", "damaged"},
          Case{"infinite.json", "not a JSON summary"}, Case{"./low.json", "named twice"}})
    {
        result = merge({"low.json", c.other, "--output", "refused.csv"});
        EXPECT_EQ(result.exitStatus, 1) << c.other;
        EXPECT_TRUE(result.output.contains(c.reason)) << result.output;
        EXPECT_FALSE(path("refused.csv").exists()) << c.other;
    }
    EXPECT_EQ(merge({"low.json", "--output", "table.txt"}).exitStatus, 2);
    EXPECT_EQ(merge({"low.json"}).exitStatus, 2);
}

TEST_F(Measure, CampaignListsAndNamesNeverMeasureOneFileUnderAnothersName)
{
    ASSERT_TRUE(path("nul").createDirectory() && path("day1").createDirectory() &&
                path("day2").createDirectory());
    writeWav("nul/loud.wav", {testsignals::sine(1000, 16000, 16000, 0.5f)}, 16000);
    writeWav("nul/quiet.wav", {testsignals::sine(1000, 16000, 16000, 0.005f)}, 16000);
    writeWav("day1/rec001.wav", {testsignals::sine(1000, 16000, 16000, 0.5f)}, 16000);
    writeWav("day2/rec001.wav", {testsignals::sine(1000, 16000, 16000, 0.05f)}, 16000);
    path("l0").replaceWithData("nul/loud.wav\0nul/quiet.wav\0", 28);

    // A NUL-separated list read as lines is refused; read as such, each file under its own name.
    auto result = measure({"--inputs-from", "l0", "--summary", "nul/{name}.json"});
    EXPECT_EQ(result.exitStatus, 2) << result.output;
    EXPECT_TRUE(result.output.contains("--inputs-from0")) << result.output;
    EXPECT_FALSE(path("nul/quiet.json").exists());
    result = measure({"--inputs-from0", "l0", "--summary", "nul/{name}.json"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const auto leq = [&](const char* name)
    {
        return static_cast<double>(juce::JSON::parse(path(name))["broadband"]["leq_db"]);
    };
    EXPECT_NEAR(leq("nul/loud.json") - leq("nul/quiet.json"), 40.0, 0.01);
    // /dev/zero as a NUL-ended list: nothing but empty entries, bounded (it never ended).
    result = measure({"--inputs-from0", "/dev/zero", "--summary", "z/{name}.json"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_TRUE(result.output.contains("more than 10000000 entries")) << result.output;

    // An unset shard variable is no shard at all.
    EXPECT_EQ(measure({"nul/loud.wav", "--shard", "", "--summary", "s.json"}).exitStatus, 2);

    // Two days' rec001: refused by {name} (the error names the way out), told apart by {path}.
    result = measure({"day1/rec001.wav", "day2/rec001.wav", "--summary", "out/{name}.json"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_TRUE(result.output.contains("{dir}") && result.output.contains("{path}")) << result.output;
    result = measure({"day1/rec001.wav", "day2/rec001.wav", "--root", ".", "--summary", "out/{path}.json"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NEAR(leq("out/day1/rec001.json") - leq("out/day2/rec001.json"), 20.0, 0.01);

    // With a log, an input whose name is too long fails alone.
    const juce::String longName = juce::String::repeatedString("x", 300) + ".wav";
    result = measure({"nul/loud.wav", longName, "--summary", "{name}.json", "--log", "log.jsonl"});
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_TRUE(path("loud.json").existsAsFile()) << result.output;
}

TEST_F(Measure, SkipExistingTakesAnInputAsDoneOnlyWhenEveryOutputIsWhole)
{
    // Three outputs per input. A killed run can leave a summary cut short, a summary from a run
    // that did not finish beside an older picture, or a stray file under an output's name: each
    // input is measured again. With a log, only what the log records as done is skipped.
    for (const char* name : {"a", "b", "c", "d"})
        writeWav(juce::String(name) + ".wav", {testsignals::sine(1000, 16000, 16000)}, 16000);
    const juce::StringArray outputs{"--summary",    "{name}.json", "--history",
                                    "{name}-h.csv", "--png",       "{name}.png"};
    auto arguments = juce::StringArray{"a.wav", "b.wav", "c.wav", "d.wav", "--skip-existing"};
    arguments.addArray(outputs);
    ASSERT_EQ(measure(arguments).exitStatus, 0);
    const auto modified = [&](const char* name)
    {
        return path(name).getLastModificationTime();
    };
    const auto untouched = modified("a.json");

    path("b.json").replaceWithText(path("b.json").loadFileAsString().substring(0, 100)); // cut short
    path("c-h.csv").replaceWithText(path("c-h.csv").loadFileAsString().dropLastCharacters(7));
    path("d.png").replaceWithText("not a picture");
    juce::Thread::sleep(20);
    ASSERT_EQ(measure(arguments).exitStatus, 0);
    EXPECT_EQ(modified("a.json"), untouched) << "whole: skipped";
    EXPECT_TRUE(juce::JSON::parse(path("b.json")).isObject()) << "a summary cut short is measured again";
    EXPECT_TRUE(path("c-h.csv").loadFileAsString().endsWithChar('\n')) << "a history cut short too";
    EXPECT_TRUE(juce::ImageFileFormat::loadFrom(path("d.png")).isValid()) << "a stray file too";

    // The outputs record the run that wrote them: with a log this run has never seen, resumed as
    // another split of the list would be, the inputs are done (before, a log without their record
    // measured all again).
    auto logged = arguments;
    logged.addArray({"--log", "log.jsonl"});
    ASSERT_EQ(measure(logged).exitStatus, 0);
    const auto log = path("log.jsonl").loadFileAsString();
    EXPECT_EQ(log.retainCharacters("\n").length(), 4);
    EXPECT_FALSE(log.contains("\"measured\"")) << "marked by the run that wrote them: all skipped";
    EXPECT_EQ(modified("a.json"), untouched);

    // A summary written by a run of its own (one that stopped before the rest) beside the older
    // history and picture: measured again. Outputs without marks at all (a version before marks)
    // count as whole ones did.
    // (A file replaced is a new file: its inode tells, where the modification time's seconds
    // may not.)
    const auto inode = [&](const char* name)
    {
        struct stat status
        {
        };
        ::stat(path(name).getFullPathName().toRawUTF8(), &status);
        return status.st_ino;
    };
    ASSERT_EQ(measure({"b.wav", "--summary", "{name}.json"}).exitStatus, 0);
    const auto beforeB = inode("b.png");
    for (const char* output : {"c.json", "c-h.csv", "c.png"})
        ::removexattr(path(output).getFullPathName().toRawUTF8(), "user.tolvane.run");
    const auto beforeC = inode("c.png");
    ASSERT_EQ(measure(arguments).exitStatus, 0);
    EXPECT_NE(inode("b.png"), beforeB) << "written apart: measured again";
    EXPECT_EQ(inode("c.png"), beforeC) << "unmarked and whole: done";

    // A killed run's temporary (nobody holds its lock, minutes old) is removed by the next run;
    // one a live run holds, and a fresh one, are left.
    const auto stale = path(".a_temp1234abcd.json"), fresh = path(".b_temp99.json"),
               held = path(".c_temp77.json");
    ASSERT_TRUE(stale.replaceWithText("{\"part") && fresh.replaceWithText("{\"part") &&
                held.replaceWithText("{\"part"));
    for (const auto& old : {stale, held})
        ASSERT_TRUE(
            old.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::minutes(5)));
    const int lock = ::open(held.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    ASSERT_EQ(measure(arguments).exitStatus, 0);
    ::close(lock);
    EXPECT_FALSE(stale.exists());
    EXPECT_TRUE(fresh.exists());
    EXPECT_TRUE(held.exists());
}

TEST_F(Measure, OutputsTheProgramNamesNeverReplaceAnInputAFifoOrADevice)
{
    // A burst whose event clip is named "burst_t1.890s.wav" beside the input, and an input of that
    // name: with --event-clips into their folder the clip would replace the second input (it did,
    // exit 0, also through a bind mount); now the first input fails with the reason and both
    // inputs are as they were, also when the clip's name is a hard link to an input. A FIFO
    // under a clip's name is refused rather than waited on. A killed run's clip temporary is
    // removed by the next run.
    std::vector<float> burst(48000 * 4, 0.0f);
    for (size_t n = 96000; n < 144000; ++n)
        burst[n] =
            0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n) / 48000.0));
    path("in").createDirectory();
    writeWav("in/burst.wav", {burst}, 48000);
    ASSERT_EQ(
        measure({"in/burst.wav", "--events", "e.csv", "--event-threshold", "-30", "--event-clips", "clips"})
            .exitStatus,
        0);
    const auto clips = path("clips").findChildFiles(juce::File::findFiles, false, "*.wav");
    ASSERT_EQ(clips.size(), 1);
    const auto clipName = clips[0].getFileName();
    writeWav("in/" + clipName, {testsignals::sine(440, 48000, 48000, 0.1f)}, 48000);
    juce::MemoryBlock before, beforeBurst;
    path("in/" + clipName).loadFileAsData(before);
    path("in/burst.wav").loadFileAsData(beforeBurst);
    const auto over = measure({"in/burst.wav", "in/" + clipName, "--events", "{name}.csv",
                               "--event-threshold", "-30", "--event-clips", "in"});
    EXPECT_EQ(over.exitStatus, 1);
    EXPECT_TRUE(
        over.output.contains(clipName + ": is the input in/" + clipName + ": refusing to overwrite it"))
        << over.output;
    juce::MemoryBlock after;
    path("in/" + clipName).loadFileAsData(after);
    EXPECT_EQ(after, before);

    // The clip's name a hard link to the input elsewhere.
    path("linked").createDirectory();
    ASSERT_EQ(::link(path("in/burst.wav").getFullPathName().toRawUTF8(),
                     path("linked/" + clipName).getFullPathName().toRawUTF8()),
              0);
    EXPECT_EQ(
        measure({"in/burst.wav", "--events", "e.csv", "--event-threshold", "-30", "--event-clips", "linked"})
            .exitStatus,
        1);
    juce::MemoryBlock afterBurst; // (loadFileAsData appends to what the block holds)
    path("in/burst.wav").loadFileAsData(afterBurst);
    EXPECT_EQ(afterBurst, beforeBurst);

    // A FIFO under the clip's name, and a killed run's temporary beside it.
    path("fifo").createDirectory();
    ASSERT_EQ(::mkfifo(path("fifo/" + clipName).getFullPathName().toRawUTF8(), 0644), 0);
    const auto stale = path("fifo/." + clips[0].getFileNameWithoutExtension() + "_temp5eed.wav");
    ASSERT_TRUE(stale.replaceWithText("RIFF"));
    ASSERT_TRUE(stale.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::minutes(5)));
    const auto fifo =
        measure({"in/burst.wav", "--events", "e.csv", "--event-threshold", "-30", "--event-clips", "fifo"});
    EXPECT_EQ(fifo.exitStatus, 1);
    EXPECT_TRUE(fifo.output.contains("is a FIFO or a device, not a file")) << fifo.output;
    EXPECT_FALSE(stale.exists());
}

TEST_F(Measure, MergeFindsTheGapsAndOverlapsBetweenASitesRecordings)
{
    // Two-second recordings named by their start: at site1 one starting 1 s after the one before
    // ended (a gap) and one starting 1 s before the one before ended (an overlap); site2 has one.
    for (const char* name : {"site1/20260601_120000.wav", "site1/20260601_120003.wav",
                             "site1/20260601_120004.wav", "site2/20260601_120000.wav"})
    {
        ASSERT_TRUE(path(name).getParentDirectory().createDirectory());
        writeWav(name, {testsignals::sine(1000, 48000, 96000, 0.1f)}, 48000);
    }
    ASSERT_EQ(measure({"site1/20260601_120000.wav", "site1/20260601_120003.wav", "site1/20260601_120004.wav",
                       "site2/20260601_120000.wav", "--time-from-name", "%Y%m%d_%H%M%S", "--summary",
                       "out/{dir}-{name}.json"})
                  .exitStatus,
              0);
    const juce::StringArray summaries{"out/site2-20260601_120000.json", "out/site1-20260601_120004.json",
                                      "out/site1-20260601_120000.json", "out/site1-20260601_120003.json"};
    for (const auto* siteFrom : {"", "(site[0-9])/"})
    {
        auto arguments = summaries;
        arguments.addArray({"--output", "all.csv", "--gaps", "gaps.csv"});
        if (juce::String(siteFrom).isNotEmpty())
            arguments.addArray({"--site-from", siteFrom});
        juce::StringArray all{"merge"};
        all.addArray(arguments);
        const auto result = run(all);
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const auto rows = readCsv(path("gaps.csv"));
        ASSERT_EQ(rows.size(), 3u) << path("gaps.csv").loadFileAsString();
        EXPECT_EQ(rows[0].joinIntoString(","), "site,before,after,before_end_utc,after_start_utc,gap_s");
        EXPECT_EQ(rows[1].joinIntoString(","), "site1,site1/20260601_120000.wav,site1/20260601_120003.wav,"
                                               "2026-06-01T12:00:02.000Z,2026-06-01T12:00:03.000Z,1.0000");
        EXPECT_EQ(rows[2].joinIntoString(","), "site1,site1/20260601_120003.wav,site1/20260601_120004.wav,"
                                               "2026-06-01T12:00:05.000Z,2026-06-01T12:00:04.000Z,-1.0000");
        EXPECT_TRUE(result.output.contains("site1: 3 recordings, 1 gap (longest 1.0000 s), 1 overlap"))
            << result.output;
        EXPECT_TRUE(result.output.contains("site2: 1 recordings, 0 gaps, 0 overlaps")) << result.output;
    }
    // Summaries without clock time have no gaps to find: refused, and nothing is written.
    ASSERT_EQ(measure({"site2/20260601_120000.wav", "--summary", "plain.json"}).exitStatus, 0);
    const auto refused = run({"merge", "plain.json", "--output", "p.csv", "--gaps", "pg.csv"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_TRUE(refused.output.contains("--clock")) << refused.output;
    EXPECT_FALSE(path("p.csv").exists());
    EXPECT_EQ(
        run({"merge", "plain.json", "--output", "p.csv", "--gaps", "g.csv", "--site-from", "("}).exitStatus,
        2);

    // A pattern that backtracks without end in other matchers ("(a+)+$" on a long name of a's
    // and a b: it ran past a minute) is matched in linear time: the name's folder is the site.
    const juce::String longName = "site1/" + juce::String::repeatedString("a", 200) + "b.json";
    ASSERT_TRUE(path("out/site1-20260601_120000.json").copyFileTo(path(longName)));
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto backtracking =
        run({"merge", longName, "--output", "b.csv", "--gaps", "bg.csv", "--site-from", "(a+)+$"});
    EXPECT_EQ(backtracking.exitStatus, 0) << backtracking.output;
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 30000.0)
        << "a bound far above the run's time";
    // One summary through a hard link is the same summary: refused as named twice. A summary
    // whose end lies before its start is damaged: refused.
    ASSERT_EQ(::link(path("out/site2-20260601_120000.json").getFullPathName().toRawUTF8(),
                     path("linked.json").getFullPathName().toRawUTF8()),
              0);
    const auto twice = run({"merge", "out/site2-20260601_120000.json", "linked.json", "--output", "t.csv"});
    EXPECT_EQ(twice.exitStatus, 1);
    EXPECT_TRUE(twice.output.contains("named twice")) << twice.output;
    auto backwards = path("out/site2-20260601_120000.json").loadFileAsString();
    backwards = backwards.replace("\"end_utc\": \"2026-06-01T12:00:02.000Z\"",
                                  "\"end_utc\": \"2026-06-01T11:00:00.000Z\"");
    path("backwards.json").replaceWithText(backwards);
    const auto reversed = run({"merge", "backwards.json", "--output", "r.csv", "--gaps", "rg.csv"});
    EXPECT_EQ(reversed.exitStatus, 1);
    EXPECT_TRUE(reversed.output.contains("before it starts")) << reversed.output;
    EXPECT_FALSE(path("r.csv").exists());
}
