#include "Input/Float64SampleReader.h"

#include <algorithm>
#include <cstring>

Float64SampleReader::Float64SampleReader(std::unique_ptr<juce::InputStream> file, const juce::String& name,
                                         double rate, unsigned int channels, juce::int64 offset,
                                         juce::int64 frames, bool bigEndianSamples)
    : juce::AudioFormatReader(file.release(), name), dataOffset(offset), bigEndian(bigEndianSamples)
{
    sampleRate = rate;
    numChannels = channels;
    bitsPerSample = 64;
    lengthInSamples = frames;
    usesFloatingPointData = true;
}

bool Float64SampleReader::readSamples(int* const* destChannels, int numDestChannels,
                                      int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                                      int numSamples)
{
    // The base class has cleared what lies past the end already; this reads what lies before it.
    const auto frameBytes = static_cast<size_t>(numChannels) * sizeof(double);
    constexpr int framesAtOnce = 4096;
    bytes.resize(frameBytes * framesAtOnce);
    for (int done = 0; done < numSamples;)
    {
        const int count = std::min(framesAtOnce, numSamples - done);
        const auto wanted = static_cast<int>(frameBytes * static_cast<size_t>(count));
        if (!input->setPosition(dataOffset +
                                (startSampleInFile + done) * static_cast<juce::int64>(frameBytes)) ||
            input->read(bytes.data(), wanted) != wanted)
            return false;
        for (int ch = 0; ch < numDestChannels; ++ch)
        {
            if (destChannels[ch] == nullptr)
                continue;
            auto* out = reinterpret_cast<float*>(destChannels[ch]) + startOffsetInDestBuffer + done;
            if (static_cast<unsigned int>(ch) >= numChannels)
            {
                std::fill_n(out, count, 0.0f);
                continue;
            }
            for (int frame = 0; frame < count; ++frame)
            {
                juce::uint64 word;
                std::memcpy(&word,
                            bytes.data() + static_cast<size_t>(frame) * frameBytes +
                                static_cast<size_t>(ch) * sizeof(double),
                            sizeof(word));
                word = bigEndian ? juce::ByteOrder::swapIfLittleEndian(word)
                                 : juce::ByteOrder::swapIfBigEndian(word);
                double value;
                std::memcpy(&value, &word, sizeof(value));
                out[frame] = static_cast<float>(value);
            }
        }
        done += count;
    }
    return true;
}
