#include "Input/SoundChunkStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace
{
/** The value of a GUANO text's "Timestamp:" line, trimmed, when it has one of at most 64 bytes. */
std::optional<std::string> guanoTimestamp(const std::string& text)
{
    size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        constexpr char key[] = "Timestamp:";
        if (text.compare(start, sizeof(key) - 1, key) == 0)
        {
            auto from = start + sizeof(key) - 1, to = end;
            while (from < to && (text[from] == ' ' || text[from] == '\t'))
                ++from;
            while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\r' || text[to - 1] == '\t' ||
                                 text[to - 1] == '\0'))
                --to;
            if (to > from && to - from <= 64)
                return text.substr(from, to - from);
            return std::nullopt;
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool hasId(const char* bytes, const char* id)
{
    return std::memcmp(bytes, id, 4) == 0;
}

/** An 80-bit IEEE extended number (AIFF's sample rate), big-endian: sign, 15-bit exponent, 64-bit
    mantissa with its integer bit. Nothing for what is no finite, positive rate. */
std::optional<double> extendedNumber(const unsigned char* bytes)
{
    const int exponent = ((bytes[0] & 0x7f) << 8) | bytes[1];
    juce::uint64 mantissa = 0;
    for (int i = 2; i < 10; ++i)
        mantissa = (mantissa << 8) | bytes[i];
    if ((bytes[0] & 0x80) != 0 || exponent == 0x7fff || mantissa == 0)
        return std::nullopt;
    const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return std::isfinite(value) && value > 0.0 ? std::optional<double>(value) : std::nullopt;
}

void writeSize(char* destination, juce::uint32 size, bool bigEndian)
{
    const auto ordered =
        bigEndian ? juce::ByteOrder::swapIfLittleEndian(size) : juce::ByteOrder::swapIfBigEndian(size);
    std::memcpy(destination, &ordered, 4);
}
} // namespace

