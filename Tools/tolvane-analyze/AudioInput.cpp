#include "AudioInput.h"

#include "AnalysisError.h"

#include <cmath>

AudioInput::AudioInput(const std::string& inputPath) : path(inputPath)
{
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path)));
    if (!file.existsAsFile())
        throw AnalysisError(path + ": no such file");

    auto stream = file.createInputStream();
    if (stream == nullptr || stream->failedToOpen())
        throw AnalysisError(path + ": cannot be read");

    formats.registerBasicFormats(); // WAV, AIFF, FLAC, Ogg Vorbis
    reader.reset(formats.createReaderFor(std::move(stream)));
    if (reader == nullptr)
        throw AnalysisError(path + ": not a WAV, AIFF, FLAC or Ogg Vorbis file, or its data is corrupt");

    if (!(reader->sampleRate > 0.0) || !std::isfinite(reader->sampleRate))
        throw AnalysisError(path + ": the file gives no valid sample rate");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw AnalysisError(path + ": has " + std::to_string(reader->numChannels) +
                            " channels; only mono and stereo are supported");
    if (reader->lengthInSamples <= 0)
        throw AnalysisError(path + ": contains no audio");

    // The framework reads a WAV or AIFF file whose data is cut short as if silence followed. Catch
    // that: the uncompressed samples the header announces must fit in the file.
    const auto formatName = reader->getFormatName();
    if (formatName == "WAV file" || formatName == "AIFF file")
    {
        constexpr juce::int64 smallestHeader = 12;
        const auto bytesPerFrame =
            static_cast<juce::int64>(reader->numChannels) * ((reader->bitsPerSample + 7) / 8);
        if (file.getSize() < reader->lengthInSamples * bytesPerFrame + smallestHeader)
            throw AnalysisError(path +
                                ": the audio data is cut short (the file is smaller than its header says)");
    }
}

void AudioInput::read(juce::AudioBuffer<float>& buffer, juce::int64 position, int numSamples)
{
    if (!reader->read(&buffer, 0, numSamples, position, true, true))
        throw AnalysisError(path + ": the audio data is corrupt or cut short");
}
