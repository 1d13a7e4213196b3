#include "SoundChunkStream.h"

#include <algorithm>
#include <cstring>

namespace
{
bool hasId(const char* bytes, const char* id)
{
    return std::memcmp(bytes, id, 4) == 0;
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

    std::vector<Piece> pieces{{0, 12, -1}};
    juce::int64 length = 12;
    juce::int64 rf64DataSize = 0;
    Declared declared;
    for (juce::int64 position = 12; position < walkEnd && position + 8 <= fileSize;)
    {
        char chunk[8];
        in->setPosition(position);
        if (in->read(chunk, 8) != 8)
            break;
        juce::int64 size =
            riff ? juce::ByteOrder::littleEndianInt(chunk + 4) : juce::ByteOrder::bigEndianInt(chunk + 4);
        if (rf64 && hasId(chunk, "ds64") && size >= 28)
        {
            char sizes[16];
            if (in->read(sizes, 16) == 16)
                rf64DataSize = static_cast<juce::int64>(juce::ByteOrder::littleEndianInt64(sizes + 8));
        }
        // The channel count: a 16-bit field, after the format tag in "fmt ", first in "COMM". The
        // readers take up every format chunk, so the largest count counts. In "fmt " the sample
        // rate follows: a 32-bit signed field to the WAV reader.
        if (hasId(chunk, riff ? "fmt " : "COMM") && size >= 4)
        {
            unsigned char fields[8];
            in->setPosition(position + 8);
            const auto got = in->read(fields, 8);
            if (got >= 4)
                declared.channels =
                    std::max(declared.channels.value_or(0),
                             riff ? (fields[2] | (fields[3] << 8)) : ((fields[0] << 8) | fields[1]));
            if (riff && size >= 8 && got == 8 &&
                static_cast<juce::int32>(juce::ByteOrder::littleEndianInt(fields + 4)) < 0)
                declared.negativeSampleRate = true;
        }
        if (riff && hasId(chunk, "data"))
            declared.sampleDataOffset = position + 8;
        if (aiff && hasId(chunk, "SSND"))
        {
            char offset[4];
            in->setPosition(position + 8);
            if (in->read(offset, 4) == 4)
                declared.sampleDataOffset = position + 16 + juce::ByteOrder::bigEndianInt(offset);
        }
        if (rf64 && hasId(chunk, "data") && rf64DataSize > 0)
            size = rf64DataSize;
        // Chunks are padded to an even length.
        const auto end = position + 8 + size + (size & 1);
        if (std::any_of(std::begin(kept), std::end(kept), [&](const char* id) { return hasId(chunk, id); }))
        {
            const auto pieceLength = std::min(end, fileSize) - position;
            pieces.push_back({length, pieceLength, position});
            length += pieceLength;
        }
        position = end;
    }

    // The outer header, with the size of what is kept (RF64 keeps its placeholder).
    juce::MemoryBlock header(outer, 12);
    if (!rf64)
        writeSize(static_cast<char*>(header.getData()) + 4, juce::uint32(length - 8), aiff);
    return std::unique_ptr<juce::InputStream>(
        new SoundChunkStream(std::move(in), std::move(header), std::move(pieces), declared));
}

SoundChunkStream::SoundChunkStream(std::unique_ptr<juce::FileInputStream> fileToRead,
                                   juce::MemoryBlock outerHeader, std::vector<Piece> piecesToServe,
                                   Declared declaredByChunks)
    : file(std::move(fileToRead)), header(std::move(outerHeader)), pieces(std::move(piecesToServe)),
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
            std::memcpy(out + done, static_cast<const char*>(header.getData()) + offset,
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
