// Runs "tolvane-analyze measure" on generated files and checks physical facts of its bands,
// weighting, time weighting and calibration, its spectrogram, and its handling of several and bad inputs.
#include "MeasureFixture.h"

TEST_F(Measure, SinesAtMidBandReadTheirLevelAndTheNeighboursLieBelowTheMask)
{
    // Full-scale sines at the exact mid-band frequencies of the lowest, the 1 kHz and the highest
    // third at 48 kHz read -3.01 dB within 0.1 dB; the bands one and two thirds away lie at least
    // as far below as the class-1 limits demand there (13.6 and 29.5 dB). Three inputs, two jobs.
    struct Case
    {
        const char* name;
        double frequency;
        const char *label, *below1, *above1, *below2, *above2;
    };
    const Case cases[] = {{"low", 25.118864315, "25", nullptr, "31.5", nullptr, "40"},
                          {"mid", 1000.0, "1000", "800", "1250", "630", "1600"},
                          {"high", 15848.931925, "16000", "12500", nullptr, "10000", nullptr}};
    juce::StringArray arguments{"--summary", "{name}.csv", "--jobs", "2"};
    for (const auto& c : cases)
    {
        writeWav(juce::String(c.name) + ".wav", {testsignals::sine(c.frequency, 48000, 48000 * 10)}, 48000);
        arguments.add(juce::String(c.name) + ".wav");
    }
    const auto result = measure(arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    for (const auto& c : cases)
    {
        const auto levels = readSummary(juce::String(c.name) + ".csv");
        ASSERT_EQ(levels.size(), 30u) << c.name; // 25 Hz to 16 kHz and broadband
        const double tone = levels.at(c.label)[0];
        EXPECT_NEAR(tone, -3.0103, 0.1) << c.name;
        for (const auto& [label, least] : {std::pair{c.below1, 13.6}, std::pair{c.above1, 13.6},
                                           std::pair{c.below2, 29.5}, std::pair{c.above2, 29.5}})
        {
            if (label != nullptr)
            {
                EXPECT_GE(tone - levels.at(label)[0], least) << c.name << ": band " << label;
            }
        }
        EXPECT_NEAR(levels.at("broadband")[0], -3.0103, 0.01) << c.name;
    }
}

TEST_F(Measure, PinkNoiseReadsEqualInEveryThirdAndLeqIsTheEnergyMeanOfItsParts)
{
    // Pink noise (2^20 samples at 48 kHz, about 21.8 s): every third from 25 Hz to 16 kHz within
    // 0.5 dB of their mean. Then the same noise cut in two: the whole file's Leq in every band is
    // the energy mean of the two halves' (the halves restart their filters, so 0.05 dB).
    const auto pink = measuretest::exactPinkNoise(20, 48000, 0.1f);
    writeWav("pink.wav", {pink}, 48000);
    const auto half = pink.size() / 2;
    writeWav("first.wav", {std::vector<float>(pink.begin(), pink.begin() + long(half))}, 48000);
    writeWav("second.wav", {std::vector<float>(pink.begin() + long(half), pink.end())}, 48000);
    const auto result = measure({"pink.wav", "first.wav", "second.wav", "--summary", "{name}.csv"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;

    const auto whole = readSummary("pink.csv"), first = readSummary("first.csv"),
               second = readSummary("second.csv");
    double sum = 0.0;
    for (const auto& [label, levels] : whole)
        if (label != "broadband")
            sum += levels[0];
    const double mean = sum / static_cast<double>(whole.size() - 1);
    for (const auto& [label, levels] : whole)
    {
        if (label != "broadband")
        {
            EXPECT_NEAR(levels[0], mean, 0.5) << label;
        }
        EXPECT_NEAR(levels[0], measuretest::energyMean(first.at(label)[0], 1.0, second.at(label)[0], 1.0),
                    0.05)
            << label;
    }
}

TEST_F(Measure, WeightingCalibrationAndTimeWeighting)
{
    // 2 s of silence, then 2 s of a 100 Hz sine at half scale (-9.03 dB), then 2 s of silence.
    std::vector<float> burst(48000 * 6, 0.0f);
    const auto tone = testsignals::sine(100.0, 48000, 48000 * 2, 0.5f);
    std::copy(tone.begin(), tone.end(), burst.begin() + 48000 * 2);
    writeWav("burst.wav", {burst}, 48000);
    for (const auto& [weighting, name] : {std::pair{"Z", "z"}, std::pair{"A", "a"}, std::pair{"C", "c"}})
    {
        const auto result = measure({"burst.wav", "--weighting", weighting, "--time-weighting", "F",
                                     "--calibrate", "94", "--summary", juce::String(name) + ".csv",
                                     "--history", juce::String(name) + "-history.csv"});
        ASSERT_EQ(result.exitStatus, 0) << result.output;
    }
    // Calibrated so that full scale reads 94 dB: the tone reads 94 - 6.02 = 87.98 dB in its band
    // while it sounds (Lmax, Fast) and a third of that in Leq over 6 s (-4.77 dB).
    const auto z = readSummary("z.csv"), a = readSummary("a.csv"), c = readSummary("c.csv");
    EXPECT_NEAR(z.at("100")[1], 87.98, 0.1);
    EXPECT_NEAR(z.at("100")[0], 87.98 - 4.77, 0.1);
    // A-weighting takes 19.1 dB from 100 Hz, C-weighting 0.3 dB.
    EXPECT_NEAR(z.at("broadband")[0] - a.at("broadband")[0], 19.1, 0.1);
    EXPECT_NEAR(z.at("100")[0] - a.at("100")[0], 19.1, 0.15);
    EXPECT_NEAR(z.at("broadband")[0] - c.at("broadband")[0], 0.3, 0.1);

    // Fast: one time constant (125 ms) after the tone starts the level is 10 lg(1 - 1/e) = -2.0 dB
    // below its steady value, and 10 dB take about 0.29 s to fall when it stops (4.34 dB per tau).
    const auto history = readCsv(path("z-history.csv"));
    ASSERT_EQ(history.size(), 61u); // header and one row per 100 ms
    EXPECT_EQ(history[0][0], "time_s");
    EXPECT_EQ(history[0][1], "25");
    EXPECT_EQ(history[0][history[0].size() - 1], "broadband");
    const int broadband = history[0].size() - 1;
    const auto at = [&](double seconds)
    {
        for (size_t row = 1; row < history.size(); ++row)
            if (std::abs(history[row][0].getDoubleValue() - seconds) < 1e-6)
                return history[row][broadband].getDoubleValue();
        return std::nan("");
    };
    EXPECT_NEAR(at(3.9), 87.98, 0.05);
    // The history is sampled every 100 ms: compare the exponential rise and fall there.
    EXPECT_NEAR(at(2.1), 87.98 + 10.0 * std::log10(1.0 - std::exp(-0.1 / 0.125)), 0.1);
    EXPECT_NEAR(at(4.3), 87.98 + 10.0 * std::log10(std::exp(-0.3 / 0.125)), 0.1);
}

TEST_F(Measure, SeveralAndBadInputs)
{
    writeWav("good.wav", {testsignals::sine(1000, 44100, 44100)}, 44100);
    writeWav("other.wav", {testsignals::sine(500, 44100, 44100)}, 44100);
    ASSERT_TRUE(path("sub").createDirectory());
    path("good.wav").copyFileTo(path("sub/good.wav"));
    path("broken.wav").replaceWithText("RIFF not really");

    // Two inputs whose outputs would collide: refused before any work.
    auto result = measure({"good.wav", "sub/good.wav", "--summary", "{name}.csv"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_TRUE(result.output.contains("share the name")) << result.output;
    EXPECT_FALSE(path("good.csv").exists());
    // Several inputs need {name}; unknown bands and weightings are usage errors.
    for (const auto& arguments :
         {juce::StringArray{"good.wav", "other.wav", "--summary", "s.csv"},
          juce::StringArray{"good.wav", "--bands", "5", "--summary", "s.csv"},
          juce::StringArray{"good.wav", "--weighting", "B", "--summary", "s.csv"},
          juce::StringArray{"good.wav", "--summary", "s.txt"}, juce::StringArray{"good.wav"}})
    {
        result = measure(arguments);
        EXPECT_EQ(result.exitStatus, 2) << arguments.joinIntoString(" ") << ": " << result.output;
    }
    // A bad input among good ones: named, the others written whole, status 1.
    result = measure({"good.wav", "broken.wav", "other.wav", "missing.wav", "--summary", "{name}.json",
                      "--png", "{name}.png", "--jobs", "3"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(result.output.contains("broken.wav:")) << result.output;
    EXPECT_TRUE(result.output.contains("missing.wav: no such file")) << result.output;
    // The 20 kHz third is left out at 44.1 kHz: said once for the run, and not at all with --quiet.
    const auto notes = [](const juce::String& output)
    {
        int count = 0;
        for (int at = output.indexOf("left out"); at >= 0; at = output.indexOf(at + 1, "left out"))
            ++count;
        return count;
    };
    EXPECT_EQ(notes(result.output), 0) << result.output;
    result = run({"measure", "good.wav", "other.wav", "--summary", "{name}.json", "--jobs", "2"}, false);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(notes(result.output), 1) << result.output;
    EXPECT_FALSE(path("broken.json").exists());
    for (const char* name : {"good", "other"})
    {
        const auto json = juce::JSON::parse(path(juce::String(name) + ".json"));
        ASSERT_TRUE(json.isObject()) << name;
        EXPECT_EQ(json["bands"].size(), 29) << name; // 25 Hz to 16 kHz at 44.1 kHz
        EXPECT_EQ(json["dropped"][0].toString(), "20000") << name;
        EXPECT_EQ(json["weighting"].toString(), "Z");
        EXPECT_TRUE(juce::ImageFileFormat::loadFrom(path(juce::String(name) + ".png")).isValid()) << name;
    }
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "*.tmp"), 0);
}

TEST_F(Measure, TheSpectrogramShowsATonesBandFromTheColumnItStartsIn)
{
    // 5 s of faint noise, then 5 s with a 1 kHz tone added: in the picture (time across, bands up)
    // the 1 kHz band's row is dark before the middle column and bright after it, in the plug-in
    // spectrogram's colours; the picture has the size asked for.
    const size_t half = 48000 * 5;
    auto samples = testsignals::sine(1000, 48000, 2 * half, 0.5f);
    uint32_t seed = 8;
    for (size_t n = 0; n < samples.size(); ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        samples[n] =
            (n < half ? 0.0f : samples[n]) + 0.001f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    writeWav("tone-at-5s.wav", {samples}, 48000);
    const auto result = measure({"tone-at-5s.wav", "--spectrogram", "s.png", "--size", "952x352"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const auto picture = juce::ImageFileFormat::loadFrom(path("s.png"));
    ASSERT_TRUE(picture.isValid());
    ASSERT_EQ(picture.getWidth(), 952);
    ASSERT_EQ(picture.getHeight(), 352);

    const auto range = MeasurementBands::standardRange(3, 48000);
    const auto band = static_cast<size_t>(std::find_if(range.bands.begin(), range.bands.end(),
                                                       [](const auto& b) { return b.label == "1000"; }) -
                                          range.bands.begin());
    const HistorySpectrogram geometry(range.bands, 10.0, 0.1, 952, 352);
    const auto plot = geometry.plotArea();
    const float bandHeight = static_cast<float>(plot.getHeight()) / static_cast<float>(range.bands.size());
    const int y = static_cast<int>(static_cast<float>(plot.getBottom()) -
                                   (static_cast<float>(band) + 0.5f) * bandHeight);
    const int middle = geometry.columnAt(5.0) + plot.getX();
    for (const int offset : {-300, -100, -5})
        EXPECT_LT(picture.getPixelAt(middle + offset, y).getBrightness(), 0.5f) << offset;
    for (const int offset : {5, 100, 300})
        EXPECT_GT(picture.getPixelAt(middle + offset, y).getBrightness(), 0.8f) << offset;
    // The band two below stays dark throughout.
    EXPECT_LT(picture.getPixelAt(middle + 100, y + static_cast<int>(2 * bandHeight)).getBrightness(),
              picture.getPixelAt(middle + 100, y).getBrightness());
}
