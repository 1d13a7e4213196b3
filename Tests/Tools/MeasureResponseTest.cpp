// A microphone's response file: each band corrected by its value, broadband by a fitted filter.
#include "MeasureFixture.h"

TEST_F(Measure, AResponseFileCorrectsEachBandByItsValueAndBroadbandByAFittedFilter)
{
    // +3 dB from 1 kHz up (what the microphone adds): every band from 1 kHz up reads exactly 3 dB
    // less, the others exactly as before; white noise's broadband Z level drops by what the
    // response predicts for a flat spectrum up to 24 kHz (the last value held beyond 20 kHz).
    uint32_t seed = 3;
    std::vector<float> noise(48000 * 8);
    for (auto& sample : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = 0.2f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    writeWav("white.wav", {noise}, 48000);
    path("step.txt").replaceWithText("# frequency response: Hz, dB\n20, 0\n999\t0\n1000 3\n20000 3\n");
    ASSERT_EQ(measure({"white.wav", "--summary", "plain.json"}).exitStatus, 0);
    const auto result = measure({"white.wav", "--summary", "step.json", "--response", "step.txt"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const auto plain = juce::JSON::parse(path("plain.json")), step = juce::JSON::parse(path("step.json"));
    for (int band = 0; band < plain["bands"].size(); ++band)
    {
        const double midband = plain["bands"][band]["midband_hz"];
        EXPECT_NEAR(static_cast<double>(step["bands"][band]["leq_db"]) -
                        static_cast<double>(plain["bands"][band]["leq_db"]),
                    midband >= 1000.0 ? -3.0 : 0.0, 0.00015)
            << midband;
    }
    // The response's share: 1 kHz of 24 unchanged, the rest 3 dB down (999 to 1000 Hz aside).
    const double predicted = 10.0 * std::log10((1000.0 + 23000.0 * std::pow(10.0, -0.3)) / 24000.0);
    EXPECT_NEAR(static_cast<double>(step["broadband"]["leq_db"]) -
                    static_cast<double>(plain["broadband"]["leq_db"]),
                predicted, 0.1);
    EXPECT_EQ(step["response"]["file"].toString(), "step.txt");
    // Its note on what the response covers: with --quiet (which the runs here have) in the summary
    // and the log, not on the terminal (where it came whatever --quiet said); without, there too.
    EXPECT_FALSE(result.output.contains("note")) << result.output;
    EXPECT_TRUE(step["notes"][0].toString().contains("beyond, its first and last values are held"))
        << juce::JSON::toString(step["notes"]);
    ASSERT_EQ(measure({"white.wav", "--summary", "step.json", "--response", "step.txt", "--log", "r.jsonl"})
                  .exitStatus,
              0);
    EXPECT_TRUE(path("r.jsonl").loadFileAsString().contains(
        "\"notes\": [\"the response covers 20.0000 to 20000.0000 Hz"))
        << path("r.jsonl").loadFileAsString();
    const auto loud =
        run({"measure", "white.wav", "--summary", "step.json", "--response", "step.txt"}, false);
    EXPECT_TRUE(loud.output.contains(
        "note: the response covers 20.0000 to 20000.0000 Hz; beyond, its first and last values are held"))
        << loud.output;

    // A smooth response as calibration files give it (a quoted sensitivity line first): a tone's
    // broadband level moves by minus the response at its frequency within 0.2 dB, 20 Hz to 20 kHz.
    juce::String smooth = "\"Sens Factor =-1.378dB, SERNO: 7023270\"\nFreq(Hz)\tSPL(dB)\tPhase\n";
    const auto response = [](double f)
    {
        return -3.0 * std::exp(-std::pow(std::log(f / 10.0) / 1.2, 2.0)) +
               2.0 * std::exp(-std::pow(std::log(f / 10000.0) / 0.4, 2.0)) -
               4.0 * std::max(0.0, std::log2(f / 14000.0));
    };
    for (double f = 10.0; f < 24000.0; f *= 1.05)
        smooth << juce::String(f, 3) << "\t" << juce::String(response(f), 4) << "\t0\n";
    path("smooth.txt").replaceWithText(smooth);
    for (const double frequency : {25.0, 100.0, 1000.0, 9000.0, 19000.0})
    {
        SCOPED_TRACE(frequency);
        const auto name = "tone" + juce::String(frequency) + ".wav";
        writeWav(name, {testsignals::sine(frequency, 48000, 96000, 0.3f)}, 48000);
        ASSERT_EQ(measure({name, "--summary", "a.json"}).exitStatus, 0);
        ASSERT_EQ(measure({name, "--summary", "b.json", "--response", "smooth.txt"}).exitStatus, 0);
        const auto b = juce::JSON::parse(path("b.json"));
        // The file's points are 5 % apart: the test's own response and the file's interpolation
        // agree within 0.01 dB.
        EXPECT_NEAR(static_cast<double>(b["broadband"]["leq_db"]) -
                        static_cast<double>(juce::JSON::parse(path("a.json"))["broadband"]["leq_db"]),
                    -response(frequency), 0.2);
        EXPECT_NEAR(static_cast<double>(b["response"]["sensitivity_db"]), -1.378, 1e-9);
        EXPECT_LE(static_cast<double>(b["response"]["broadband_fit_error_db"]), 0.2);
    }

    // Files that are not responses are refused with the line that is wrong.
    struct Bad
    {
        const char *text, *line;
    };
    for (const auto& bad :
         {Bad{"# nothing\n", "no frequency"}, Bad{"100 1\n50 2\n", "line 2"},
          Bad{"100 1\n200 nan\n", "line 2"}, Bad{"100 1\n200 x\n", "line 2"}, Bad{"100,1\n-5,0\n", "line 2"}})
    {
        path("bad.txt").replaceWithText(bad.text);
        const auto refused = measure({"white.wav", "--summary", "c.json", "--response", "bad.txt"});
        EXPECT_EQ(refused.exitStatus, 1) << bad.text;
        EXPECT_TRUE(refused.output.contains(bad.line)) << refused.output;
    }
    // What is read is bounded: a line is read no further than 4097 bytes (a 100 MB line was read
    // whole first), a file of more than 64 MiB is refused unread, and anything but a regular file
    // (/dev/zero reached 4.8 GB before the kernel stopped it; a FIFO nobody writes waited for
    // ever) is refused.
    path("long.txt").replaceWithText("100 1\n" + juce::String::repeatedString("7", 5000) + "\n");
    ASSERT_EQ(::truncate(path("huge.txt").getFullPathName().toRawUTF8(), 0),
              path("huge.txt").create() ? 0 : -1);
    ASSERT_EQ(::truncate(path("huge.txt").getFullPathName().toRawUTF8(), 65 * 1024 * 1024), 0);
    ASSERT_EQ(::mkfifo(path("nobody.fifo").getFullPathName().toRawUTF8(), 0644), 0);
    for (const auto& [file, reason] :
         {std::pair{juce::String("long.txt"), "line 2 is beyond what a response file holds"},
          std::pair{juce::String("huge.txt"), "larger than a response file is"},
          std::pair{juce::String("/dev/zero"), "is not a regular file"},
          std::pair{juce::String("nobody.fifo"), "is not a regular file"}})
    {
        const auto refused = measure({"white.wav", "--summary", "c.json", "--response", file});
        EXPECT_EQ(refused.exitStatus, 1) << file;
        EXPECT_TRUE(refused.output.contains(reason)) << refused.output;
    }
}
