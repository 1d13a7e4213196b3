// Runs the built tolvane-analyze on generated files, as a user would, and checks its numbers,
// its picture and its handling of bad input.
#include "Analyze/AnalyzerOptions.h"
#include "Editor/TolvaneAudioProcessorEditor.h"
#include "Plugin/TolvaneAudioProcessor.h"

#include "AnalyzerFixture.h"
#include "LayoutHelpers.h"
#include "TestSignals.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>

TEST(AnalyzerOptions, ResolutionsAndNamePatterns)
{
    const std::pair<const char*, int> resolutions[] = {{"0", 0},          {"7", 7},     {"1/3", 1},
                                                       {"1/3 octave", 1}, {"1/192", 7}, {"1/1 octave", 0}};
    for (const auto& [text, resolution] : resolutions)
        EXPECT_EQ(AnalyzerOptions::parseResolution(text), resolution) << text;
    for (const char* bad : {"8", "-1", "1/4", "", "third"})
        EXPECT_FALSE(AnalyzerOptions::parseResolution(bad).has_value()) << bad;

    EXPECT_EQ(AnalyzerOptions::expand("out/{name}-levels.csv", "/music/take 1.wav"), "out/take 1-levels.csv");
    EXPECT_EQ(AnalyzerOptions::expand("{name}/{name}.png", "a.flac"), "a/a.png");
    EXPECT_EQ(AnalyzerOptions::expand("fixed.csv", "a.wav"), "fixed.csv");
}

TEST_F(Analyzer, SineAtMinusSixDecibelsReadsInItsOctaveBand)
{
    const float amplitude = std::pow(10.0f, -6.0f / 20.0f);
    writeWav("sine.wav", {testsignals::sine(440, 44100, 44100 * 5, amplitude)}, 44100);
    const auto result = run({"sine.wav", "--res", "1/1", "--summary", "sine.csv"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;

    const auto rows = readCsv(path("sine.csv"));
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0].joinIntoString(","), "band,centre_hz,label,mean_dbfs,max_dbfs,final_dbfs");
    const auto& centre = rows[6]; // band 5: 440 Hz
    EXPECT_EQ(centre[2], "440 Hz");
    // -6 dBFS peak is -9.03 dBFS RMS.
    EXPECT_NEAR(centre[3].getDoubleValue(), -9.03, 0.05);
    EXPECT_NEAR(centre[5].getDoubleValue(), -9.03, 0.05);
    // One octave away the Q = sqrt(2) band-pass is 7.4 dB down.
    for (int neighbour : {5, 7})
        EXPECT_NEAR(rows[static_cast<size_t>(neighbour)][3].getDoubleValue(), -9.03 - 7.4, 0.2) << neighbour;
}

