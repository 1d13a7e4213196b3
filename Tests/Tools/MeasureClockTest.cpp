// Clock time of a recording: from the command line, the file's metadata or its name.
#include "MeasureFixture.h"

TEST_F(Measure, ClockTimeFromTheCommandLineTheFilesMetadataOrItsNameInAnyZone)
{
    // History rows gain time_utc, the same instant as time_s after the start; the summary its
    // start and end. The start comes from --start-time (with Z, an offset, or in --time-zone) or
    // from the file name by a pattern in a zone (Berlin in summer is two hours ahead); a local
    // time the clocks skip is refused with the reason, and a clock time without a start is an
    // error for that input.
    for (const char* name : {"take.wav", "20260601_120000.wav", "20260329_023000.wav"})
        writeWav(name, {testsignals::sine(1000, 48000, 96000, 0.1f)}, 48000);
    struct Case
    {
        juce::StringArray arguments;
        const char *start, *firstRow, *end;
    };
    const Case cases[] = {
        {{"take.wav", "--start-time", "2026-06-01T12:00:00Z"},
         "2026-06-01T12:00:00.000Z",
         "2026-06-01T12:00:00.100Z",
         "2026-06-01T12:00:02.000Z"},
        {{"take.wav", "--start-time", "2026-01-01T00:00:00", "--time-zone", "+05:30"},
         "2025-12-31T18:30:00.000Z",
         "2025-12-31T18:30:00.100Z",
         "2025-12-31T18:30:02.000Z"},
        {{"take.wav", "--start-time", "2026-06-01T12:00:00.250+02:00"},
         "2026-06-01T10:00:00.250Z",
         "2026-06-01T10:00:00.350Z",
         "2026-06-01T10:00:02.250Z"},
        {{"20260601_120000.wav", "--time-from-name", "%Y%m%d_%H%M%S"},
         "2026-06-01T12:00:00.000Z",
         "2026-06-01T12:00:00.100Z",
         "2026-06-01T12:00:02.000Z"},
        {{"20260601_120000.wav", "--time-from-name", "%Y%m%d_%H%M%S", "--time-zone", "Europe/Berlin"},
         "2026-06-01T10:00:00.000Z",
         "2026-06-01T10:00:00.100Z",
         "2026-06-01T10:00:02.000Z"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" ").toStdString());
        auto arguments = c.arguments;
        arguments.addArray(juce::StringArray{"--summary", "clock.json", "--history", "clock.csv"});
        const auto result = measure(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const auto summary = juce::JSON::parse(path("clock.json"));
        EXPECT_EQ(summary["start_utc"].toString(), c.start);
        const auto history = readCsv(path("clock.csv"));
        ASSERT_GT(history.size(), 3u);
        EXPECT_EQ(history[0][1], "time_utc");
        // The first row ends 0.1 s after the start; the summary's end is 2 s after it.
        EXPECT_DOUBLE_EQ(history[1][0].getDoubleValue(), 0.1);
        EXPECT_EQ(history[1][1], c.firstRow);
        EXPECT_EQ(summary["end_utc"].toString(), c.end);
    }
    // A broadcast-wave file: its origin date with the time reference (12:00:00.5 in samples since
    // midnight), or with none its origination time; the command line still comes first.
    juce::WavAudioFormat wav;
    const auto bwav = [&](const juce::String& name, const char* time, juce::int64 reference)
    {
        juce::StringPairArray metadata;
        metadata.set(juce::WavAudioFormat::bwavOriginationDate, "2026-06-01");
        metadata.set(juce::WavAudioFormat::bwavOriginationTime, time);
        metadata.set(juce::WavAudioFormat::bwavTimeReference, juce::String(reference));
        writeAs(wav, name, {testsignals::sine(1000, 48000, 96000, 0.1f)}, 48000, 24, metadata);
    };
    bwav("referenced.wav", "06-30-00", 48000LL * 43200 + 24000);
    bwav("timed.wav", "06-30-00", 0);
    // GUANO metadata (a "guan" chunk after the sound): its Timestamp, with an offset (digits past
    // the millisecond dropped) or in --time-zone, with a space for the T as some recorders write.
    const auto guano = [&](const juce::String& name, const juce::String& text)
    {
        writeAs(wav, name, {testsignals::sine(1000, 48000, 96000, 0.1f)}, 48000, 16);
        juce::MemoryBlock bytes;
        path(name).loadFileAsData(bytes);
        juce::MemoryOutputStream out(bytes, true); // appends
        const auto utf8 = text.toStdString();
        out.write("guan", 4);
        out.writeInt(static_cast<int>(utf8.size()));
        out.write(utf8.data(), utf8.size());
        if (utf8.size() % 2 != 0)
            out.writeByte(0);
        out.flush();
        // The RIFF size: all after its first 8 bytes (little-endian, as this machine stores it).
        const auto riffSize = static_cast<juce::uint32>(bytes.getSize() - 8);
        std::memcpy(static_cast<char*>(bytes.getData()) + 4, &riffSize, 4);
        path(name).replaceWithData(bytes.getData(), bytes.getSize());
    };
    guano("offset.wav", "GUANO|Version: 1.0\nMake: Test\nTimestamp: 2026-06-01T12:00:00.123456+02:00\n");
    guano("local.wav", "GUANO|Version: 1.0\nTimestamp: 2026-06-01 12:00:00\nNote: x\n");
    guano("nonsense.wav", "GUANO|Version: 1.0\nTimestamp: yesterday\n");
    for (const auto& [arguments, start] : std::vector<std::pair<juce::StringArray, const char*>>{
             {{"referenced.wav", "--clock"}, "2026-06-01T12:00:00.500Z"},
             {{"referenced.wav", "--clock", "--time-zone", "Europe/Berlin"}, "2026-06-01T10:00:00.500Z"},
             {{"timed.wav", "--clock"}, "2026-06-01T06:30:00.000Z"},
             {{"timed.wav", "--start-time", "2026-01-01T00:00:00Z"}, "2026-01-01T00:00:00.000Z"},
             {{"offset.wav", "--clock"}, "2026-06-01T10:00:00.123Z"},
             {{"local.wav", "--clock", "--time-zone", "Europe/Berlin"}, "2026-06-01T10:00:00.000Z"}})
    {
        auto withSummary = arguments;
        withSummary.addArray(juce::StringArray{"--summary", "start.json"});
        const auto result = measure(withSummary);
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        EXPECT_EQ(juce::JSON::parse(path("start.json"))["start_utc"].toString(), start)
            << arguments.joinIntoString(" ");
    }

    // Without clock time: no time_utc, no start.
    ASSERT_EQ(measure({"take.wav", "--summary", "plain.json", "--history", "plain.csv"}).exitStatus, 0);
    EXPECT_FALSE(juce::File(path("plain.csv")).loadFileAsString().contains("time_utc"));
    EXPECT_FALSE(juce::File(path("plain.json")).loadFileAsString().contains("start_utc"));

    // Refused: an input's start that cannot be had (status 1, the reason named), options that
    // make no sense (usage errors).
    struct Refusal
    {
        juce::StringArray arguments;
        int status;
        const char* reason;
    };
    const Refusal refusals[] = {
        {{"nonsense.wav", "--clock"}, 1, "GUANO Timestamp 'yesterday'"},
        {{"20260329_023000.wav", "--time-from-name", "%Y%m%d_%H%M%S", "--time-zone", "Europe/Berlin"},
         1,
         "does not exist"},
        {{"take.wav", "--clock"}, 1, "no start time"},
        {{"take.wav", "--time-zone", "Mars/Olympus"}, 2, "Mars/Olympus"},
        {{"take.wav", "--start-time", "June"}, 2, "June"},
    };
    for (const auto& refusal : refusals)
    {
        auto arguments = refusal.arguments;
        arguments.addArray(juce::StringArray{"--summary", "s.json"});
        const auto result = measure(arguments);
        EXPECT_EQ(result.exitStatus, refusal.status) << arguments.joinIntoString(" ");
        EXPECT_TRUE(result.output.contains(refusal.reason)) << result.output;
    }
}

