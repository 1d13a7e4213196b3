// Events: the stretches above a threshold, their exposure and their clips.
#include "MeasureFixture.h"

TEST_F(Measure, EventsAreTheStretchesAboveTheThresholdWithTheirExposureAndClips)
{
    // 1 kHz bursts over silence (Fast, threshold -30 dB): three apart, two 1 s apart that join at
    // the default 2 s gap, and one too short for the least duration of 1 s. Each event's LE is the
    // burst's level plus 10 lg of its length; its edges are where the Fast level crosses the
    // threshold (rising and decaying exponentially with 125 ms), within one 10 ms step.
    constexpr double rate = 48000.0, threshold = -30.0, tau = 0.125;
    struct Burst
    {
        double from, to, level; // level as measure reads it: a sine of amplitude a reads 20 lg a - 3.01
    };
    const std::vector<Burst> bursts{{2.0, 4.0, -13.0},   {8.0, 11.0, -23.0},  {16.0, 17.5, -8.0},
                                    {22.0, 23.5, -13.0}, {24.5, 26.0, -13.0}, {30.0, 30.3, -13.0}};
    std::vector<float> samples(static_cast<size_t>(32.0 * rate), 0.0f);
    for (const auto& burst : bursts)
    {
        // 2 ms raised-cosine ramps: no click whose transient would raise the C-weighted peak.
        const double amplitude = std::pow(10.0, (burst.level + 3.0103) / 20.0), ramp = 0.002 * rate;
        const auto from = static_cast<size_t>(burst.from * rate), to = static_cast<size_t>(burst.to * rate);
        for (auto n = from; n < to; ++n)
        {
            const double edge = std::min(1.0, static_cast<double>(std::min(n - from, to - 1 - n)) / ramp);
            samples[n] = static_cast<float>(amplitude * 0.5 * (1.0 - std::cos(M_PI * edge)) *
                                            std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n) / rate));
        }
    }
    juce::WavAudioFormat wav;
    writeAs(wav, "bursts.wav", {samples}, rate, 24);
    const auto result = measure({"bursts.wav", "--events", "events.csv", "--event-threshold", "-30",
                                 "--event-clips", "clips", "--start-time", "2026-06-01T12:00:00Z"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;

    const auto rows = readCsv(path("events.csv"));
    ASSERT_EQ(rows.size(), 5u) << path("events.csv").loadFileAsString();
    ASSERT_EQ(rows[0].joinIntoString(",").upToFirstOccurrenceOf(",25_leq_db", false, false),
              "start_s,end_s,start_utc,duration_s,lmax_db,le_db,lcpeak_db");
    EXPECT_EQ(rows[0][rows[0].size() - 1], "broadband_leq_db");
    const int band1k = rows[0].indexOf("1000_leq_db");
    ASSERT_GT(band1k, 0);
    struct Expected
    {
        size_t first, last; // bursts
    };
    const std::array<Expected, 4> expected{{{0, 0}, {1, 1}, {2, 2}, {3, 4}}};
    const auto crossingUp = [&](const Burst& b)
    {
        return b.from + tau * std::log(1.0 / (1.0 - std::pow(10.0, (threshold - b.level) / 10.0)));
    };
    const auto crossingDown = [&](const Burst& b)
    {
        const double reached = 1.0 - std::exp(-(b.to - b.from) / tau);
        return b.to + tau * std::log(reached * std::pow(10.0, (b.level - threshold) / 10.0));
    };
    auto clips = path("clips").findChildFiles(juce::File::findFiles, false, "*.wav");
    clips.sort();
    ASSERT_EQ(clips.size(), 4);
    std::unique_ptr<juce::AudioFormatReader> input(
        wav.createReaderFor(path("bursts.wav").createInputStream().release(), true));
    for (size_t e = 0; e < expected.size(); ++e)
    {
        SCOPED_TRACE(e);
        const auto& row = rows[e + 1];
        const auto& first = bursts[expected[e].first];
        const auto& last = bursts[expected[e].last];
        const double start = row[0].getDoubleValue(), end = row[1].getDoubleValue();
        EXPECT_NEAR(start, crossingUp(first), 0.01);
        EXPECT_NEAR(end, crossingDown(last), 0.01);
        EXPECT_NEAR(row[3].getDoubleValue(), end - start, 1e-4);
        double energy = 0.0;
        for (size_t b = expected[e].first; b <= expected[e].last; ++b)
            energy += std::pow(10.0, bursts[b].level / 10.0) * (bursts[b].to - bursts[b].from);
        EXPECT_NEAR(row[5].getDoubleValue(), 10.0 * std::log10(energy), 0.1) << "LE";
        EXPECT_NEAR(row[4].getDoubleValue(), first.level, 0.1) << "Lmax";
        EXPECT_NEAR(row[6].getDoubleValue(), first.level + 3.01, 0.1) << "LCpeak";
        // The 1 kHz band holds the whole burst: its Leq over the event is the broadband one.
        EXPECT_NEAR(row[band1k].getDoubleValue(), row[rows[0].size() - 1].getDoubleValue(), 0.1);
        // Clock time: the start in UTC, to the millisecond.
        const auto millis = std::llround(start * 1000.0);
        EXPECT_EQ(row[2],
                  juce::String::formatted("2026-06-01T12:00:%02lld.%03lldZ", millis / 1000, millis % 1000));

        // The clip: the input's own samples from 2 s before to 2 s after, named by the clock time.
        const auto& clip = clips[static_cast<int>(e)];
        EXPECT_EQ(clip.getFileName(), "bursts_" + row[2].removeCharacters("-:") + ".wav");
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(clip.createInputStream().release(), true));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->bitsPerSample, 24u);
        const auto from = std::llround(start * rate) - 96000;
        ASSERT_EQ(reader->lengthInSamples, std::llround(end * rate) + 96000 - from);
        const auto length = static_cast<int>(reader->lengthInSamples);
        juce::AudioBuffer<float> fromClip(1, length), fromInput(1, length);
        reader->read(&fromClip, 0, length, 0, true, false);
        input->read(&fromInput, 0, length, from, true, false);
        EXPECT_EQ(std::memcmp(fromClip.getReadPointer(0), fromInput.getReadPointer(0),
                              sizeof(float) * static_cast<size_t>(length)),
                  0);
    }

    // The same events as JSON, under the same names; options that need --events without it are refused.
    ASSERT_EQ(measure({"bursts.wav", "--events", "events.json", "--event-threshold", "-30"}).exitStatus, 0);
    const auto json = juce::JSON::parse(path("events.json"));
    ASSERT_EQ(json["events"].size(), 4);
    EXPECT_TRUE(json["events"][0]["start_utc"].isVoid() ||
                json["events"][0]["start_utc"].toString().isEmpty());
    for (size_t e = 0; e < expected.size(); ++e)
        EXPECT_EQ(juce::String(static_cast<double>(json["events"][static_cast<int>(e)]["le_db"]), 4),
                  juce::String(rows[e + 1][5].getDoubleValue(), 4));
    // Usage errors: a threshold without events, events without a threshold, an unknown table.
    for (const auto& arguments : {juce::StringArray{"--summary", "s.csv", "--event-threshold", "-30"},
                                  juce::StringArray{"--events", "e.csv"},
                                  juce::StringArray{"--events", "e.txt", "--event-threshold", "-30"}})
    {
        auto withInput = arguments;
        withInput.insert(0, "bursts.wav");
        EXPECT_EQ(measure(withInput).exitStatus, 2) << arguments.joinIntoString(" ");
    }
}