TEST_F(Analyzer, PinkNoiseReadsFlatInThirdOctaves)
{
    // At 96 kHz: the bilinear-transform bands narrow as they near Nyquist, so at 44.1 kHz the
    // bands above about 8 kHz take in less of a broadband signal (see the closing remark in --help).
    writeWav("pink.wav", {pinkNoise(96000 * 10, 0.05f)}, 96000);
    const auto result = run({"pink.wav", "--summary", "pink.json"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;

    const auto summary = juce::JSON::parse(path("pink.json"));
    EXPECT_EQ(summary["resolution"].toString(), "1/3 octave");
    const auto* bands = summary["bands"].getArray();
    ASSERT_NE(bands, nullptr);
    ASSERT_EQ(bands->size(), 33);
    double lowest = 0, highest = -1000;
    for (const auto& band : *bands)
    {
        const double centre = band["centre_hz"];
        if (centre < 50.0 || centre > 15000.0)
            continue;
        lowest = std::min(lowest, static_cast<double>(band["mean_dbfs"]));
        highest = std::max(highest, static_cast<double>(band["mean_dbfs"]));
    }
    EXPECT_LT(highest - lowest, 1.5) << "from " << lowest << " to " << highest;
}

TEST_F(Analyzer, LevelsCsvHasOneRowPerBandAndUpdate)
{
    const auto noise = pinkNoise(44100, 0.1f);
    writeWav("noise.wav", {noise, noise}, 44100);

    for (int blockSize : {512, 100, 2048})
    {
        const auto result = run({"noise.wav", "--block", juce::String(blockSize), "--levels", "levels.csv"});
        ASSERT_EQ(result.exitStatus, 0) << result.output;

        // An update at the end of every block that completes at least 10 ms (441 samples).
        std::vector<double> updateTimes;
        int gathered = 0;
        for (int end = blockSize;; end += blockSize)
        {
            const int consumed = std::min(end, 44100);
            gathered += consumed - (end - blockSize);
            if (gathered >= 441)
            {
                updateTimes.push_back(consumed / 44100.0);
                gathered = 0;
            }
            if (end >= 44100)
                break;
        }

        const auto rows = readCsv(path("levels.csv"));
        EXPECT_EQ(rows[0].joinIntoString(","), "time_s,band,centre_hz,level,level_change");
        ASSERT_EQ(rows.size(), 1 + updateTimes.size() * 33) << blockSize;
        EXPECT_NEAR(rows[1][0].getDoubleValue(), updateTimes.front(), 1e-9);
        EXPECT_NEAR(rows.back()[0].getDoubleValue(), updateTimes.back(), 1e-9);
        EXPECT_EQ(rows.back()[1], "32");
        EXPECT_GE(rows[1][3].length(), 9) << "at least 9 significant digits: " << rows[1][3];
    }
}

TEST_F(Analyzer, PictureEqualsTheEditorsOwnRendering)
{
    // As the plug-in draws it, and with the display's other choices (the editor's graph taking
    // every level update, as the analyser follows them for the average line).
    const auto signal = testsignals::sine(1000, 48000, 48000 * 2, 0.5f);
    const auto other = pinkNoise(48000 * 2, 0.05f);
    writeWav("tone.wav", {signal, other}, 48000);
    struct Case
    {
        juce::StringArray arguments;
        std::function<void(DisplaySettings&)> choose;
    };
    const Case cases[] = {
        {{},
         [](DisplaySettings&) {
         }},
        {{"--range", "+30,-50", "--tilt", "3", "--colour", "steady", "--channel", "left", "--average"},
         [](DisplaySettings& d)
         {
             d.range = 4;
             d.tilt = 2;
             d.steadyColour = true;
             d.setChannel(ChannelView::left);
             d.average = true;
         }},
        {{"--channel", "side", "--tilt", "4.5"},
         [](DisplaySettings& d)
         {
             d.setChannel(ChannelView::side);
             d.tilt = 3;
         }},
        {{"--peak-labels", "5", "--note-axis"},
         [](DisplaySettings& d)
         {
             d.peakLabels = 2;
             d.noteAxis = true;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" ").toStdString());
        juce::StringArray arguments{"tone.wav", "--res", "2", "--time", "100", "--png", "tone.png"};
        arguments.addArray(c.arguments);
        const auto result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const auto picture = juce::ImageFileFormat::loadFrom(path("tone.png"));
        ASSERT_TRUE(picture.isValid());
        ASSERT_EQ(picture.getWidth(), 952);
        ASSERT_EQ(picture.getHeight(), 352);

        // The same state in the plug-in: open the editor, play the file, let the graph take its
        // levels.
        TolvaneAudioProcessor processor;
        auto* res = processor.parameters.getParameter("res");
        res->setValueNotifyingHost(res->convertTo0to1(2.0f));
        auto* time = processor.parameters.getParameter("time");
        time->setValueNotifyingHost(time->convertTo0to1(100.0f));
        c.choose(*processor.displaySettings);
        processor.prepareToPlay(48000, 512);
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        auto& graph = dynamic_cast<TolvaneAudioProcessorEditor&>(*editor).getSpectrumGraph();
        ASSERT_EQ(graph.getWidth(), 952);
        juce::Image own(juce::Image::RGB, 952, 352, true, juce::SoftwareImageType());
        juce::Graphics g(own);
        // The first frame after opening takes up the rebuilt layout; the ticks bring levels.
        graph.paintEntireComponent(g, false);
        for (size_t start = 0; start < signal.size(); start += 512)
        {
            const auto count = static_cast<int>(std::min<size_t>(512, signal.size() - start));
            juce::AudioBuffer<float> buffer(2, count);
            buffer.copyFrom(0, 0, signal.data() + start, count);
            buffer.copyFrom(1, 0, other.data() + start, count);
            juce::MidiBuffer midi;
            processor.processBlock(buffer, midi);
            graph.timerCallback();
        }
        graph.paintEntireComponent(g, false);

        int different = 0;
        for (int y = 0; y < 352; ++y)
            for (int x = 0; x < 952; ++x)
                different += picture.getPixelAt(x, y).getARGB() != own.getPixelAt(x, y).getARGB() ? 1 : 0;
        EXPECT_EQ(different, 0);
    }
}

TEST_F(Analyzer, TheChannelChoiceAppliesToEveryOutput)
{
    // A tone in the left channel only: left reads 6.02 dB over the mean, right nothing; a mono
    // input offers only the mean.
    writeWav("left.wav", {testsignals::sine(1000, 48000, 48000, 0.5f), std::vector<float>(48000, 0.0f)},
             48000);
    writeWav("mono.wav", {testsignals::sine(1000, 48000, 48000, 0.5f)}, 48000);
    std::map<std::string, double> toneBand;
    size_t toneRow = 0;
    for (const char* channel : {"mid", "left", "right", "side"})
    {
        const auto result = run({"left.wav", "--channel", channel, "--summary", "s.csv"});
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const auto rows = readCsv(path("s.csv"));
        if (toneRow == 0) // the mean's loudest band
            for (size_t row = 1; row < rows.size(); ++row)
                if (toneRow == 0 || rows[row][3].getDoubleValue() > rows[toneRow][3].getDoubleValue())
                    toneRow = row;
        toneBand[channel] = rows[toneRow][3].getDoubleValue();
    }
    ASSERT_GT(toneBand["mid"], -20.0);
    EXPECT_NEAR(toneBand["left"] - toneBand["mid"], 6.02, 0.05);
    EXPECT_NEAR(toneBand["side"], toneBand["mid"], 0.01);
    EXPECT_LT(toneBand["right"], -150.0);

    const auto mono = run({"mono.wav", "--channel", "side", "--summary", "m.csv"});
    EXPECT_EQ(mono.exitStatus, 1);
    EXPECT_TRUE(mono.output.contains("mono.wav: --channel side needs two channels")) << mono.output;
    for (const auto& [arguments, message] : std::vector<std::pair<juce::StringArray, const char*>>{
             {{"left.wav", "--range", "30,-60", "--png", "p.png"}, "--range: '30,-60'"},
             {{"left.wav", "--tilt", "2", "--png", "p.png"}, "--tilt: '2'"},
             {{"left.wav", "--channel", "centre", "--summary", "s.csv"}, "--channel"},
             {{"left.wav", "--average", "--summary", "s.csv"},
              "--average: the line is drawn into the picture"},
             {{"left.wav", "--peak-labels", "4", "--png", "p.png"}, "--peak-labels"},
             {{"left.wav", "--peak-labels", "3", "--summary", "s.csv"},
              "--peak-labels: the labels are drawn into the picture and listed in a JSON summary"},
             {{"left.wav", "--note-axis", "--summary", "s.csv"},
              "--note-axis: the axis is drawn into the picture"}})
    {
        const auto result = run(arguments);
        EXPECT_EQ(result.exitStatus, 2) << arguments.joinIntoString(" ");
        EXPECT_TRUE(result.output.contains(message)) << result.output;
    }
}

TEST_F(Analyzer, SharpBandsShowAToneWhereItIs)
{
    // A tone at the centre of a third-octave band (the grid's, from 440 Hz): with sharp bands the
    // bands two away read at least 40 dB below it, with the display's one biquad per band less
    // than 20 dB.
    const double centre = 440.0 * std::pow(2.0, 4.0 / 3.0);
    writeWav("tone.wav", {testsignals::sine(centre, 48000, 96000, 0.5f)}, 48000);
    for (const bool sharp : {false, true})
    {
        juce::StringArray arguments{"tone.wav", "--summary", "s.csv"};
        if (sharp)
            arguments.add("--sharp");
        const auto result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const auto rows = readCsv(path("s.csv"));
        size_t tone = 1;
        for (size_t row = 1; row < rows.size(); ++row)
            if (rows[row][3].getDoubleValue() > rows[tone][3].getDoubleValue())
                tone = row;
        ASSERT_NEAR(rows[tone][1].getDoubleValue(), centre, 0.01);
        for (const size_t other : {tone - 2, tone + 2})
        {
            const double below = rows[tone][3].getDoubleValue() - rows[other][3].getDoubleValue();
            if (sharp)
                EXPECT_GT(below, 40.0) << rows[other][1];
            else
                EXPECT_LT(below, 20.0) << rows[other][1];
        }
    }
}

TEST_F(Analyzer, AJsonSummaryListsThePeaksThePictureLabels)
{
    // Tones at 100, 440 and 3000 Hz at thirds with sharp bands, 3 s: the summary names the three
    // (3000 Hz is F#7 +23; the old parabola read 2958 Hz, F#7 -1), strongest first, with the
    // levels of their bands; the same with a picture; without --peak-labels no "peaks" at all.
    std::vector<float> mix(48000 * 3);
    const std::vector<std::pair<double, float>> tones{{100.0, 0.3f}, {440.0, 0.2f}, {3000.0, 0.1f}};
    for (const auto& [frequency, amplitude] : tones)
    {
        const auto sine = testsignals::sine(frequency, 48000, mix.size(), amplitude);
        for (size_t n = 0; n < mix.size(); ++n)
            mix[n] += sine[n];
    }
    writeWav("tones.wav", {mix}, 48000);
    for (const bool picture : {false, true})
    {
        juce::StringArray arguments{"tones.wav", "--sharp", "--peak-labels", "3", "--summary", "s.json"};
        if (picture)
            arguments.addArray({"--png", "p.png"});
        const auto result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const auto peaks = juce::JSON::parse(path("s.json"))["peaks"];
        ASSERT_TRUE(peaks.isArray());
        ASSERT_EQ(peaks.size(), 3);
        for (int i = 0; i < 3; ++i)
        {
            const auto& [frequency, amplitude] = tones[static_cast<size_t>(i)];
            EXPECT_NEAR(1200.0 * std::log2(static_cast<double>(peaks[i]["frequency_hz"]) / frequency), 0.0,
                        1.0)
                << frequency;
            // The tone's band reads the tone (less its filter's gain there) as dBFS of its RMS.
            EXPECT_NEAR(static_cast<double>(peaks[i]["level_dbfs"]),
                        20.0 * std::log10(amplitude / std::sqrt(2.0)), 1.0)
                << frequency;
        }
        EXPECT_EQ(peaks[2]["note"].toString(), "F#7");
        EXPECT_EQ(static_cast<int>(peaks[2]["cents"]), 23);
        EXPECT_EQ(peaks[1]["note"].toString(), "A4");
        EXPECT_EQ(static_cast<int>(peaks[1]["cents"]), 0);
    }
    ASSERT_EQ(run({"tones.wav", "--sharp", "--summary", "plain.json"}).exitStatus, 0);
    EXPECT_FALSE(juce::JSON::parse(path("plain.json")).hasProperty("peaks"));
}

TEST_F(Analyzer, PeakMarksInThePictureHoldTwoSecondsThenFall)
{
    // 1 s of an 880 Hz tone growing louder, so its bar is highest as it ends, then 3.5 s of
    // silence: at 2.5 s the mark still stands where the bar reached; at the end (2 s held, 1.5 s
    // falling) it is 30 dB lower. Without --peaks, no marks.
    auto samples = testsignals::sine(880, 48000, 48000, 0.5f);
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] *= 0.5f + 0.5f * static_cast<float>(n) / 48000.0f;
    samples.resize(48000 * 9 / 2, 0.0f);
    writeWav("burst.wav", {samples}, 48000);
    for (const auto& arguments : {juce::StringArray{"--at", "1", "--png", "playing.png"},
                                  juce::StringArray{"--at", "2.5", "--png", "plain.png"},
                                  juce::StringArray{"--at", "2.5", "--peaks", "--png", "held.png"},
                                  juce::StringArray{"--peaks", "--png", "fallen.png"}})
    {
        juce::StringArray all{"burst.wav", "--res", "0"};
        all.addArray(arguments);
        const auto result = run(all);
        ASSERT_EQ(result.exitStatus, 0) << all.joinIntoString(" ") << ": " << result.output;
    }
    const auto load = [&](const char* name)
    {
        return juce::ImageFileFormat::loadFrom(path(name));
    };
    const auto playing = load("playing.png");
    ASSERT_TRUE(playing.isValid());

    // The middle of the tone's bar, the tallest, and its top while the tone plays.
    const auto barTop = [](const juce::Image& image, int x)
    {
        for (int y = 0; y < image.getHeight() - 30; ++y)
            if (image.getPixelAt(x, y).getARGB() != 0xff080808)
                return y;
        return image.getHeight();
    };
    int firstX = 100, lastX = 100;
    for (int x = 100; x < playing.getWidth(); ++x)
    {
        if (barTop(playing, x) < barTop(playing, firstX))
            firstX = lastX = x;
        else if (barTop(playing, x) == barTop(playing, firstX))
            lastX = x;
    }
    const int toneX = (firstX + lastX) / 2;
    const int toneTop = barTop(playing, toneX);
    ASSERT_LT(toneTop, 100);
    const auto markTop = [&](const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt(toneX, y).getARGB() == 0xffe8e8e8)
                return y;
        return -1;
    };
    EXPECT_EQ(markTop(load("plain.png")), -1);
    EXPECT_GT(barTop(load("plain.png"), toneX), toneTop + 100) << "the bar itself has fallen";
    EXPECT_NEAR(markTop(load("held.png")), toneTop - 1, 1);
    const float pxPerDb = 351.0f / 80.0f;
    EXPECT_NEAR(static_cast<float>(markTop(load("fallen.png"))),
                static_cast<float>(toneTop - 1) + 30.0f * pxPerDb, 2.0f);

    const auto alone = run({"burst.wav", "--peaks", "--summary", "s.csv"});
    EXPECT_EQ(alone.exitStatus, 2);
    EXPECT_TRUE(alone.output.contains("--peaks")) << alone.output;
}