TEST_F(Measure, ClockTimeOfOffsetsInNamesTheRepeatedHourAndStartsOutOfRange)
{
    // Names with an offset (%z): the offset they give (both read 12:00:05Z before, 9 and 5 hours
    // wrong). In Europe/London the clocks go back from 02:00 to 01:00 on 2026-10-25: a recorder
    // naming its files in local time names two 01:30 files; after a 00:30 file in its folder the
    // first is the earlier 01:30 (00:30Z) and the second the later (01:30Z); one with no file
    // before it stays ambiguous and is refused (before, both were). Starts beyond the years
    // 1000 to 9999 (a damaged broadcast-wave time reference, a leap second, a year of five
    // digits or with a sign) are refused with the reason, and empty clock options are usage
    // errors.
    const auto tone = testsignals::sine(1000, 48000, 9600, 0.1f);
    for (const char* name :
         {"20260601_120005+0900.wav", "20260601_120005-0500.wav", "rec/20261025_003000.wav",
          "rec/20261025_013000.wav", "rec/20261025_013000_b.wav", "alone/20261025_013000.wav"})
    {
        path(name).getParentDirectory().createDirectory();
        writeWav(name, {tone}, 48000);
    }
    const auto startOf = [&](const juce::String& summary)
    {
        return juce::JSON::parse(path(summary))["start_utc"].toString();
    };
    ASSERT_EQ(measure({"20260601_120005+0900.wav", "20260601_120005-0500.wav", "--time-from-name",
                       "%Y%m%d_%H%M%S%z", "--summary", "{name}.json"})
                  .exitStatus,
              0);
    EXPECT_EQ(startOf("20260601_120005+0900.json"), "2026-06-01T03:00:05.000Z");
    EXPECT_EQ(startOf("20260601_120005-0500.json"), "2026-06-01T17:00:05.000Z");

    const auto autumn = measure({"rec/20261025_003000.wav", "rec/20261025_013000.wav",
                                 "rec/20261025_013000_b.wav", "--time-from-name", "%Y%m%d_%H%M%S",
                                 "--time-zone", "Europe/London", "--summary", "{name}.json", "--jobs", "3"});
    ASSERT_EQ(autumn.exitStatus, 0) << autumn.output;
    EXPECT_EQ(startOf("20261025_003000.json"), "2026-10-24T23:30:00.000Z");
    EXPECT_EQ(startOf("20261025_013000.json"), "2026-10-25T00:30:00.000Z");
    EXPECT_EQ(startOf("20261025_013000_b.json"), "2026-10-25T01:30:00.000Z");
    const auto alone = measure({"alone/20261025_013000.wav", "--time-from-name", "%Y%m%d_%H%M%S",
                                "--time-zone", "Europe/London", "--summary", "alone.json"});
    EXPECT_EQ(alone.exitStatus, 1);
    EXPECT_TRUE(alone.output.contains("2026-10-25 01:30:00 in Europe/London happens twice")) << alone.output;

    juce::WavAudioFormat wav;
    const auto bwav = [&](const juce::String& name, const char* date, juce::String reference)
    {
        juce::StringPairArray metadata;
        metadata.set(juce::WavAudioFormat::bwavOriginationDate, date);
        metadata.set(juce::WavAudioFormat::bwavOriginationTime, "06-30-00");
        metadata.set(juce::WavAudioFormat::bwavTimeReference, reference);
        writeAs(wav, name, {tone}, 48000, 24, metadata);
    };
    bwav("huge.wav", "2026-06-01", "9223372036854775807");
    bwav("wide.wav", "2026-06-01", "9007199254740993");
    bwav("late.wav", "9999-12-31", juce::String(48000LL * 86400 * 2));
    for (const auto& [file, reason] : {std::pair{"huge.wav", "lies more than 300 years after its date"},
                                       std::pair{"wide.wav", "lies more than 300 years after its date"},
                                       std::pair{"late.wav", "lies in the year 10000, outside 1000 to 9999"}})
    {
        const auto refused = measure({file, "--clock", "--summary", "s.json", "--history", "h.csv"});
        EXPECT_EQ(refused.exitStatus, 1) << file;
        EXPECT_TRUE(refused.output.contains(reason)) << refused.output;
    }
    for (const char* start : {"2026-06-01T23:59:60Z", "10000-01-01T00:00:00Z", "-2026-06-01T00:00:00Z", ""})
    {
        const auto refused =
            measure({"rec/20261025_003000.wav", "--start-time", start, "--summary", "s.json"});
        EXPECT_EQ(refused.exitStatus, 2) << start << ": " << refused.output;
    }
    EXPECT_EQ(measure({"rec/20261025_003000.wav", "--time-from-name", "", "--summary", "s.json"}).exitStatus,
              2);
}