std::unique_ptr<juce::InputStream> SoundChunkStream::open(const juce::File& file)
{
    auto in = std::make_unique<juce::FileInputStream>(file);
    if (in->failedToOpen())
        return nullptr;

    char outer[12] = {};
    const bool wholeHeader = in->read(outer, 12) == 12;
    const bool rf64 = wholeHeader && hasId(outer, "RF64") && hasId(outer + 8, "WAVE");
    const bool riff = rf64 || (wholeHeader && hasId(outer, "RIFF") && hasId(outer + 8, "WAVE"));
    const bool aiff =
        wholeHeader && hasId(outer, "FORM") && (hasId(outer + 8, "AIFF") || hasId(outer + 8, "AIFC"));
    if (!riff && !aiff)
    {
        in->setPosition(0);
        return in;
    }

    const auto fileSize = in->getTotalLength();
    const auto declaredSize =
        riff ? juce::ByteOrder::littleEndianInt(outer + 4) : juce::ByteOrder::bigEndianInt(outer + 4);
    // The readers look for chunks only up to the end the outer header declares (RF64 declares
    // its sizes in "ds64" and is read to the end of the file).
    const juce::int64 walkEnd =
        rf64 ? fileSize : std::min<juce::int64>(fileSize, 8 + juce::int64(declaredSize));
    const char* const kept[] = {riff ? "ds64" : "FVER", riff ? "fmt " : "COMM", riff ? "data" : "SSND"};

    // Every size the file declares is checked against what the file holds before it is used: a
    // chunk that claims more runs to the end of the file, and nothing here adds a declared size to
    // a position unchecked (an RF64 "ds64" declares 64-bit sizes up to 2^64 - 1).
    juce::MemoryBlock patches(outer, 12);
    std::vector<Piece> pieces{{0, 12, -1, 0}};
    juce::int64 length = 12;
    std::optional<juce::uint64> rf64DataSize;
    Declared declared;
    for (juce::int64 position = 12; position < walkEnd && position + 8 <= fileSize;)
    {
        char chunk[8];
        in->setPosition(position);
        if (in->read(chunk, 8) != 8)
            break;
        const juce::int64 held = fileSize - (position + 8); // bytes the file holds after this header
        juce::int64 size =
            riff ? juce::ByteOrder::littleEndianInt(chunk + 4) : juce::ByteOrder::bigEndianInt(chunk + 4);
        if (rf64 && hasId(chunk, "ds64") && size >= 28)
        {
            char sizes[16];
            if (in->read(sizes, 16) == 16)
                rf64DataSize = juce::ByteOrder::littleEndianInt64(sizes + 8);
        }
        // The channel count: a 16-bit field, after the format tag in "fmt ", first in "COMM". The
        // readers take up every format chunk, so the largest count counts. In "fmt " the sample
        // rate follows: a 32-bit signed field to the WAV reader.
        if (hasId(chunk, riff ? "fmt " : "COMM") && size >= 4)
        {
            unsigned char fields[40] = {};
            in->setPosition(position + 8);
            const auto got = in->read(fields, static_cast<int>(std::min<juce::int64>(size, 40)));
            if (got >= 4)
                declared.channels =
                    std::max(declared.channels.value_or(0),
                             riff ? (fields[2] | (fields[3] << 8)) : ((fields[0] << 8) | fields[1]));
            if (aiff && size >= 6 && got >= 6)
                declared.aiffFrames = juce::ByteOrder::bigEndianInt(fields + 2);
            if (riff && size >= 8 && got >= 8 &&
                static_cast<juce::int32>(juce::ByteOrder::littleEndianInt(fields + 4)) < 0)
                declared.negativeSampleRate = true;
            if (aiff && size >= 18 && got >= 18)
            {
                declared.aiffBits = (fields[6] << 8) | fields[7];
                declared.aiffSampleRate = extendedNumber(fields + 8);
                declared.aiffCompression =
                    size >= 22 && got >= 22 ? std::string(reinterpret_cast<const char*>(fields + 18), 4) : "";
            }
            // Float samples: format 3, or the extensible format (0xFFFE) whose sub-format GUID at
            // byte 24 begins with 3.
            if (riff && size >= 16 && got >= 16)
            {
                const auto tag = juce::ByteOrder::littleEndianShort(fields);
                declared.wavFloatSamples = tag == 3 || (tag == 0xFFFE && size >= 40 && got >= 40 &&
                                                        juce::ByteOrder::littleEndianShort(fields + 24) == 3);
            }
            if (riff && size >= 16 && got >= 16)
                declared.wavFormat =
                    WavFormatFields{static_cast<int>(juce::ByteOrder::littleEndianShort(fields)),
                                    static_cast<int>(juce::ByteOrder::littleEndianShort(fields + 2)),
                                    juce::ByteOrder::littleEndianInt(fields + 4),
                                    juce::ByteOrder::littleEndianInt(fields + 8),
                                    static_cast<int>(juce::ByteOrder::littleEndianShort(fields + 12)),
                                    static_cast<int>(juce::ByteOrder::littleEndianShort(fields + 14))};
        }
        // The broadcast-wave origin: date (10 bytes) and time (8) at 320, time reference (64 bits,
        // low word first) at 338; read only when the chunk and the file hold all of them.
        if (riff && hasId(chunk, "bext") && size >= 346 && held >= 346)
        {
            char origin[26];
            in->setPosition(position + 8 + 320);
            if (in->read(origin, 26) == 26)
                declared.broadcastOrigin = Declared::BroadcastOrigin{
                    std::string(origin, 10), std::string(origin + 10, 8),
                    juce::uint64(juce::ByteOrder::littleEndianInt(origin + 18)) |
                        (juce::uint64(juce::ByteOrder::littleEndianInt(origin + 22)) << 32)};
        }
        // GUANO: UTF-8 "key: value" lines; only the Timestamp line's value is kept.
        if (riff && hasId(chunk, "guan") && size > 0 && held > 0)
        {
            constexpr juce::int64 guanoLimit = 65536;
            std::string text(static_cast<size_t>(std::min({size, held, guanoLimit})), '\0');
            in->setPosition(position + 8);
            if (in->read(text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size()))
                if (auto value = guanoTimestamp(text))
                    declared.guanoTimestamp = std::move(value);
        }
        if (riff && hasId(chunk, "data"))
            declared.sampleDataOffset = position + 8;
        if (aiff && hasId(chunk, "SSND"))
        {
            char offset[4];
            in->setPosition(position + 8);
            if (in->read(offset, 4) == 4)
            {
                declared.sampleDataOffset = position + 16 + juce::ByteOrder::bigEndianInt(offset);
                declared.aiffSampleBytes =
                    size - 8 - static_cast<juce::int64>(juce::ByteOrder::bigEndianInt(offset));
            }
        }
        bool unknownLength = false;
        if (rf64 && hasId(chunk, "data") && rf64DataSize && *rf64DataSize > 0)
        {
            const bool beyond = *rf64DataSize > static_cast<juce::uint64>(held);
            if (beyond)
                declared.rf64DataSizeBeyondFile = *rf64DataSize;
            size = beyond ? held + 1 : static_cast<juce::int64>(*rf64DataSize); // past the end: to the end
        }
        else if (riff && !rf64 && hasId(chunk, "data") && size == 0xFFFFFFFF && size > held)
        {
            // A stream written to a pipe (ffmpeg) cannot go back to fill in its sizes and leaves
            // them at 0xFFFFFFFF: the data runs to the end of the file. Only the last chunk can
            // mean that; its size is rewritten to what is there, in whole sample frames.
            unknownLength = true;
            const auto frame = declared.wavFormat && declared.wavFormat->blockAlign > 0
                                   ? static_cast<juce::int64>(declared.wavFormat->blockAlign)
                                   : 1;
            size = std::min<juce::int64>(held - held % frame, 0xFFFFFFFE - 0xFFFFFFFE % frame);
        }
        if (riff && hasId(chunk, "data"))
            declared.wavDataBytes = static_cast<juce::uint64>(size);
        // A chunk runs at most to the end of the file; chunks are padded to an even length.
        const bool pastTheEnd = size > held;
        const auto end = pastTheEnd ? fileSize : position + 8 + size + (size & 1);
        if (std::any_of(std::begin(kept), std::end(kept), [&](const char* id) { return hasId(chunk, id); }))
        {
            if (unknownLength)
            {
                char rewritten[8];
                std::memcpy(rewritten, chunk, 4);
                writeSize(rewritten + 4, juce::uint32(size), false);
                pieces.push_back({length, 8, -1, static_cast<juce::int64>(patches.getSize())});
                patches.append(rewritten, 8);
                pieces.push_back({length + 8, size, position + 8, 0});
                length += 8 + size;
            }
            else
            {
                const auto pieceLength = std::min(end, fileSize) - position;
                pieces.push_back({length, pieceLength, position, 0});
                length += pieceLength;
            }
        }
        if (pastTheEnd || unknownLength)
            break;
        position = end;
    }

    // The outer header, with the size of what is kept (RF64 keeps its placeholder).
    if (!rf64)
        writeSize(static_cast<char*>(patches.getData()) + 4,
                  juce::uint32(std::min<juce::int64>(length - 8, 0xFFFFFFFF)), aiff);
    return std::unique_ptr<juce::InputStream>(
        new SoundChunkStream(std::move(in), std::move(patches), std::move(pieces), declared));
}