TEST_F(Analyzer, BadInputIsReportedAndLeavesOutputsAlone)
{
    writeWav("good.wav", {testsignals::sine(440, 44100, 44100)}, 44100);
    path("text.wav").replaceWithText("this is not audio");
    writeWav("empty.wav", {std::vector<float>()}, 44100);
    {
        juce::MemoryBlock whole;
        path("good.wav").loadFileAsData(whole);
        path("cut.wav").replaceWithData(whole.getData(), whole.getSize() / 2);
    }
    writeWav("quad.wav",
             {std::vector<float>(4410), std::vector<float>(4410), std::vector<float>(4410),
              std::vector<float>(4410)},
             44100);
    path("out.csv").replaceWithText("keep");

    struct Case
    {
        juce::StringArray arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"missing.wav", "--summary", "out.csv"}, 1, "missing.wav: no such file"},
        {{"text.wav", "--summary", "out.csv"}, 1, "text.wav: not a WAV, AIFF, FLAC or Ogg Vorbis file"},
        {{"empty.wav", "--summary", "out.csv"}, 1, "empty.wav: contains no audio"},
        {{"cut.wav", "--summary", "out.csv"}, 1, "cut.wav: the audio data is cut short"},
        {{"quad.wav", "--summary", "out.csv"}, 1, "quad.wav: has 4 channels"},
        {{"good.wav", "--summary", "no-folder/out.csv"}, 1, "no-folder/out.csv: cannot be written"},
        {{"good.wav", "--time", "5", "--summary", "out.csv"}, 2, "--time"},
        {{"good.wav", "--res", "9", "--summary", "out.csv"}, 2, "--res"},
        {{"good.wav", "--block", "0", "--summary", "out.csv"}, 2, "--block"},
        {{"good.wav", "--size", "10x10", "--png", "out.png"}, 2, "--size"},
        {{"good.wav", "--summary", "out.txt"}, 2, "--summary"},
        {{"good.wav"}, 2, "nothing to write"},
        {{"good.wav", "text.wav", "--summary", "out.csv"}, 2, "must contain {name}"},
    };
    for (const auto& c : cases)
    {
        const auto result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, c.status) << c.arguments.joinIntoString(" ") << "\n" << result.output;
        EXPECT_TRUE(result.output.contains(c.message)) << result.output;
        EXPECT_EQ(path("out.csv").loadFileAsString(), "keep") << c.arguments.joinIntoString(" ");
    }
    // No temporary files are left behind.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, "*.tmp").size(), 0);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, ".*"), 0);
}

