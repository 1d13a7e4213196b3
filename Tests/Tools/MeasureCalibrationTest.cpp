// Calibration from a calibrator's recording, and its check for drift.
#include "MeasureFixture.h"

TEST_F(Measure, ACalibratorRecordingSetsTheCalibrationAndItsCheckFlagsDrift)
{
    // A 94 dB calibrator recorded at -20 dBFS (after a second of handling noise): calibration 114
    // dB within 0.01; a tone at -30 dBFS then reads 84 dB. A check at the end 0.6 dB higher flags
    // every summary, one 0.4 dB higher does not; a recording shorter than 5 s is refused.
    const auto calibratorAt = [](double decibelsFullScale, double seconds)
    {
        const auto amplitude = static_cast<float>(std::pow(10.0, decibelsFullScale / 20.0));
        auto samples = testsignals::sine(1000, 48000, static_cast<size_t>(48000 * seconds), amplitude);
        uint32_t seed = 1;
        for (size_t n = 0; n < 48000 && n < samples.size(); ++n) // handling noise in the first second
        {
            seed = seed * 1664525u + 1013904223u;
            samples[n] += 0.3f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
        return samples;
    };
    writeWav("before.wav", {calibratorAt(-20.0, 8.0)}, 48000);
    writeWav("drifted.wav", {calibratorAt(-19.4, 8.0)}, 48000);
    writeWav("steady.wav", {calibratorAt(-19.6, 8.0)}, 48000);
    writeWav("short.wav", {calibratorAt(-20.0, 4.0)}, 48000);
    writeWav("tone.wav",
             {testsignals::sine(1000, 48000, 96000, static_cast<float>(std::pow(10.0, -30.0 / 20.0)))},
             48000);

    struct Case
    {
        const char* after;
        bool drifted;
    };
    for (const auto& c : {Case{"", false}, Case{"drifted.wav", true}, Case{"steady.wav", false}})
    {
        SCOPED_TRACE(c.after);
        juce::StringArray arguments{"tone.wav", "--calibrator", "before.wav", "--calibrator-level",
                                    "94",       "--summary",    "tone.json"};
        if (juce::String(c.after).isNotEmpty())
            arguments.addArray(juce::StringArray{"--calibrator-after", c.after});
        const auto result = measure(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const auto summary = juce::JSON::parse(path("tone.json"));
        EXPECT_NEAR(static_cast<double>(summary["calibration_db"]), 114.0, 0.01);
        EXPECT_NEAR(static_cast<double>(summary["calibrator"]["calibration_db"]), 114.0, 0.01);
        EXPECT_EQ(summary["calibrator"]["file"].toString(), "before.wav");
        EXPECT_NEAR(static_cast<double>(summary["bands"][16]["leq_db"]), 84.0, 0.05);
        if (juce::String(c.after).isEmpty())
        {
            EXPECT_TRUE(summary["calibrator"]["calibration_drift"].isVoid());
        }
        else
        {
            EXPECT_EQ(static_cast<bool>(summary["calibrator"]["calibration_drift"]), c.drifted);
            EXPECT_NEAR(std::abs(static_cast<double>(summary["calibrator"]["drift_db"])),
                        c.drifted ? 0.6 : 0.4, 0.02);
            EXPECT_EQ(result.output.contains("calibration_drift"), c.drifted) << result.output;
        }
    }
    const auto refused = measure(
        {"tone.wav", "--calibrator", "short.wav", "--calibrator-level", "94", "--summary", "tone.json"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_TRUE(refused.output.contains("at least 5 s")) << refused.output;
    const auto both =
        measure({"tone.wav", "--calibrator", "before.wav", "--calibrate", "100", "--summary", "t.json"});
    EXPECT_EQ(both.exitStatus, 2);
}
