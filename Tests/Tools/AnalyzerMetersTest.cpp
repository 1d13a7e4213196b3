// tolvane-analyze --loudness and --correlation as a script reads them: the figures of the strip
// in the JSON summary, for signals whose loudness, range and true peak follow from EBU Tech 3341
// and 3342, and each band's correlation for signals whose correlation is known.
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

TEST_F(Analyzer, CorrelationOfEveryBandAndTheWholeInput)
{
    // Noise on both sides; the right side's part above 1 kHz inverted (the left is the sum of a
    // low and a high noise, the right their difference): +1 below, -1 above, 0 for the whole.
    const double rate = 48000.0;
    const size_t count = static_cast<size_t>(6.0 * rate);
    juce::Random random(5);
    std::vector<float> low(count), high(count), left(count), right(count);
    // One-pole filters, run twice each way, parting at 1 kHz.
    const double a = std::exp(-2.0 * std::acos(-1.0) * 1000.0 / rate);
    double l1 = 0, l2 = 0, h1 = 0, h2 = 0, previous = 0, hp1 = 0, hp2 = 0;
    for (size_t n = 0; n < count; ++n)
    {
        const double x = random.nextFloat() - 0.5;
        l1 = (1 - a) * x + a * l1;
        l2 = (1 - a) * l1 + a * l2;
        const double y = random.nextFloat() - 0.5;
        h1 = a * (h1 + y - previous);
        previous = y;
        h2 = a * (h2 + h1 - hp1);
        hp1 = h1;
        hp2 = h2;
        low[n] = static_cast<float>(l2);
        high[n] = static_cast<float>(hp2);
        left[n] = low[n] + high[n];
        right[n] = low[n] - high[n];
    }
    writeWav("split.wav", {left, right}, rate);
    writeWav("centred.wav", {left, left}, rate);
    for (const char* name : {"split", "centred"})
    {
        const juce::String file(name);
        const auto result = run({file + ".wav", "--correlation", "--summary", file + ".json", "--quiet"});
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const auto summary = juce::JSON::parse(path(file + ".json"));
        const bool centred = file == "centred";
        ASSERT_TRUE(summary.hasProperty("correlation"));
        if (centred)
        {
            EXPECT_NEAR(static_cast<double>(summary["correlation"]), 1.0, 1e-6);
        }
        for (const auto& band : *summary["bands"].getArray())
        {
            const double f = band["centre_hz"];
            if (f < 50.0 || f > 20000.0)
                continue;
            const double correlation = band["correlation"];
            if (centred)
            {
                EXPECT_NEAR(correlation, 1.0, 1e-3) << f << " Hz";
            }
            else if (f < 300.0)
            {
                EXPECT_GT(correlation, 0.8) << f << " Hz";
            }
            else if (f > 4000.0)
            {
                EXPECT_LT(correlation, -0.8) << f << " Hz";
            }
        }
    }
    // Without --correlation no correlation at all.
    ASSERT_EQ(run({"split.wav", "--summary", "plain.json", "--quiet"}).exitStatus, 0);
    const auto plain = juce::JSON::parse(path("plain.json"));
    EXPECT_FALSE(plain.hasProperty("correlation"));
    EXPECT_FALSE((*plain["bands"].getArray())[20].hasProperty("correlation"));
}
