#include "Input/CompletenessCheck.h"

#include <FLAC/stream_decoder.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <limits>
#include <map>

namespace
{
__extension__ typedef __int128 Wide; // wide enough for any 64-bit size times a frame size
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
    // The stream info carries an MD5 of the decoded audio; libFLAC checks it when asked.
    FLAC__stream_decoder_set_md5_checking(decoder, true);
    if (FLAC__stream_decoder_init_file(decoder, file.getFullPathName().toRawUTF8(), write, nullptr, error,
                                       &result) == FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        result.reachedEnd = FLAC__stream_decoder_process_until_end_of_stream(decoder) &&
                            FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;
        result.declared = static_cast<juce::int64>(FLAC__stream_decoder_get_total_samples(decoder));
        // False when the stream info's MD5 is set and the decoded audio does not match it (an
        // unset MD5, all zeros, is not checked).
        result.checksumMatches = FLAC__stream_decoder_finish(decoder) != 0;
    }
    FLAC__stream_decoder_delete(decoder);
    return result;
}

std::optional<std::string> CompletenessCheck::findOggDamage(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (in.failedToOpen())
        return "the file cannot be read";
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    bool lastPageEnds = false;
    std::optional<std::string> damage;
    std::map<long, long> nextPageOfStream; // serial number -> the page number that must come next
    while (!damage)
    {
        char* buffer = ogg_sync_buffer(&sync, 65536);
        const int bytes = in.read(buffer, 65536);
        if (bytes <= 0)
            break;
        ogg_sync_wrote(&sync, bytes);
        ogg_page page;
        for (int result; !damage && (result = ogg_sync_pageout(&sync, &page)) != 0;)
        {
            // libogg skips bytes that do not start a page whose checksum matches: a damaged page,
            // or bytes between pages that do not belong there.
            if (result < 0)
            {
                damage = "the Ogg data is corrupt: a page fails its checksum or bytes between pages do not "
                         "belong to any page";
                break;
            }
            const long serial = ogg_page_serialno(&page), number = ogg_page_pageno(&page);
            const auto expected = nextPageOfStream.find(serial);
            if (expected != nextPageOfStream.end() && number != expected->second)
                damage = "the Ogg data is corrupt: page " + std::to_string(number) + " follows page " +
                         std::to_string(expected->second - 1) +
                         " (pages are missing, repeated or out of order)";
            else if (expected == nextPageOfStream.end() && !ogg_page_bos(&page))
                damage = "the Ogg data is corrupt: a stream's first page is missing";
            nextPageOfStream[serial] = number + 1;
            lastPageEnds = ogg_page_eos(&page) != 0;
        }
    }
    // Bytes left that form no whole page mean the last page was cut.
    const bool complete = sync.fill == sync.returned;
    ogg_sync_clear(&sync);
    if (damage)
        return damage;
    if (!lastPageEnds || !complete)
        return cutShort + " (the Ogg stream stops before its last page)";
    return std::nullopt;
}

std::optional<std::string> CompletenessCheck::findShortfall(
    const juce::File& file, const juce::String& formatName, juce::int64 lengthInSamples,
    unsigned int numChannels, unsigned int bitsPerSample, std::optional<juce::int64> sampleDataOffset,
    std::optional<juce::int64> aiffSampleBytes, std::optional<juce::int64> aiffFrames)
{
    if (formatName == "WAV file" || formatName == "AIFF file")
    {
        const auto bytesPerFrame = static_cast<juce::int64>(numChannels) * ((bitsPerSample + 7) / 8);
        if (!sampleDataOffset)
            return cutShort + " (its sample data cannot be found)";
        // In 128 bits: a header may declare up to 2^64 - 1 bytes (RF64), far past what 64 bits add up.
        const auto available = static_cast<Wide>(file.getSize()) - *sampleDataOffset;
        const auto needed = static_cast<Wide>(lengthInSamples) * bytesPerFrame;
        if (available < needed)
        {
            const auto toText = [](Wide value)
            {
                return value <= std::numeric_limits<juce::int64>::max()
                           ? std::to_string(static_cast<juce::int64>(value))
                           : "more than " + std::to_string(std::numeric_limits<juce::int64>::max());
            };
            return cutShort + " (" + toText(needed - std::max<Wide>(available, 0)) + " of its " +
                   toText(needed) + " bytes of samples are missing)";
        }
        // AIFF declares its length twice: the frames in "COMM" and the bytes of "SSND". Where they
        // disagree, the reader would take other chunks' bytes for samples, or leave samples out.
        if (formatName == "AIFF file" && aiffSampleBytes && bytesPerFrame > 0)
        {
            const auto held = *aiffSampleBytes / bytesPerFrame;
            const auto frames = aiffFrames.value_or(lengthInSamples);
            if (held != frames || held != lengthInSamples)
                return "the AIFF file is damaged: its COMM chunk declares " + std::to_string(frames) +
                       " sample frames, its SSND chunk holds " + std::to_string(held);
        }
    }
    else if (formatName == "FLAC file")
    {
        const auto [decoded, declared, errors, reachedEnd, checksumMatches] = decodeFlac(file);
        if (declared > 0 && decoded < declared)
            return cutShort + " (" + std::to_string(decoded) + " of its " + std::to_string(declared) +
                   " samples decode)";
        // Any other damage is refused too: the framework's reader seeks through a damaged stream
        // for every block and, in some, never finishes.
        if (errors > 0 || !reachedEnd)
            return std::string("the FLAC data is corrupt (") +
                   (reachedEnd ? std::to_string(errors) + " decoding errors)"
                               : "it does not decode to its end)");
        if (!checksumMatches)
            return std::string("the FLAC data is corrupt (the decoded audio does not match the MD5 checksum "
                               "in its stream info)");
    }
    else if (formatName == "Ogg-Vorbis file")
    {
        return findOggDamage(file);
    }
    return std::nullopt;
}
