// libFuzzer target: any bytes as an audio file given to tolvane-analyze. The file is opened as the
// analyser opens its inputs (format detection, header checks, the completeness check) and every
// sample is read in the analyser's blocks. The oracle: no crash, hang, leak or sanitizer report;
// a file the analyser refuses is fine.
//
// Random bytes rarely hit the sizes that matter, so half the mutations are structure-aware: they walk
// the RIFF, RF64 or AIFF chunks and set one size field (a chunk's, the outer one or one of the
// 64-bit "ds64" fields) to an extreme or edge value; the other half are libFuzzer's own.
#include "Input/AnalysisError.h"
#include "Input/AudioInput.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace
{
struct SizeField
{
    size_t offset;
    int bytes; // 4 or 8
    bool bigEndian;
};

std::vector<SizeField> findSizeFields(const uint8_t* data, size_t size)
{
    std::vector<SizeField> fields;
    if (size < 12)
        return fields;
    const bool riff = std::memcmp(data, "RIFF", 4) == 0 || std::memcmp(data, "RF64", 4) == 0;
    const bool aiff = std::memcmp(data, "FORM", 4) == 0;
    if (!riff && !aiff)
        return fields;
    fields.push_back({4, 4, aiff});
    for (size_t at = 12; at + 8 <= size && fields.size() < 64;)
    {
        fields.push_back({at + 4, 4, aiff});
        if (riff && std::memcmp(data + at, "ds64", 4) == 0)
            for (const size_t field : {8u, 16u, 24u})
                if (at + field + 8 <= size)
                    fields.push_back({at + field, 8, false});
        uint64_t chunkSize = 0;
        for (int i = 0; i < 4; ++i)
            chunkSize |= uint64_t(data[at + 4 + (aiff ? 3 - i : i)]) << (8 * i);
        at += 8 + chunkSize + (chunkSize & 1);
    }
    return fields;
}
} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::minstd_rand random(seed);
    const auto fields = findSizeFields(data, size);
    if (fields.empty() || random() % 2 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);

    const auto& field = fields[random() % fields.size()];
    const uint64_t values[] = {0,
                               1,
                               2,
                               28,
                               0x7fffffff,
                               0x80000000,
                               0xfffffffe,
                               0xffffffff,
                               0x100000000,
                               0x7fffffffffffffff,
                               0x8000000000000000,
                               0xffffffffffffffff,
                               size - field.offset,     // to the end of the file
                               size - field.offset + 1, // just past it
                               size - field.offset - 5,
                               uint64_t(random()) << 16};
    const uint64_t value = values[random() % (sizeof(values) / sizeof(values[0]))];
    for (int i = 0; i < field.bytes; ++i)
        data[field.offset + size_t(field.bigEndian ? field.bytes - 1 - i : i)] = uint8_t(value >> (8 * i));
    return size;
}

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
