// tolvane-analyze --loudness as a script reads it: the figures of the strip in the JSON summary,
// for signals whose loudness, range and true peak follow from EBU Tech 3341 and 3342.
#include "AnalyzerFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** A 1 kHz tone (or, with divisor, a tone at the rate / divisor and phaseDegrees) in steps of
    (peak dBFS, seconds). */
std::vector<float> steps(std::initializer_list<std::pair<double, double>> parts, double rate,
                         double divisor = 0.0, double phaseDegrees = 0.0)
{
    const double pi = std::acos(-1.0);
    const double frequency = divisor > 0.0 ? rate / divisor : 1000.0;
    std::vector<float> samples;
    for (const auto& [level, seconds] : parts)
    {
        const double amplitude = std::isfinite(level) ? std::pow(10.0, level / 20.0) : 0.0;
        for (int i = 0; i < static_cast<int>(seconds * rate); ++i)
        {
            const double n = static_cast<double>(samples.size());
            samples.push_back(static_cast<float>(
                amplitude * std::sin(2.0 * pi * frequency * n / rate + phaseDegrees * pi / 180.0)));
        }
    }
    return samples;
}
} // namespace

TEST_F(Analyzer, LoudnessInTheJsonSummary)
{
    struct Case
    {
        const char* name;
        std::vector<float> samples;
        double integrated, range, truePeak;
    };
    const double rate = 48000.0;
    const Case cases[] = {
        // Tech 3341 case 5: the gates keep every block.
        {"case5", steps({{-26.0, 20.0}, {-20.0, 20.1}, {-26.0, 20.0}}, rate), -23.0, NAN, -20.0},
        // Tech 3342 case 1: a range of 10 LU.
        {"range", steps({{-20.0, 20.0}, {-30.0, 20.0}}, rate), NAN, 10.0, -20.0},
        // A quarter of the rate, its crests between the samples (which are 3 dB lower).
        {"peak", steps({{-6.02, 5.0}}, rate, 4.0, 45.0), NAN, NAN, -6.02},
    };
    for (const auto& c : cases)
    {
        const juce::String name(c.name);
        writeWav(name + ".wav", {c.samples, c.samples}, static_cast<int>(rate));
        const auto result = run({name + ".wav", "--loudness", "--summary", name + ".json", "--quiet"});
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const auto loudness = juce::JSON::parse(path(name + ".json"))["loudness"];
        ASSERT_TRUE(loudness.isObject()) << c.name;
        if (std::isfinite(c.integrated))
        {
            EXPECT_NEAR(static_cast<double>(loudness["integrated_lufs"]), c.integrated, 0.1) << c.name;
        }
        if (std::isfinite(c.range))
        {
            EXPECT_NEAR(static_cast<double>(loudness["loudness_range_lu"]), c.range, 1.0) << c.name;
        }
        const double peak = loudness["true_peak_dbtp"];
        EXPECT_LE(peak, c.truePeak + 0.2) << c.name;
        EXPECT_GE(peak, c.truePeak - 0.4) << c.name;
        // The integrated loudness is read from 0.1 LU bins (the meter's histogram): up to 0.05 LU
        // above a steady tone's short-term loudness.
        EXPECT_GE(static_cast<double>(loudness["short_term_max_lufs"]),
                  static_cast<double>(loudness["integrated_lufs"]) - 0.05)
            << c.name;
        EXPECT_GE(static_cast<double>(loudness["momentary_max_lufs"]),
                  static_cast<double>(loudness["short_term_max_lufs"]))
            << c.name;
    }

    // Silence has no loudness: nulls, not numbers; without --loudness there is no object at all.
    writeWav("silence.wav", {std::vector<float>(48000 * 2, 0.0f), std::vector<float>(48000 * 2, 0.0f)},
             48000);
    ASSERT_EQ(run({"silence.wav", "--loudness", "--summary", "silence.json", "--quiet"}).exitStatus, 0);
    const auto silent = juce::JSON::parse(path("silence.json"))["loudness"];
    for (const char* key : {"integrated_lufs", "momentary_max_lufs", "short_term_max_lufs",
                            "loudness_range_lu", "true_peak_dbtp"})
        EXPECT_TRUE(silent[key].isVoid()) << key;
    ASSERT_EQ(run({"silence.wav", "--summary", "plain.json", "--quiet"}).exitStatus, 0);
    EXPECT_FALSE(juce::JSON::parse(path("plain.json")).hasProperty("loudness"));
}
