// libFuzzer target: any bytes as an audio file given to tolvane-analyze. The file is opened as the
// analyser opens its inputs (format detection, header checks, the completeness check) and every
// sample is read in the analyser's blocks. The oracle: no crash, hang, leak or sanitizer report;
// a file the analyser refuses is fine.
#include "AnalysisError.h"
#include "AudioInput.h"

#include <cstdint>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/tolvane-audio-fuzz-" + std::to_string(::getpid()) + ".bin";
    const juce::File file(path);
    file.replaceWithData(data, size);
    try
    {
        AudioInput input(path);
        // At most ten seconds of 48 kHz stereo, in blocks of 512, as the analyser reads.
        const auto length = std::min<juce::int64>(input.getLengthInSamples(), 480000);
        juce::AudioBuffer<float> buffer(input.getNumChannels(), 512);
        for (juce::int64 position = 0; position < length; position += 512)
            input.read(buffer, position, static_cast<int>(std::min<juce::int64>(512, length - position)));
    }
    catch (const AnalysisError&)
    {
    }
    return 0;
}
