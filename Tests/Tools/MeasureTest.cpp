// Runs "tolvane-analyze measure" on generated files and checks physical facts of its bands,
// weighting, time weighting and calibration, and its handling of several and bad inputs.
#include "Output/HistorySpectrogram.h"

#include "AnalyzerFixture.h"
#include "TestSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <complex>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{
class Measure : public Analyzer
{
protected:
    /** The summary CSV: for each label its Leq, Lmax and Lmin. */
    std::map<juce::String, std::array<double, 3>> readSummary(const juce::String& name) const
    {
        std::map<juce::String, std::array<double, 3>> levels;
        const auto rows = readCsv(path(name));
        for (size_t i = 1; i < rows.size(); ++i)
            levels[rows[i][1]] = {rows[i][5].getDoubleValue(), rows[i][6].getDoubleValue(),
                                  rows[i][7].getDoubleValue()};
        return levels;
    }

    RunResult measure(const juce::StringArray& arguments) const
    {
        juce::StringArray all{"measure"};
        all.addArray(arguments);
        return run(all);
    }
};

/** Pink noise with an exact spectrum: every frequency bin from 10 Hz up at a power falling as
    1/f with a random phase, so each fractional-octave band holds the same power. */
std::vector<float> exactPinkNoise(int log2Length, double sampleRate, float rms)
{
    const size_t n = size_t{1} << log2Length;
    std::vector<std::complex<double>> bins(n);
    juce::Random random(61);
    for (size_t k = 1; k < n / 2; ++k)
    {
        const double frequency = static_cast<double>(k) * sampleRate / static_cast<double>(n);
        if (frequency < 10.0)
            continue;
        bins[k] = std::polar(1.0 / std::sqrt(frequency), 2.0 * M_PI * random.nextDouble());
        bins[n - k] = std::conj(bins[k]);
    }
    // In-place radix-2 transform (the inverse, up to scale: the conjugate symmetry makes it real).
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(bins[i], bins[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto step = std::polar(1.0, 2.0 * M_PI / static_cast<double>(length));
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < length / 2; ++k, w *= step)
            {
                const auto even = bins[start + k], odd = bins[start + k + length / 2] * w;
                bins[start + k] = even + odd;
                bins[start + k + length / 2] = even - odd;
            }
        }
    }
    double sum = 0.0;
    for (const auto& bin : bins)
        sum += bin.real() * bin.real();
    const double scale = rms / std::sqrt(sum / static_cast<double>(n));
    std::vector<float> samples(n);
    for (size_t i = 0; i < n; ++i)
        samples[i] = static_cast<float>(bins[i].real() * scale);
    return samples;
}

double energyMean(double levelA, double lengthA, double levelB, double lengthB)
{
    return 10.0 *
           std::log10((std::pow(10.0, levelA / 10.0) * lengthA + std::pow(10.0, levelB / 10.0) * lengthB) /
                      (lengthA + lengthB));
}
} // namespace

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
    const auto pink = exactPinkNoise(20, 48000, 0.1f);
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
        EXPECT_NEAR(levels[0], energyMean(first.at(label)[0], 1.0, second.at(label)[0], 1.0), 0.05) << label;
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

    EXPECT_EQ(measure({"drop.wav", "--summary", "s.csv", "--history-stats", "max"}).exitStatus, 2);
    EXPECT_EQ(measure({"drop.wav", "--history", "h.csv", "--history-stats", "l100"}).exitStatus, 2);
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
        {"silent", {std::vector<float>(length, 0.0f), noise(0.1f, 5)}, {"silent_channel"}},
        {"dead", {noise(0.1f, 6), noise(0.003f, 7)}, {"dead_channel"}},
        {"dropout", {dropout}, {"dropouts"}},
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
    EXPECT_EQ(figure("dropout", "count"), 1.0);
    EXPECT_NEAR(figure("dropout", "longest_s"), 0.02, 1e-4);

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

    const auto nonsense = measure({"nonsense.wav", "--clock", "--summary", "s.json"});
    EXPECT_EQ(nonsense.exitStatus, 1);
    EXPECT_TRUE(nonsense.output.contains("GUANO Timestamp 'yesterday'")) << nonsense.output;

    // Without clock time: no time_utc, no start.
    ASSERT_EQ(measure({"take.wav", "--summary", "plain.json", "--history", "plain.csv"}).exitStatus, 0);
    EXPECT_FALSE(juce::File(path("plain.csv")).loadFileAsString().contains("time_utc"));
    EXPECT_FALSE(juce::File(path("plain.json")).loadFileAsString().contains("start_utc"));

    const auto skipped = measure({"20260329_023000.wav", "--time-from-name", "%Y%m%d_%H%M%S", "--time-zone",
                                  "Europe/Berlin", "--summary", "s.json"});
    EXPECT_EQ(skipped.exitStatus, 1);
    EXPECT_TRUE(skipped.output.contains("does not exist")) << skipped.output;
    const auto none = measure({"take.wav", "--clock", "--summary", "s.json"});
    EXPECT_EQ(none.exitStatus, 1);
    EXPECT_TRUE(none.output.contains("no start time")) << none.output;
    EXPECT_EQ(measure({"take.wav", "--time-zone", "Mars/Olympus", "--summary", "s.json"}).exitStatus, 2);
    EXPECT_EQ(measure({"take.wav", "--start-time", "June", "--summary", "s.json"}).exitStatus, 2);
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
    EXPECT_EQ(measure({"bursts.wav", "--summary", "s.csv", "--event-threshold", "-30"}).exitStatus, 2);
    EXPECT_EQ(measure({"bursts.wav", "--events", "e.csv"}).exitStatus, 2);
    EXPECT_EQ(measure({"bursts.wav", "--events", "e.txt", "--event-threshold", "-30"}).exitStatus, 2);
}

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
