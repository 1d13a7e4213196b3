#pragma once

// Runs the built tolvane-analyze in a scratch folder, as a user would, on files the tests write.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

struct RunResult
{
    int exitStatus = -1;
    juce::String output;
};

class Analyzer : public ::testing::Test
{
protected:
    juce::TemporaryFile folderName;
    juce::File folder;

    void SetUp() override
    {
        folder = folderName.getFile();
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File path(const juce::String& name) const { return folder.getChildFile(name); }

    /** Runs the analyser in the test's folder, with --quiet unless told otherwise. */
    RunResult run(juce::StringArray arguments, bool quiet = true) const
    {
        arguments.insert(0, TOLVANE_ANALYZE_PATH);
        if (quiet)
            arguments.add("--quiet");
        juce::ChildProcess process;
        RunResult result;
        if (!folder.setAsCurrentWorkingDirectory() || !process.start(arguments))
            return result;
        result.output = process.readAllProcessOutput();
        process.waitForProcessToFinish(60000);
        result.exitStatus = static_cast<int>(process.getExitCode());
        return result;
    }

    /** Writes the channels as a 32-bit float WAV file. */
    juce::File writeWav(const juce::String& name, const std::vector<std::vector<float>>& channels,
                        double sampleRate) const
    {
        juce::WavAudioFormat wav;
        return writeAs(wav, name, channels, sampleRate, 32);
    }

    /** Writes the channels in the given format. */
    juce::File writeAs(juce::AudioFormat& format, const juce::String& name,
                       const std::vector<std::vector<float>>& channels, double sampleRate, int bits,
                       const juce::StringPairArray& metadata = {}) const
    {
        const auto file = path(name);
        juce::AudioBuffer<float> buffer(static_cast<int>(channels.size()),
                                        static_cast<int>(channels[0].size()));
        for (size_t ch = 0; ch < channels.size(); ++ch)
            buffer.copyFrom(static_cast<int>(ch), 0, channels[ch].data(),
                            static_cast<int>(channels[ch].size()));
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            stream.release(), sampleRate, static_cast<unsigned int>(channels.size()), bits, metadata, 0));
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
        return file;
    }

    /** A copy of the file without its last bytes. */
    juce::File cutCopy(const juce::String& from, const juce::String& to, size_t bytesRemoved) const
    {
        juce::MemoryBlock whole;
        path(from).loadFileAsData(whole);
        path(to).replaceWithData(whole.getData(), whole.getSize() - bytesRemoved);
        return path(to);
    }

    /** Rows of a CSV file, split at commas; the header first. */
    static std::vector<juce::StringArray> readCsv(const juce::File& file)
    {
        std::vector<juce::StringArray> rows;
        juce::StringArray lines;
        file.readLines(lines);
        for (const auto& line : lines)
            if (line.isNotEmpty())
                rows.push_back(juce::StringArray::fromTokens(line, ",", ""));
        return rows;
    }
};

/** Pink noise by Paul Kellet's refined filter (within 0.05 dB of -3 dB/octave above 9 Hz). */
inline std::vector<float> pinkNoise(size_t count, float gain)
{
    std::vector<float> samples(count);
    juce::Random random(77);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto& s : samples)
    {
        const double white = random.nextDouble() * 2.0 - 1.0;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        s = static_cast<float>(gain * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362));
        b6 = white * 0.115926;
    }
    return samples;
}
