#include "CompletenessCheck.h"

#include <FLAC/stream_decoder.h>
#include <ogg/ogg.h>


namespace
{
const std::string cutShort = "the audio data is cut short";
} // namespace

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

std::optional<std::string>
CompletenessCheck::findShortfall(const juce::File& file, const juce::String& formatName,
                                 juce::int64 lengthInSamples, unsigned int numChannels,
                                 unsigned int bitsPerSample, std::optional<juce::int64> sampleDataOffset)
{
    if (formatName == "WAV file" || formatName == "AIFF file")
    {
        const auto bytesPerFrame = static_cast<juce::int64>(numChannels) * ((bitsPerSample + 7) / 8);
        if (!sampleDataOffset)
            return cutShort + " (its sample data cannot be found)";
        const auto expectedEnd = *sampleDataOffset + lengthInSamples * bytesPerFrame;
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
