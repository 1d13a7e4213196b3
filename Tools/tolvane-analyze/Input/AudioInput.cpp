#include "Input/AudioInput.h"

#include "Input/AnalysisError.h"
#include "Input/CompletenessCheck.h"
#include "Input/Float64SampleReader.h"
#include "Input/SoundChunkStream.h"

#include <cmath>
#include <optional>

namespace
{
bool isWaveOrAiff(const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
}

// The framework's WAV and AIFF readers decode 8, 16, 24 and 32 bits. Other sizes they pass over as
// silence, fewer than 8 leave them zero bytes per frame to divide by, and a frame larger than their
// read buffer leaves them reading no frame at all, for ever.
bool hasReadableSampleSize(const juce::AudioFormatReader& reader)
{
    const auto bits = reader.bitsPerSample;
    if (isWaveOrAiff(reader))
        return bits == 8 || bits == 16 || bits == 24 || bits == 32 ||
               (bits == 64 && reader.usesFloatingPointData);
    return bits >= 8;
}

// A WAV format chunk states the frame size twice and the byte rate once more: in an undamaged file of
// linear or float samples they agree. The reader trusts some and not others, so a file where they
// disagree would be read at a wrong interpretation.
std::optional<std::string>
findFormatContradiction(const std::optional<SoundChunkStream::WavFormatFields>& format)
{
    if (!format || !(format->formatTag == 1 || format->formatTag == 3 || format->formatTag == 0xFFFE))
        return std::nullopt;
    const auto bytesPerSample = (format->bitsPerSample + 7) / 8;
    if (format->blockAlign != format->channels * bytesPerSample)
        return "its format chunk declares " + std::to_string(format->blockAlign) + " bytes per frame for " +
               std::to_string(format->channels) + " channels of " + std::to_string(format->bitsPerSample) +
               " bits";
    if (static_cast<juce::uint64>(format->bytesPerSecond) !=
        static_cast<juce::uint64>(format->sampleRate) * static_cast<juce::uint64>(format->blockAlign))
        return "its format chunk declares " + std::to_string(format->bytesPerSecond) +
               " bytes per second, not its rate of " + std::to_string(format->sampleRate) + " Hz times " +
               std::to_string(format->blockAlign) + " bytes per frame";
    return std::nullopt;
}
/** A reader for 64-bit float samples (WAV float, AIFF-C "fl64"), which the framework's readers
    refuse; nothing for any other file. */
std::unique_ptr<juce::AudioFormatReader> float64Reader(const juce::File& file,
                                                       const SoundChunkStream::Declared& declared)
{
    if (!declared.sampleDataOffset || !declared.channels || *declared.channels < 1)
        return nullptr;
    const auto channels = static_cast<unsigned int>(*declared.channels);
    const auto frameBytes = static_cast<juce::uint64>(channels) * 8;
    const auto& format = declared.wavFormat;
    if (format && declared.wavFloatSamples && format->bitsPerSample == 64 && declared.wavDataBytes &&
        format->sampleRate > 0)
        return std::make_unique<Float64SampleReader>(
            std::make_unique<juce::FileInputStream>(file), "WAV file",
            static_cast<double>(format->sampleRate), channels, *declared.sampleDataOffset,
            static_cast<juce::int64>(*declared.wavDataBytes / frameBytes), false);
    if ((declared.aiffCompression == "fl64" || declared.aiffCompression == "FL64") &&
        declared.aiffBits == 64 && declared.aiffSampleRate && declared.aiffFrames)
        return std::make_unique<Float64SampleReader>(std::make_unique<juce::FileInputStream>(file),
                                                     "AIFF file", *declared.aiffSampleRate, channels,
                                                     *declared.sampleDataOffset, *declared.aiffFrames, true);
    return nullptr;
}
} // namespace

AudioInput::AudioInput(const std::string& inputPath) : path(inputPath)
{
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path)));
    if (file.isDirectory())
        throw AnalysisError(path + ": is a folder, not an audio file");
    if (!file.existsAsFile())
        throw AnalysisError(path + ": no such file");

    // WAV and AIFF files reach the framework's readers without their metadata chunks.
    auto stream = SoundChunkStream::open(file);
    if (stream == nullptr)
        throw AnalysisError(path + ": cannot be read");

    // Only mono and stereo are analysed: a WAV or AIFF file declaring more channels is refused
    // before the framework's reader builds a channel layout for it (which, for hundreds of
    // channels, steps outside its own channel type).
    SoundChunkStream::Declared declared;
    if (const auto* chunks = dynamic_cast<const SoundChunkStream*>(stream.get()))
        declared = chunks->getDeclared();
    broadcastOrigin = declared.broadcastOrigin;
    guanoTimestamp = declared.guanoTimestamp;
    if (declared.channels && *declared.channels > 2)
        throw AnalysisError(path + ": has " + std::to_string(*declared.channels) +
                            " channels; only mono and stereo are supported");
    // A negative rate is corrupt, and the reader divides by it while parsing the header.
    if (declared.negativeSampleRate)
        throw AnalysisError(path + ": declares a negative sample rate; the file is corrupt");

    // An RF64 data size beyond the file: cut short, and the reader would add it to a position.
    if (declared.rf64DataSizeBeyondFile)
        throw AnalysisError(path + ": the audio data is cut short (its RF64 header declares " +
                            std::to_string(*declared.rf64DataSizeBeyondFile) +
                            " bytes of samples, more than the file holds)");
    if (const auto contradiction = findFormatContradiction(declared.wavFormat))
        throw AnalysisError(path + ": " + *contradiction + "; the file is corrupt");

    formats.registerBasicFormats(); // WAV, AIFF, FLAC, Ogg Vorbis
    if (auto wide = float64Reader(file, declared))
        reader = std::move(wide);
    else
        reader.reset(formats.createReaderFor(std::move(stream)));
    if (reader == nullptr)
        throw AnalysisError(path + ": not a WAV, AIFF, FLAC or Ogg Vorbis file, or its data is corrupt");

    if (!(reader->sampleRate > 0.0) || !std::isfinite(reader->sampleRate))
        throw AnalysisError(path + ": the file gives no valid sample rate");
    if (!hasReadableSampleSize(*reader))
        throw AnalysisError(path + ": declares " + std::to_string(reader->bitsPerSample) +
                            " bits per sample; the file is corrupt or its sample format is not supported" +
                            (isWaveOrAiff(*reader)
                                 ? " (WAV and AIFF files are read at 8, 16, 24 or 32 bits, and 64-bit floats)"
                                 : ""));
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw AnalysisError(path + ": has " + std::to_string(reader->numChannels) +
                            " channels; only mono and stereo are supported");
    // The framework reads a file whose data is cut short as if silence followed: check the file's
    // own structure against what its header declares.
    if (const auto shortfall = CompletenessCheck::findShortfall(
            file, reader->getFormatName(), reader->lengthInSamples, reader->numChannels,
            reader->bitsPerSample, declared.sampleDataOffset, declared.aiffSampleBytes, declared.aiffFrames))
        throw AnalysisError(path + ": " + *shortfall);
    if (reader->lengthInSamples <= 0)
        throw AnalysisError(path + ": contains no audio");
}

void AudioInput::read(juce::AudioBuffer<float>& buffer, juce::int64 position, int numSamples)
{
    if (!reader->read(&buffer, 0, numSamples, position, true, true))
        throw AnalysisError(path + ": the audio data is corrupt or cut short");
}
