#pragma once

#include "Input/SoundChunkStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

#include <memory>
#include <string>

/** An audio file opened for analysis: mono or stereo, with at least one sample. */
class AudioInput
{
public:
    /** Opens the file; throws AnalysisError naming the file and the reason when it cannot be used. */
    explicit AudioInput(const std::string& path);

    juce::AudioFormatReader& getReader() noexcept { return *reader; }
    int getNumChannels() const noexcept { return static_cast<int>(reader->numChannels); }
    double getSampleRate() const noexcept { return reader->sampleRate; }
    juce::int64 getLengthInSamples() const noexcept { return reader->lengthInSamples; }
    const std::string& getPath() const noexcept { return path; }

    /** The broadcast-wave origin fields of a WAV file's "bext" chunk, when it has one. */
    const std::optional<SoundChunkStream::Declared::BroadcastOrigin>& getBroadcastOrigin() const noexcept
    {
        return broadcastOrigin;
    }
    /** The Timestamp of a WAV file's GUANO metadata, when it has one. */
    const std::optional<std::string>& getGuanoTimestamp() const noexcept { return guanoTimestamp; }

    /** Reads numSamples from position into the buffer's first channels; throws on a read failure. */
    void read(juce::AudioBuffer<float>& buffer, juce::int64 position, int numSamples);

private:
    std::string path;
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::optional<SoundChunkStream::Declared::BroadcastOrigin> broadcastOrigin;
    std::optional<std::string> guanoTimestamp;
};
