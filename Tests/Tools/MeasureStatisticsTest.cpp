// The measurement's statistics: LN, exposure, peak, and the interval rows of its history.
#include "MeasureFixture.h"

TEST_F(Measure, StatisticalLevelsExposureAndPeak)
{
    // 3 s of a 1 kHz tone reading 60 dB, then 7 s of it at 40 dB (calibrated so): L10 is 60 and
    // L90 40, from the Fast level every 10 ms; LE is Leq + 10 lg 10 s.
    const double rate = 16000.0;
    std::vector<float> steps(static_cast<size_t>(10 * rate));
    for (size_t n = 0; n < steps.size(); ++n)
        steps[n] = static_cast<float>((n < static_cast<size_t>(3 * rate) ? 0.5 : 0.05) *
                                      std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n) / rate));
    writeWav("steps.wav", {steps}, rate);
    const double calibration = 60.0 - 20.0 * std::log10(0.5); // a full-scale sine reads this
    auto result = measure({"steps.wav", "--calibrate", juce::String(calibration, 6), "--summary",
                           "steps.json", "--percentiles", "90,10,50"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    auto summary = juce::JSON::parse(path("steps.json"));
    EXPECT_EQ(summary["statistics"]["time_weighting"].toString(), "F");
    EXPECT_NEAR(static_cast<double>(summary["statistics"]["sampling_s"]), 0.01, 1e-9);
    for (const auto& record : {summary["broadband"], summary["bands"][16]})
    {
        EXPECT_NEAR(static_cast<double>(record["l10_db"]), 60.0, 0.1);
        EXPECT_NEAR(static_cast<double>(record["l90_db"]), 40.0, 0.1);
        EXPECT_GT(static_cast<double>(record["l50_db"]), 39.9);
        EXPECT_TRUE(record["l5_db"].isVoid()) << "only the percentiles asked for";
        EXPECT_NEAR(static_cast<double>(record["le_db"]), static_cast<double>(record["leq_db"]) + 10.0, 1e-3);
    }
    EXPECT_EQ(summary["bands"][16]["label"].toString(), "1000");

    // LCpeak: a -6 dBFS sine's peak reads 3.01 dB over its level, calibration included.
    // Both fade in over 0.2 s: a sudden start would set the weighting's 20 Hz poles swinging.
    const auto fadedIn = [](std::vector<float> samples)
    {
        for (size_t n = 0; n < 9600; ++n)
            samples[n] *= static_cast<float>(0.5 - 0.5 * std::cos(M_PI * static_cast<double>(n) / 9600.0));
        return samples;
    };
    writeWav("sine.wav", {fadedIn(testsignals::sine(1000, 48000, 96000, 0.5f))}, 48000);
    std::vector<float> square(96000);
    for (size_t n = 0; n < square.size(); ++n)
        square[n] = (n / 48) % 2 == 0 ? 1.0f : -1.0f; // 500 Hz
    writeWav("square.wav", {fadedIn(square)}, 48000);
    ASSERT_EQ(measure({"sine.wav", "square.wav", "--calibrate", "94", "--summary", "{name}.json"}).exitStatus,
              0);
    summary = juce::JSON::parse(path("sine.json"));
    EXPECT_NEAR(static_cast<double>(summary["broadband"]["lcpeak_db"]), 94.0 - 6.0206 + 3.0103, 0.02);
    // The tone lasts 2 s: LE is Leq + 3.01 dB.
    EXPECT_NEAR(static_cast<double>(summary["broadband"]["le_db"]),
                static_cast<double>(summary["broadband"]["leq_db"]) + 3.0103, 1e-3);
    EXPECT_GE(static_cast<double>(summary["broadband"]["lcpeak_time_s"]), 0.0);
    EXPECT_LE(static_cast<double>(summary["broadband"]["lcpeak_time_s"]), 2.0);
    // The square's peak is its level, 94 + 3.01 dB, raised by what C weighting does to its
    // edges: the 12 kHz poles' ringing (Gibbs, at most 9 %, 0.75 dB) and the 20 Hz poles' droop
    // of each flat top (about 6 % over a 1 ms half period, 0.5 dB).
    summary = juce::JSON::parse(path("square.json"));
    const double squareLevel = 94.0 + 3.0103;
    EXPECT_GE(static_cast<double>(summary["broadband"]["lcpeak_db"]), squareLevel);
    EXPECT_LE(static_cast<double>(summary["broadband"]["lcpeak_db"]), squareLevel + 1.3);

    // Too short for the Fast level to settle: no LN, empty in CSV.
    writeWav("short.wav", {testsignals::sine(1000, 48000, 4800)}, 48000);
    ASSERT_EQ(measure({"short.wav", "--summary", "short.csv"}).exitStatus, 0);
    const auto rows = readCsv(path("short.csv"));
    EXPECT_EQ(rows[0].joinIntoString(","),
              "band,label,midband_hz,lower_hz,upper_hz,leq_db,lmax_db,lmin_db,l5_db,"
              "l10_db,l50_db,l90_db,l95_db,le_db,lcpeak_db,lcpeak_time_s");
    EXPECT_TRUE(rows.back()[9].isEmpty()) << rows.back().joinIntoString(",");
    EXPECT_FALSE(rows.back()[13].isEmpty());
}

TEST_F(Measure, IntervalRowsAreWrittenAsTheyComeAndAddUpToTheWhole)
{
    // Four intervals of a file four intervals long (the 15-minute rows of a 1-hour survey, scaled
    // down): their energy mean is the whole file's Leq.
    std::vector<float> signal(4 * 16000);
    for (size_t n = 0; n < signal.size(); ++n)
        signal[n] = static_cast<float>((0.05 + 0.1 * static_cast<double>(n / 16000)) *
                                       std::sin(2.0 * M_PI * 500.0 * static_cast<double>(n) / 16000.0));
    writeWav("rising.wav", {signal}, 16000);
    ASSERT_EQ(
        measure({"rising.wav", "--interval", "1", "--history", "rising.csv", "--summary", "rising.json"})
            .exitStatus,
        0);
    const auto rows = readCsv(path("rising.csv"));
    ASSERT_EQ(rows.size(), 5u);
    double energy = 0.0;
    for (size_t row = 1; row < rows.size(); ++row)
        energy += std::pow(10.0, rows[row][rows[row].size() - 1].getDoubleValue() / 10.0) / 4.0;
    const auto summary = juce::JSON::parse(path("rising.json"));
    EXPECT_NEAR(10.0 * std::log10(energy), static_cast<double>(summary["broadband"]["leq_db"]), 0.01);
}

TEST_F(Measure, HistoryRowsCarryTheirIntervalsLmaxAndLN)
{
    // Two 4 s intervals: a tone at 60 dB for 1 s then 40 dB, then 40 dB throughout. The first
    // interval's Lmax is 60 and its L90 40; the second's both 40 (calibrated so). Silence reads
    // -200 everywhere.
    const double rate = 16000.0;
    std::vector<float> signal(static_cast<size_t>(8 * rate));
    for (size_t n = 0; n < signal.size(); ++n)
        signal[n] = static_cast<float>((n < static_cast<size_t>(rate) ? 0.5 : 0.05) *
                                       std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n) / rate));
    writeWav("drop.wav", {signal}, rate);
    const double calibration = 60.0 - 20.0 * std::log10(0.5);
    const auto result = measure({"drop.wav", "--calibrate", juce::String(calibration, 6), "--interval", "4",
                                 "--history", "drop.csv", "--history-stats", "max,l90"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const auto rows = readCsv(path("drop.csv"));
    ASSERT_EQ(rows.size(), 3u);
    const int columns = rows[0].size();
    const int broadbandMax = rows[0].indexOf("broadband_lmax"),
              broadbandL90 = rows[0].indexOf("broadband_l90");
    ASSERT_GT(broadbandMax, 0);
    EXPECT_EQ(broadbandL90, columns - 1);
    EXPECT_EQ(rows[0][broadbandMax - 1], "6300_lmax")
        << "a column per band (up to 6.3 kHz at 16 kHz), then broadband";
    EXPECT_NEAR(rows[1][broadbandMax].getDoubleValue(), 60.0, 0.05);
    EXPECT_NEAR(rows[1][broadbandL90].getDoubleValue(), 40.0, 0.1);
    EXPECT_NEAR(rows[2][broadbandMax].getDoubleValue(), 40.0, 0.05);
    EXPECT_NEAR(rows[2][broadbandL90].getDoubleValue(), 40.0, 0.1);

    // Silence reads -200 dB in every column: levels, interval Lmax and LN, and the summary's LN.
    writeWav("silence.wav", {std::vector<float>(static_cast<size_t>(2 * rate), 0.0f)}, rate);
    ASSERT_EQ(measure({"silence.wav", "--interval", "1", "--history", "silence.csv", "--history-stats",
                       "max,l90", "--summary", "silence.csv.json"})
                  .exitStatus,
              0);
    const auto silent = readCsv(path("silence.csv"));
    ASSERT_EQ(silent.size(), 3u);
    for (int column = 1; column < silent[2].size(); ++column)
        EXPECT_EQ(silent[2][column].getDoubleValue(), -200.0) << silent[0][column];
    const auto silentSummary = juce::JSON::parse(path("silence.csv.json"));
    EXPECT_EQ(static_cast<double>(silentSummary["broadband"]["l90_db"]), -200.0);
    EXPECT_EQ(static_cast<double>(silentSummary["broadband"]["lmax_db"]), -200.0);

    // Usage errors: interval statistics without a history, a percentile beyond 99.
    for (const auto& arguments :
         {juce::StringArray{"drop.wav", "--summary", "s.csv", "--history-stats", "max"},
          juce::StringArray{"drop.wav", "--history", "h.csv", "--history-stats", "l100"}})
        EXPECT_EQ(measure(arguments).exitStatus, 2) << arguments.joinIntoString(" ");
}