SoundChunkStream::SoundChunkStream(std::unique_ptr<juce::FileInputStream> fileToRead,
                                   juce::MemoryBlock rewrittenBytes, std::vector<Piece> piecesToServe,
                                   Declared declaredByChunks)
    : file(std::move(fileToRead)), patches(std::move(rewrittenBytes)), pieces(std::move(piecesToServe)),
      totalLength(pieces.back().start + pieces.back().length), declared(declaredByChunks)
{
}

int SoundChunkStream::read(void* destination, int maxBytes)
{
    auto* out = static_cast<char*>(destination);
    int done = 0;
    for (const auto& piece : pieces)
    {
        if (done >= maxBytes)
            break;
        if (position >= piece.start + piece.length)
            continue;
        const auto offset = position - piece.start;
        const int wanted = static_cast<int>(std::min<juce::int64>(maxBytes - done, piece.length - offset));
        int got = wanted;
        if (piece.fileOffset < 0)
            std::memcpy(out + done, static_cast<const char*>(patches.getData()) + piece.patchOffset + offset,
                        static_cast<size_t>(wanted));
        else if (!file->setPosition(piece.fileOffset + offset))
            got = 0;
        else
            got = std::max(0, file->read(out + done, wanted));
        done += got;
        position += got;
        if (got < wanted)
            break;
    }
    return done;
}

bool SoundChunkStream::setPosition(juce::int64 newPosition)
{
    position = juce::jlimit<juce::int64>(0, totalLength, newPosition);
    return true;
}
