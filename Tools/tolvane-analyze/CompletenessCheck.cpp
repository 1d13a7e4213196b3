#include "CompletenessCheck.h"

#include <FLAC/stream_decoder.h>
#include <ogg/ogg.h>

#include <cstring>

namespace
{
const std::string cutShort = "the audio data is cut short";

juce::uint32 readBigEndian32(const unsigned char* bytes)
{
    return (juce::uint32(bytes[0]) << 24) | (juce::uint32(bytes[1]) << 16) | (juce::uint32(bytes[2]) << 8) |
           juce::uint32(bytes[3]);
}
} // namespace

std::optional<juce::int64> CompletenessCheck::sampleDataOffset(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (in.failedToOpen())
        return std::nullopt;
    char header[12];
    if (in.read(header, 12) != 12)
        return std::nullopt;
    const bool riff = std::memcmp(header, "RIFF", 4) == 0 || std::memcmp(header, "RF64", 4) == 0;
    const bool aiff = std::memcmp(header, "FORM", 4) == 0;
    if (!riff && !aiff)
        return std::nullopt;

    // Follow the chunks to the sample data: "data" in RIFF (little-endian sizes, padded to even),
    // "SSND" in AIFF (big-endian sizes; the data starts after an offset field of its own).
    juce::int64 position = 12;
    const auto fileSize = file.getSize();
    while (position + 8 <= fileSize)
    {
        unsigned char chunk[8];
        in.setPosition(position);
        if (in.read(chunk, 8) != 8)
            return std::nullopt;
        const juce::int64 size =
            riff ? juce::ByteOrder::littleEndianInt(chunk + 4) : readBigEndian32(chunk + 4);
        if (riff && std::memcmp(chunk, "data", 4) == 0)
            return position + 8;
        if (aiff && std::memcmp(chunk, "SSND", 4) == 0)
        {
            unsigned char offset[4];
            if (in.read(offset, 4) != 4)
                return std::nullopt;
            return position + 16 + readBigEndian32(offset);
        }
        position += 8 + size + (size & 1);
    }
    return std::nullopt;
}

CompletenessCheck::FlacDecoding CompletenessCheck::decodeFlac(const juce::File& file)
{
    FlacDecoding result;
    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return result;
    const auto write =
        [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* data)
    {
        // Frames follow each other without gaps; one that claims another place in the stream
        // is damage (and would send the framework's reader seeking).
        auto& decoding = *static_cast<FlacDecoding*>(data);
        const auto first = frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                               ? frame->header.number.sample_number
                               : FLAC__uint64(frame->header.number.frame_number) * frame->header.blocksize;
        if (static_cast<juce::int64>(first) != decoding.decoded)
            ++decoding.errors;
        decoding.decoded += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
    {
        ++static_cast<FlacDecoding*>(data)->errors;
    };
    if (FLAC__stream_decoder_init_file(decoder, file.getFullPathName().toRawUTF8(), write, nullptr, error,
                                       &result) == FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        result.reachedEnd = FLAC__stream_decoder_process_until_end_of_stream(decoder) &&
                            FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;
        result.declared = static_cast<juce::int64>(FLAC__stream_decoder_get_total_samples(decoder));
        FLAC__stream_decoder_finish(decoder);
    }
    FLAC__stream_decoder_delete(decoder);
    return result;
}

bool CompletenessCheck::oggReachesEndOfStream(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (in.failedToOpen())
        return false;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    bool lastPageEnds = false;
    for (;;)
    {
        char* buffer = ogg_sync_buffer(&sync, 65536);
        const int bytes = in.read(buffer, 65536);
        if (bytes <= 0)
            break;
        ogg_sync_wrote(&sync, bytes);
        ogg_page page;
        int result;
        while ((result = ogg_sync_pageout(&sync, &page)) != 0)
            if (result > 0)
                lastPageEnds = ogg_page_eos(&page) != 0;
    }
    // Bytes left that form no whole page mean the last page was cut.
    const bool complete = sync.fill == sync.returned;
    ogg_sync_clear(&sync);
    return lastPageEnds && complete;
}

std::optional<std::string> CompletenessCheck::findShortfall(const juce::File& file,
                                                            const juce::String& formatName,
                                                            juce::int64 lengthInSamples,
                                                            unsigned int numChannels,
                                                            unsigned int bitsPerSample)
{
    if (formatName == "WAV file" || formatName == "AIFF file")
    {
        const auto offset = sampleDataOffset(file);
        const auto bytesPerFrame = static_cast<juce::int64>(numChannels) * ((bitsPerSample + 7) / 8);
        if (!offset)
            return cutShort + " (its sample data cannot be found)";
        const auto expectedEnd = *offset + lengthInSamples * bytesPerFrame;
        if (file.getSize() < expectedEnd)
            return cutShort + " (" + std::to_string(expectedEnd - file.getSize()) + " of its " +
                   std::to_string(lengthInSamples * bytesPerFrame) + " bytes of samples are missing)";
    }
    else if (formatName == "FLAC file")
    {
        const auto [decoded, declared, errors, reachedEnd] = decodeFlac(file);
        if (declared > 0 && decoded < declared)
            return cutShort + " (" + std::to_string(decoded) + " of its " + std::to_string(declared) +
                   " samples decode)";
        // Any other damage is refused too: the framework's reader seeks through a damaged stream
        // for every block and, in some, never finishes.
        if (errors > 0 || !reachedEnd)
            return std::string("the FLAC data is corrupt (") +
                   (reachedEnd ? std::to_string(errors) + " decoding errors)"
                               : "it does not decode to its end)");
    }
    else if (formatName == "Ogg-Vorbis file")
    {
        if (!oggReachesEndOfStream(file))
            return cutShort + " (the Ogg stream stops before its last page)";
    }
    return std::nullopt;
}
