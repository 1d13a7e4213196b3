// Screening: each defect of a recording flagged with its figure.
#include "MeasureFixture.h"

TEST_F(Measure, ScreeningFlagsEachDefectWithItsFigureAndACleanFileWithNothing)
{
    // A file made to show each defect (2 s, 48 kHz), and a clean one: the JSON summary's "quality"
    // names exactly the flags expected, with their figures, and the log line names them too;
    // without --screen neither has a "quality".
    const size_t length = 96000;
    const auto noise = [&](float amplitude, uint32_t seed)
    {
        std::vector<float> samples(length);
        for (auto& sample : samples)
        {
            seed = seed * 1664525u + 1013904223u;
            sample = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
        return samples;
    };
    auto clipped = testsignals::sine(1000, 48000, length, 1.5f);
    for (auto& sample : clipped)
        sample = std::clamp(sample, -1.0f, 1.0f);
    auto offset = noise(0.1f, 3);
    for (auto& sample : offset)
        sample += 0.05f; // -26 dBFS
    // Peak-normalised material touches the rail with its highest samples: one or two in a row is
    // no clipping, three are.
    const auto atRail = [&](int count)
    {
        auto samples = noise(0.5f, 8);
        for (int k = 0; k < count; ++k)
            samples[40000 + static_cast<size_t>(k)] = 0.9995f;
        return samples;
    };
    auto dropout = noise(0.1f, 4);
    std::fill(dropout.begin() + 48000, dropout.begin() + 48000 + 960, 0.0f); // 20 ms
    struct Case
    {
        const char* name;
        std::vector<std::vector<float>> channels;
        std::vector<std::string> flags;
    };
    const Case cases[] = {
        {"clean", {noise(0.1f, 1), noise(0.1f, 2)}, {}},
        {"clipped", {clipped}, {"clipping"}},
        {"offset", {offset}, {"dc_offset"}},
        {"silent", {std::vector<float>(length, 0.0f), noise(0.1f, 5)}, {"silent_channel", "dead_channel"}},
        {"dead", {noise(0.1f, 6), noise(0.003f, 7)}, {"dead_channel"}},
        {"dropout", {dropout}, {"dropouts"}},
        {"one at the rail", {atRail(1)}, {}},
        {"two at the rail", {atRail(2)}, {}},
        {"three at the rail", {atRail(3)}, {"clipping"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeWav(juce::String(c.name) + ".wav", c.channels, 48000);
        const auto result = measure({juce::String(c.name) + ".wav", "--screen", "--summary",
                                     juce::String(c.name) + ".json", "--log", "screen.jsonl"});
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const auto summary = juce::JSON::parse(path(juce::String(c.name) + ".json"));
        const auto* quality = summary["quality"].getArray();
        ASSERT_NE(quality, nullptr);
        std::vector<std::string> names;
        for (const auto& flag : *quality)
            names.push_back(flag["flag"].toString().toStdString());
        EXPECT_EQ(names, c.flags);
    }
    const auto figure = [&](const char* name, const char* key)
    {
        return static_cast<double>(juce::JSON::parse(path(juce::String(name) + ".json"))["quality"][0][key]);
    };
    EXPECT_GT(figure("clipped", "samples"), 20000.0);
    EXPECT_GT(figure("clipped", "longest_run"), 5.0);
    EXPECT_NEAR(figure("offset", "dbfs"), 20.0 * std::log10(0.05), 0.1);
    EXPECT_EQ(figure("silent", "channel"), 1.0);
    EXPECT_NEAR(figure("dead", "below_db"), 20.0 * std::log10(0.1 / 0.003), 0.3);
    EXPECT_EQ(figure("three at the rail", "samples"), 3.0);
    EXPECT_EQ(figure("three at the rail", "runs"), 1.0);
    EXPECT_EQ(figure("dropout", "count"), 1.0);
    EXPECT_NEAR(figure("dropout", "longest_s"), 0.02, 1e-4);

    // A 16-bit file normalised to its largest value (32767) at one sample: no clipping either.
    juce::WavAudioFormat wav;
    writeAs(wav, "normalised16.wav", {atRail(1)}, 48000, 16);
    ASSERT_EQ(measure({"normalised16.wav", "--screen", "--summary", "normalised16.json"}).exitStatus, 0);
    EXPECT_EQ(juce::JSON::parse(path("normalised16.json"))["quality"].size(), 0);

    const auto log = juce::StringArray::fromLines(juce::File(path("screen.jsonl")).loadFileAsString());
    EXPECT_TRUE(log[0].contains("\"quality\": []")) << log[0];
    EXPECT_TRUE(log[1].contains("\"quality\": [\"clipping\"]")) << log[1];

    const auto plain = measure({"clean.wav", "--summary", "plain.json"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.output;
    EXPECT_FALSE(juce::File(path("plain.json")).loadFileAsString().contains("quality"));

    // merge's table ends in the flags, ";" between them, empty for a clean file; none unscreened.
    const auto merged = run({"merge", "clean.json", "clipped.json", "--wide", "--output", "table.csv"});
    ASSERT_EQ(merged.exitStatus, 0) << merged.output;
    const auto table = juce::StringArray::fromLines(juce::File(path("table.csv")).loadFileAsString().trim());
    ASSERT_EQ(table.size(), 3);
    EXPECT_TRUE(table[0].endsWith(",quality"));
    EXPECT_TRUE(table[1].endsWith(",")) << table[1];
    EXPECT_TRUE(table[2].endsWith(",clipping")) << table[2];
    const auto unscreened = run({"merge", "plain.json", "--output", "plain.csv"});
    ASSERT_EQ(unscreened.exitStatus, 0) << unscreened.output;
    EXPECT_FALSE(juce::File(path("plain.csv")).loadFileAsString().contains("quality"));
}