TEST_F(Analyzer, OneBadInputDoesNotStopTheOthers)
{
    writeWav("first.wav", {testsignals::sine(440, 44100, 22050)}, 44100);
    writeWav("third.wav", {testsignals::sine(880, 44100, 22050)}, 44100);
    const auto result = run({"first.wav", "second.wav", "third.wav", "--summary", "{name}-summary.csv"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(result.output.contains("second.wav: no such file")) << result.output;
    EXPECT_TRUE(path("first-summary.csv").existsAsFile());
    EXPECT_TRUE(path("third-summary.csv").existsAsFile());
    EXPECT_FALSE(path("second-summary.csv").exists());
}

TEST_F(Analyzer, DemoWritesEveryOutput)
{
    const auto result = run({"--demo", "demo"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    for (const char* name :
         {"demo.wav", "demo-levels.csv", "demo-summary.json", "demo-summary.csv", "demo-spectrum.png"})
        EXPECT_GT(path("demo").getChildFile(name).getSize(), 100) << name;

    // The tones stand out of the pink noise in their bands.
    const auto rows = readCsv(path("demo").getChildFile("demo-summary.csv"));
    const auto level = [&rows](const char* label)
    {
        for (const auto& row : rows)
            if (row[2] == label)
                return row[3].getDoubleValue();
        return -1000.0;
    };
    EXPECT_GT(level("440 Hz"), level("277 Hz") + 6.0);
    EXPECT_GT(level("110 Hz"), level("175 Hz") + 6.0) << "the 100 Hz tone lies nearest the 110 Hz band";

    const auto help = run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_TRUE(help.output.contains("{name}"));
    const auto version = run({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_TRUE(version.output.contains("1.0.2"));
}

TEST_F(Analyzer, FilesCutShortAreReportedInEveryFormat)
{
    // Each format written whole, then cut: the whole file is analysed, the cut one reported.
    const std::vector<std::vector<float>> audio{testsignals::sine(440, 44100, 44100),
                                                testsignals::sine(660, 44100, 44100)};
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case
    {
        juce::AudioFormat* format;
        const char* name;
        int bits;
        size_t bytesRemoved; // 0: half the file
    };
    const Case cases[] = {{&wav, "whole.wav", 16, 20},
                          {&wav, "whole-float.wav", 32, 0},
                          {&aiff, "whole.aiff", 24, 20},
                          {&flac, "whole.flac", 16, 0},
                          {&ogg, "whole.ogg", 16, 300}};
    for (const auto& c : cases)
    {
        writeAs(*c.format, c.name, audio, 44100, c.bits);
        const auto size = static_cast<size_t>(path(c.name).getSize());
        const juce::String cutName = juce::String("cut-") + c.name;
        cutCopy(c.name, cutName, c.bytesRemoved != 0 ? c.bytesRemoved : size / 2);

        const auto whole = run({c.name, "--summary", "whole.csv"});
        EXPECT_EQ(whole.exitStatus, 0) << c.name << ": " << whole.output;
        const auto cut = run({cutName, "--summary", "cut.csv"});
        EXPECT_EQ(cut.exitStatus, 1) << cutName << ": " << cut.output;
        EXPECT_TRUE(cut.output.contains(cutName + ": the audio data is cut short")) << cut.output;
        EXPECT_FALSE(path("cut.csv").exists()) << cutName;
    }
}

TEST_F(Analyzer, OutputsNeverReplaceInputsOrEachOther)
{
    // Refused before any work, with status 2; the input stays as it was.
    writeWav("in.wav", {testsignals::sine(440, 44100, 4410)}, 44100);
    writeWav("other.wav", {testsignals::sine(440, 44100, 4410)}, 44100);
    ASSERT_TRUE(path("in.wav").createSymbolicLink(path("link.wav"), true));
    ASSERT_TRUE(path("sub").createDirectory());
    const auto original = path("in.wav").loadFileAsString();
    const juce::StringArray cases[] = {
        {"in.wav", "--levels", "in.wav"},
        {"in.wav", "--levels", "./sub/../in.wav"},
        {"in.wav", "--png", "link.wav"},
        {"in.wav", "--levels", "o.csv", "--summary", "o.csv"},
        {"in.wav", "other.wav", "--levels", "{name}.csv", "--summary", "{name}.csv"},
    };
    for (const auto& arguments : cases)
    {
        const auto result = run(arguments);
        EXPECT_EQ(result.exitStatus, 2) << arguments.joinIntoString(" ") << "\n" << result.output;
        EXPECT_TRUE(result.output.contains("refusing to overwrite")) << result.output;
        EXPECT_EQ(path("in.wav").loadFileAsString(), original) << arguments.joinIntoString(" ");
        EXPECT_FALSE(path("o.csv").exists());
    }
}

TEST_F(Analyzer, OptionsAndInputsThatAreNotWhatTheySeem)
{
    writeWav("good.wav", {testsignals::sine(440, 44100, 4410)}, 44100);
    writeWav("short.wav", {testsignals::sine(440, 44100, 400)}, 44100);
    ASSERT_TRUE(path("folder.wav").createDirectory());
    struct Case
    {
        juce::StringArray arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"good.wav", "--time", "nan", "--summary", "out.csv"}, 2, "--time: not a number"},
        {{"good.wav", "--at", "nan", "--png", "out.png"}, 2, "--at: not a number"},
        {{"folder.wav", "--summary", "out.csv"}, 1, "folder.wav: is a folder, not an audio file"},
        {{"short.wav", "--summary", "out.csv"}, 1, "short.wav: is too short to measure (400 samples"},
        {{"measure", "short.wav", "--summary", "out.csv"},
         1,
         "short.wav: is too short to measure (400 samples"},
        {{"good.wav", "--size", "99999999999x100", "--png", "out.png"},
         2,
         "--size: '99999999999x100' is not WxH"},
        {{"good.wav", "--at", "1e19", "--png", "at.png"},
         0,
         "--at 1e+19 s lies past the end of the input (0.1 s)"},
        {{"good.wav", "--summary", "-"}, 0, "band,centre_hz,label"},
    };
    for (const auto& c : cases)
    {
        const auto result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, c.status) << c.arguments.joinIntoString(" ") << "\n" << result.output;
        EXPECT_TRUE(result.output.contains(c.message)) << result.output;
        EXPECT_FALSE(path("out.csv").exists());
        EXPECT_FALSE(path("-").exists());
    }
    // A time past the end draws the end, as a picture without --at does.
    ASSERT_EQ(run({"good.wav", "--png", "end.png"}).exitStatus, 0);
    EXPECT_EQ(path("at.png").loadFileAsString(), path("end.png").loadFileAsString());
}

TEST_F(Analyzer, NonFiniteSamplesAreCountedInAWarning)
{
    auto samples = testsignals::sine(440, 44100, 44100);
    for (size_t i = 1000; i < 1100; ++i)
        samples[i] =
            i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    writeWav("nan.wav", {samples}, 44100);
    const auto result = run({"nan.wav", "--summary", "out.json"});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_TRUE(result.output.contains("warning: nan.wav: 100 samples are not finite")) << result.output;
    // The analysis recovered: the 440 Hz band's final level is that of the sine.
    EXPECT_TRUE(path("out.json").loadFileAsString().contains("\"final_dbfs\": -3.0"))
        << path("out.json").loadFileAsString();
}

TEST_F(Analyzer, AnInterruptLeavesNoTemporaryFile)
{
    // A long analysis writing a large levels file, ended by a signal once its temporary file
    // exists: an interrupt, a hang-up (the terminal closed), a quit, a broken pipe, a termination.
    writeWav("long.wav", {testsignals::sine(440, 48000, 48000 * 120)}, 48000);
    const struct
    {
        const char* name;
        int number;
    } signals[] = {{"INT", 2}, {"HUP", 1}, {"QUIT", 3}, {"PIPE", 13}, {"TERM", 15}};
    for (const auto& [name, number] : signals)
    {
        const auto command = "ulimit -c 0; cd '" + folder.getFullPathName() + "' && " + TOLVANE_ANALYZE_PATH +
                             " long.wav --res 7 --levels out.csv --quiet & pid=$!; cd '" +
                             folder.getFullPathName() +
                             "'; for i in $(seq 200); do ls -a | grep -q '^\\.out' && echo started && break; "
                             "sleep 0.05; done; kill -" +
                             name + " $pid; wait $pid; echo status $?";
        juce::ChildProcess shell;
        ASSERT_TRUE(shell.start(juce::StringArray{"/bin/sh", "-c", command}));
        const auto output = shell.readAllProcessOutput();
        EXPECT_TRUE(output.contains("started")) << name << ": " << output;
        // Ended by the signal, as the signal would have ended it.
        EXPECT_TRUE(output.contains("status " + juce::String(128 + number))) << name << ": " << output;
        const auto leftovers = folder.findChildFiles(juce::File::findFiles, false, "*");
        for (const auto& file : leftovers)
            EXPECT_EQ(file.getFileName(), "long.wav") << name << ": left behind: " << file.getFileName();
    }
}

TEST_F(Analyzer, AFullDiskIsReportedWithTheSystemsReason)
{
    // A 64 KiB file system (tmpfs, when this machine lets the test mount one) fills up long before
    // the levels of ten seconds at 1/192 octave are written.
    writeWav("ten.wav", {testsignals::sine(440, 48000, 480000)}, 48000);
    const auto small = path("small");
    ASSERT_TRUE(small.createDirectory());
    const auto mount = "mount -t tmpfs -o size=64k tmpfs '" + small.getFullPathName() + "' 2>/dev/null";
    if (std::system(mount.toRawUTF8()) != 0)
        GTEST_SKIP() << "cannot mount a small file system here";

    const auto result = run({"ten.wav", "--res", "7", "--levels", "small/out.csv"});
    const auto left = small.findChildFiles(juce::File::findFiles, false, "*");
    std::system(("umount '" + small.getFullPathName() + "'").toRawUTF8());

    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_TRUE(result.output.contains("small/out.csv: cannot be written (No space left on device)"))
        << result.output;
    EXPECT_EQ(left.size(), 0) << "a partial file was left";
}

TEST_F(Analyzer, SpectrogramShowsTheWholeInputOldestAtTheBottom)
{
    // 1 kHz for a second, then 2 kHz for a second: the picture's lowest rows (the start) show the
    // 1 kHz band brighter than the 2 kHz band, its top rows (the end) the other way round, in the
    // spectrogram's colours; with --note-axis the axis names C notes.
    auto signal = testsignals::sine(1000, 48000, 48000, 0.5f);
    const auto upper = testsignals::sine(2000, 48000, 48000, 0.5f);
    signal.insert(signal.end(), upper.begin(), upper.end());
    writeWav("move.wav", {signal}, 48000);
    const auto result = run({"move.wav", "--res", "3", "--spectrogram", "move.png", "--note-axis"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const auto picture = juce::ImageFileFormat::loadFrom(path("move.png"));
    ASSERT_TRUE(picture.isValid());
    ASSERT_EQ(picture.getWidth(), 952);
    ASSERT_EQ(picture.getHeight(), 352);

    BandLayout layout(3);
    layout.computeBands(48000);
    const auto shape = SpectrumGeometry::barsFor(952, layout.bands.size());
    const auto xOf = [&](double frequency)
    {
        return static_cast<int>(static_cast<float>(layouthelpers::bandNearest(layout, frequency)) *
                                    (shape.barWidth + shape.gap) +
                                shape.barWidth * 0.5f);
    };
    const auto brightness = [&](int x, int y)
    {
        return picture.getPixelAt(x, y).getPerceivedBrightness();
    };
    for (const int y : {40, 80, 120}) // the second second
        EXPECT_GT(brightness(xOf(2000), y), brightness(xOf(1000), y) + 0.15f) << y;
    for (const int y : {200, 240, 280}) // the first
        EXPECT_GT(brightness(xOf(1000), y), brightness(xOf(2000), y) + 0.15f) << y;
    // Every picture pixel of the tone's band is a colour of the map: blue-violet to yellow, never grey.
    const auto pixel = picture.getPixelAt(xOf(2000), 60);
    EXPECT_GT(pixel.getSaturation(), 0.3f);
}

TEST_F(Analyzer, CompareMeasuresASecondInputBesideEachInput)
{
    // Noise against the same noise: a difference of 0 in every band; against it 6 dB lower (half
    // the amplitude): 6.02 dB in every band within 0.05 dB. The levels CSV carries the compare level
    // and the difference at every update while the compare input lasts, and empty fields after a
    // shorter one has ended; the picture draws its levels as a line; another rate is refused.
    const auto main = pinkNoise(48000 * 2, 0.3f);
    auto quieter = main;
    for (auto& sample : quieter)
        sample *= 0.5f;
    writeWav("mix.wav", {main}, 48000);
    writeWav("same.wav", {main}, 48000);
    writeWav("quieter.wav", {quieter}, 48000);
    writeWav("short.wav", {std::vector<float>(quieter.begin(), quieter.begin() + 24000)}, 48000);
    writeWav("other-rate.wav", {main}, 44100);
    for (const auto& [reference, expected] : {std::pair{"same.wav", 0.0}, std::pair{"quieter.wav", 6.02}})
    {
        SCOPED_TRACE(reference);
        const auto result = run({"mix.wav", "--compare", reference, "--summary", "s.csv"});
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const auto rows = readCsv(path("s.csv"));
        ASSERT_GT(rows.size(), 20u);
        ASSERT_EQ(rows[0].joinIntoString(","), "band,centre_hz,label,mean_dbfs,max_dbfs,final_dbfs,"
                                               "compare_mean_dbfs,difference_db");
        for (size_t row = 1; row < rows.size(); ++row)
        {
            if (rows[row][3].getDoubleValue() > -100.0)
            {
                EXPECT_NEAR(rows[row][7].getDoubleValue(), expected, expected == 0.0 ? 1e-9 : 0.05) << row;
            }
        }
    }

    const auto shorter = run({"mix.wav", "--compare", "short.wav", "--levels", "l.csv", "--png", "p.png"});
    ASSERT_EQ(shorter.exitStatus, 0) << shorter.output;
    const auto levels = readCsv(path("l.csv"));
    ASSERT_EQ(levels[0].joinIntoString(","),
              "time_s,band,centre_hz,level,level_change,compare_level,difference_db");
    size_t compared = 0, after = 0;
    for (size_t row = 1; row < levels.size(); ++row)
    {
        const double time = levels[row][0].getDoubleValue();
        if (time < 0.45)
            compared += levels[row][5].isNotEmpty() ? 1 : 0;
        else if (time > 0.55)
        {
            EXPECT_TRUE(levels[row][5].isEmpty() && levels[row][6].isEmpty()) << row;
            ++after;
        }
    }
    EXPECT_GT(compared, 1000u);
    EXPECT_GT(after, 1000u);
    const auto picture = juce::ImageFileFormat::loadFrom(path("p.png"));
    ASSERT_TRUE(picture.isValid());
    int lineColour = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            lineColour += picture.getPixelAt(x, y).getARGB() == 0xffff6ad5u ? 1 : 0;
    EXPECT_GT(lineColour, 100) << "the compare line";

    const auto refused = run({"mix.wav", "--compare", "other-rate.wav", "--summary", "s.csv"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_TRUE(refused.output.contains("another sample rate")) << refused.output;
}
