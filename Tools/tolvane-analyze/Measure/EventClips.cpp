#include "Measure/EventClips.h"

#include "Input/AnalysisError.h"
#include "Input/AudioInput.h"
#include "Output/BorrowedStream.h"
#include "Output/OutputFile.h"

#include <algorithm>

void EventClips::write(AudioInput& input, int64_t from, int64_t to, const std::string& path)
{
    auto& reader = input.getReader();
    from = std::clamp<int64_t>(from, 0, reader.lengthInSamples);
    to = std::clamp<int64_t>(to, from, reader.lengthInSamples);
    const bool floating = reader.usesFloatingPointData || reader.bitsPerSample > 24;
    const int bits = floating ? 32 : (reader.bitsPerSample <= 16 ? 16 : 24);
    // A name the program makes from the event: a regular file only, never an input.
    OutputFile file(path, OutputFile::Kind::regularFile);
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<BorrowedStream>(file.stream());
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), reader.sampleRate, reader.numChannels, bits, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer's now
    if (writer == nullptr)
        throw AnalysisError(path + ": a WAV file of " + std::to_string(reader.numChannels) + " channels at " +
                            std::to_string(bits) + " bits cannot be written");
    constexpr int block = 8192;
    juce::HeapBlock<int> storage(static_cast<size_t>(block) * reader.numChannels);
    std::vector<int*> channels(reader.numChannels);
    for (size_t c = 0; c < channels.size(); ++c)
        channels[c] = storage.get() + c * block;
    const bool converted = floating && !reader.usesFloatingPointData; // 32-bit integers into float
    for (int64_t position = from; position < to; position += block)
    {
        const auto count = static_cast<int>(std::min<int64_t>(block, to - position));
        if (!reader.read(channels.data(), static_cast<int>(reader.numChannels), position, count, false))
            throw AnalysisError(input.getPath() + ": its samples from " + std::to_string(position) +
                                " cannot be read for the clip");
        if (converted)
            for (auto* channel : channels)
                for (int n = 0; n < count; ++n)
                {
                    const float value = static_cast<float>(channel[n] / 2147483648.0);
                    std::memcpy(channel + n, &value, sizeof(value));
                }
        if (!writer->write(const_cast<const int**>(channels.data()), count))
            throw AnalysisError(path + ": the clip cannot be written");
    }
    writer.reset(); // writes the header's sizes
    file.commit();
}
