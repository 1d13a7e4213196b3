#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

/** Reads the 64-bit float samples of a WAV (IEEE float, 64 bits: what NumPy and SciPy write from
    float64 arrays) or AIFF-C ("fl64") file, which the framework's readers do not decode, as float
    samples: interleaved frames of doubles from a known place in the file, each rounded to the
    nearest float (beyond the float range: infinite, which the measurement counts as not finite). */
class Float64SampleReader final : public juce::AudioFormatReader
{
public:
    /** name: "WAV file" or "AIFF file", as the framework's readers name theirs. */
    Float64SampleReader(std::unique_ptr<juce::InputStream> file, const juce::String& name, double rate,
                        unsigned int channels, juce::int64 dataOffset, juce::int64 frames, bool bigEndian);

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override;

private:
    juce::int64 dataOffset;
    bool bigEndian;
    std::vector<char> bytes;
};
