// Audio files with metadata chunks, the kind the framework's readers parse and some damaged files
// abuse: the analyser reads their samples exactly as from the same file without them, and its
// reader sees none of the metadata.
#include "Input/AudioInput.h"
#include "Input/AnalysisError.h"
#include "Input/SoundChunkStream.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

namespace
{
using Bytes = std::vector<char>;

Bytes toBytes(const juce::MemoryBlock& block)
{
    return Bytes(static_cast<const char*>(block.getData()),
                 static_cast<const char*>(block.getData()) + block.getSize());
}

/** Two channels of tones (4000 samples unless asked) written by the framework's own writer, with
    the given metadata. */
Bytes writeTones(juce::AudioFormat& format, int bits, const juce::StringPairArray& metadata,
                 int length = 4000)
{
    const auto left = testsignals::sine(440, 44100, static_cast<size_t>(length), 0.5f);
    const auto right = testsignals::sine(1000, 44100, static_cast<size_t>(length), 0.25f);
    juce::AudioBuffer<float> buffer(2, length);
    buffer.copyFrom(0, 0, left.data(), length);
    buffer.copyFrom(1, 0, right.data(), length);
    juce::MemoryBlock block;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(new juce::MemoryOutputStream(block, false), 44100, 2, bits, metadata, 0));
        writer->writeFromAudioSampleBuffer(buffer, 0, length);
    }
    return toBytes(block);
}

void writeSize(char* destination, juce::uint32 size, bool bigEndian)
{
    const auto ordered =
        bigEndian ? juce::ByteOrder::swapIfLittleEndian(size) : juce::ByteOrder::swapIfBigEndian(size);
    std::memcpy(destination, &ordered, 4);
}

/** A chunk: its id, its size in the file's byte order, its payload and a pad byte when odd. */
Bytes chunk(const char* id, const Bytes& payload, bool bigEndian)
{
    Bytes out(8 + payload.size() + payload.size() % 2, 0);
    std::memcpy(out.data(), id, 4);
    writeSize(out.data() + 4, static_cast<juce::uint32>(payload.size()), bigEndian);
    std::copy(payload.begin(), payload.end(), out.begin() + 8);
    return out;
}

size_t find(const Bytes& bytes, const char* id)
{
    const auto at = std::search(bytes.begin() + 12, bytes.end(), id, id + 4);
    return static_cast<size_t>(at - bytes.begin());
}

void insert(Bytes& bytes, size_t at, const Bytes& more)
{
    bytes.insert(bytes.begin() + long(at), more.begin(), more.end());
}

/** Rewrites the outer RIFF or FORM size to the file's length. */
void fixOuterSize(Bytes& bytes, bool bigEndian)
{
    writeSize(bytes.data() + 4, static_cast<juce::uint32>(bytes.size() - 8), bigEndian);
}

juce::StringPairArray markersAndText()
{
    auto metadata =
        juce::WavAudioFormat::createBWAVMetadata("a take", "Kestrune", "ref", juce::Time(), 0, "A=PCM");
    metadata.set("NumCuePoints", "1");
    metadata.set("Cue0Identifier", "1");
    metadata.set("Cue0Offset", "100");
    metadata.set("NumCueLabels", "1");
    metadata.set("CueLabel0Identifier", "1");
    metadata.set("CueLabel0Text", "start");
    return metadata;
}

/** An odd-sized chunk before the format, and damaged metadata after the samples: a broadcast-wave
    chunk shorter than its fixed fields and a cue list claiming four billion points. */
Bytes wavWithMetadata()
{
    juce::WavAudioFormat wav;
    auto bytes = writeTones(wav, 16, markersAndText());
    insert(bytes, 12, chunk("odd ", {1, 2, 3}, false));
    bytes.insert(bytes.end(),
                 {'b', 'e', 'x', 't', 10, 0, 0, 0, 'd', 'e', 's', 'c', 'r', 'i', 'p', 't', 'i', 'o'});
    Bytes cue(4000, 0);
    cue[0] = cue[1] = cue[2] = cue[3] = char(0xff);
    const auto cueChunk = chunk("cue ", cue, false);
    bytes.insert(bytes.end(), cueChunk.begin(), cueChunk.end());
    fixOuterSize(bytes, false);
    return bytes;
}

/** The same as RF64: sizes in a "ds64" chunk, the data chunk's own size a placeholder, and a
    label list after the samples that only the "ds64" data size leads to. */
Bytes rf64WithMetadata()
{
    juce::WavAudioFormat wav;
    auto bytes = writeTones(wav, 24, {});
    const auto data = find(bytes, "data");
    const auto dataSize = juce::ByteOrder::littleEndianInt(bytes.data() + data + 4);
    writeSize(bytes.data() + data + 4, 0xffffffff, false);
    const Bytes list = chunk(
        "LIST", {'a', 'd', 't', 'l', 'l', 'a', 'b', 'l', 10, 0, 0, 0, 1, 0, 0, 0, 'e', 'n', 'd', 0, 0, 0},
        false);
    bytes.insert(bytes.end(), list.begin(), list.end());
    Bytes ds64(28, 0);
    writeSize(ds64.data(), static_cast<juce::uint32>(bytes.size() + 36 - 8), false);
    writeSize(ds64.data() + 8, dataSize, false);
    insert(bytes, 12, chunk("ds64", ds64, false));
    std::copy_n("RF64", 4, bytes.begin());
    writeSize(bytes.data() + 4, 0xffffffff, false);
    return bytes;
}

Bytes aiffWithMetadata()
{
    juce::AiffAudioFormat aiff;
    auto bytes = writeTones(aiff, 24, markersAndText());
    insert(bytes, 12, chunk("ANNO", {'h', 'i', '!'}, true));
    fixOuterSize(bytes, true);
    return bytes;
}

/** Every sample of a reader. */
juce::AudioBuffer<float> readAll(juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> buffer(static_cast<int>(reader.numChannels),
                                    static_cast<int>(reader.lengthInSamples));
    reader.read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}
} // namespace

TEST(AudioInput, ReadsTheSamplesOfFilesWithMetadataAndSeesNoneOfIt)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    struct Case
    {
        const char* name;
        Bytes file;
        Bytes plain; // the same samples without metadata
        juce::AudioFormat* format;
    };
    const Case cases[] = {{"metadata.wav", wavWithMetadata(), writeTones(wav, 16, {}), &wav},
                          {"metadata-rf64.wav", rf64WithMetadata(), writeTones(wav, 24, {}), &wav},
                          {"metadata.aiff", aiffWithMetadata(), writeTones(aiff, 24, {}), &aiff}};
    juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.getFile().getChildFile(c.name);
        ASSERT_TRUE(file.replaceWithData(c.file.data(), c.file.size()));
        std::unique_ptr<juce::AudioFormatReader> plainReader(c.format->createReaderFor(
            new juce::MemoryInputStream(c.plain.data(), c.plain.size(), false), true));
        ASSERT_NE(plainReader, nullptr);
        const auto expected = readAll(*plainReader);

        AudioInput input(file.getFullPathName().toStdString());
        EXPECT_EQ(input.getReader().metadataValues.size(), 0)
            << input.getReader().metadataValues.getDescription();
        ASSERT_EQ(input.getNumChannels(), 2);
        EXPECT_EQ(input.getSampleRate(), 44100.0);
        ASSERT_EQ(input.getLengthInSamples(), 4000);
        juce::AudioBuffer<float> buffer(2, 4000);
        input.read(buffer, 0, 4000);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 4000; ++i)
                ASSERT_EQ(buffer.getSample(channel, i), expected.getSample(channel, i))
                    << channel << ", " << i;
    }
    folder.getFile().deleteRecursively();
}

TEST(AudioInput, HeadersTheReadersMishandleAreRefusedBeforeTheyAreParsed)
{
    // An extensible WAV header declaring 300 channels (for which the framework would build a
    // layout outside its own channel type) and an AIFF declaring 6: their format chunks are read
    // for the count, and the files refused with it. A WAV declaring a sample rate of -1, -2^31
    // bytes a second and 100 bits per sample: the reader divides the one by the other while
    // parsing, which overflows (a crash on this processor); refused as corrupt.
    juce::WavAudioFormat wav;
    auto many = writeTones(wav, 16, {});
    const auto format = find(many, "fmt ");
    many[format + 8] = char(0xfe); // WAVE_FORMAT_EXTENSIBLE
    many[format + 9] = char(0xff);
    many[format + 10] = char(300 & 0xff);
    many[format + 11] = char(300 >> 8);
    juce::AiffAudioFormat aiff;
    auto six = writeTones(aiff, 16, {});
    six[find(six, "COMM") + 9] = 6;
    auto negativeRate = writeTones(wav, 16, {});
    const unsigned char rateFields[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x80};
    std::memcpy(negativeRate.data() + format + 12, rateFields, sizeof(rateFields));
    negativeRate[format + 8 + 14] = 100;

    const struct
    {
        const char* extension;
        const Bytes& bytes;
        std::optional<int> channels;
        juce::String message;
    } cases[] = {
        {".wav", many, 300, ": has 300 channels; only mono and stereo are supported"},
        {".aiff", six, 6, ": has 6 channels; only mono and stereo are supported"},
        {".wav", negativeRate, 2, ": declares a negative sample rate; the file is corrupt"},
    };
    for (const auto& [extension, bytes, channels, message] : cases)
    {
        juce::TemporaryFile file(extension);
        ASSERT_TRUE(file.getFile().replaceWithData(bytes.data(), bytes.size()));
        const auto stream = SoundChunkStream::open(file.getFile());
        const auto* chunks = dynamic_cast<const SoundChunkStream*>(stream.get());
        ASSERT_NE(chunks, nullptr);
        EXPECT_EQ(chunks->getDeclared().channels, channels) << message;
        try
        {
            AudioInput input(file.getFile().getFullPathName().toStdString());
            ADD_FAILURE() << "opened, expected" << message;
        }
        catch (const AnalysisError& error)
        {
            EXPECT_TRUE(juce::String(error.what()).endsWith(message)) << error.what();
        }
    }
}

TEST(AudioInput, SampleSizesTheReadersDoNotDecodeAreRefused)
{
    // The framework's WAV and AIFF readers decode 8, 16, 24 and 32 bits: 12 bits they would pass
    // over as silence, and a 24,576-bit stereo AIFF frame, larger than their read buffer, left the
    // reader reading no frame at all, for ever. Each is refused with the size it declares.
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    const auto withBits = [](Bytes file, const char* formatChunk, size_t bitsField, int bits, bool bigEndian)
    {
        const auto at = find(file, formatChunk) + 8 + bitsField;
        file[at + (bigEndian ? 0 : 1)] = static_cast<char>(bits >> 8);
        file[at + (bigEndian ? 1 : 0)] = static_cast<char>(bits & 0xff);
        return file;
    };
    const struct
    {
        const char* extension;
        Bytes bytes;
        int bits;
    } cases[] = {
        {".wav", withBits(writeTones(wav, 16, {}), "fmt ", 14, 12, false), 12},
        {".aiff", withBits(writeTones(aiff, 16, {}), "COMM", 6, 12, true), 12},
        {".aiff", withBits(writeTones(aiff, 16, {}), "COMM", 6, 0x6000, true), 0x6000},
    };
    for (const auto& [extension, bytes, bits] : cases)
    {
        juce::TemporaryFile file(extension);
        ASSERT_TRUE(file.getFile().replaceWithData(bytes.data(), bytes.size()));
        try
        {
            AudioInput input(file.getFile().getFullPathName().toStdString());
            ADD_FAILURE() << bits << " bits" << extension << " was opened";
        }
        catch (const AnalysisError& error)
        {
            EXPECT_TRUE(
                juce::String(error.what()).contains(": declares " + juce::String(bits) + " bits per sample"))
                << error.what();
        }
    }
}

TEST(AudioInput, DamagedFlacIsRefusedAndEveryFuzzingFindingEndsCleanly)
{
    // A FLAC file with part of its frames overwritten decodes with errors: refused as corrupt
    // rather than read (the framework's reader seeks through damage, in some files for ever).
    juce::FlacAudioFormat flac;
    auto damaged = writeTones(flac, 16, {}, 44100);
    for (size_t at = damaged.size() / 2; at < damaged.size() / 2 + 64; ++at)
        damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    juce::TemporaryFile file(".flac");
    ASSERT_TRUE(file.getFile().replaceWithData(damaged.data(), damaged.size()));
    EXPECT_THROW(
        {
            try
            {
                AudioInput input(file.getFile().getFullPathName().toStdString());
            }
            catch (const AnalysisError& error)
            {
                EXPECT_TRUE(juce::String(error.what()).contains("the FLAC data is corrupt")) << error.what();
                throw;
            }
        },
        AnalysisError);

    // Every input the fuzzer keeps (seeds and past findings: memory-exhausting metadata, endless
    // seeking, hundreds of channels) opens and reads to its end, or is refused with a reason.
    const auto corpus = juce::File(TOLVANE_AUDIO_CORPUS).findChildFiles(juce::File::findFiles, false);
    ASSERT_GE(corpus.size(), 8);
    for (const auto& input : corpus)
    {
        try
        {
            AudioInput opened(input.getFullPathName().toStdString());
            juce::AudioBuffer<float> buffer(opened.getNumChannels(), 512);
            for (juce::int64 position = 0; position < opened.getLengthInSamples(); position += 512)
                opened.read(
                    buffer, position,
                    static_cast<int>(std::min<juce::int64>(512, opened.getLengthInSamples() - position)));
        }
        catch (const AnalysisError& error)
        {
            EXPECT_TRUE(juce::String(error.what()).startsWith(input.getFullPathName() + ": "))
                << error.what();
        }
    }
}

namespace
{
/** The 336-byte RF64 file whose "ds64" declares a data size of 2^63 - 1: 2 channels of 16 bits at
    48 kHz, the "data" chunk's own size the placeholder, then 256 zero bytes. */
Bytes rf64DeclaringExabytes()
{
    Bytes bytes;
    const auto add = [&](const char* text, size_t count)
    {
        bytes.insert(bytes.end(), text, text + count);
    };
    const auto add32 = [&](juce::uint32 value)
    {
        char field[4];
        writeSize(field, value, false);
        add(field, 4);
    };
    add("RF64", 4);
    add32(0xffffffff);
    add("WAVE", 4);
    add("ds64", 4);
    add32(28);
    add32(0), add32(0);                   // riff size
    add32(0xffffffff), add32(0x7fffffff); // data size 2^63 - 1
    add32(0), add32(0);                   // sample count
    add32(0);                             // table length
    add("fmt ", 4);
    add32(16);
    const unsigned char format[] = {1, 0, 2, 0, 0x80, 0xbb, 0, 0, 0x00, 0xee, 2, 0, 4, 0, 16, 0};
    add(reinterpret_cast<const char*>(format), sizeof(format));
    add("data", 4);
    add32(0xffffffff);
    bytes.resize(bytes.size() + 256, 0);
    return bytes;
}

/** Where the frames of a FLAC stream of fixed block size start: the sync code followed by the
    frame's number (one byte below 128). */
std::vector<size_t> flacFrameStarts(const Bytes& bytes)
{
    std::vector<size_t> starts;
    for (size_t at = 4; at + 5 < bytes.size(); ++at)
        if (static_cast<unsigned char>(bytes[at]) == 0xff &&
            static_cast<unsigned char>(bytes[at + 1]) == 0xf8 &&
            static_cast<size_t>(bytes[at + 4]) == starts.size())
            starts.push_back(at);
    return starts;
}

/** Where the pages of an Ogg stream start. */
std::vector<size_t> oggPageStarts(const Bytes& bytes)
{
    std::vector<size_t> starts;
    for (size_t at = 0; at + 4 <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, "OggS", 4) == 0)
            starts.push_back(at);
    return starts;
}

Bytes withoutRange(Bytes bytes, size_t from, size_t to)
{
    bytes.erase(bytes.begin() + long(from), bytes.begin() + long(to));
    return bytes;
}

Bytes withRangeRepeated(Bytes bytes, size_t from, size_t to)
{
    const Bytes copy(bytes.begin() + long(from), bytes.begin() + long(to));
    bytes.insert(bytes.begin() + long(to), copy.begin(), copy.end());
    return bytes;
}

Bytes withFieldSet(Bytes bytes, const char* chunkId, size_t offset,
                   std::initializer_list<unsigned char> values)
{
    auto at = find(bytes, chunkId) + 8 + offset;
    for (const auto value : values)
        bytes[at++] = static_cast<char>(value);
    return bytes;
}
} // namespace

TEST(AudioInput, DamagedFilesAreRefusedWithTheirDamageNeverReadAsGood)
{
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const auto flacFile = writeTones(flac, 16, {}, 44100);
    const auto frames = flacFrameStarts(flacFile);
    ASSERT_GE(frames.size(), 6u);
    const auto oggFile = writeTones(ogg, 16, {}, 441000);
    const auto pages = oggPageStarts(oggFile);
    ASSERT_GE(pages.size(), 6u);
    auto flipped = oggFile;
    flipped[(pages[3] + pages[4]) / 2] ^= 0x01;
    auto swapped = withoutRange(oggFile, pages[3], pages[4]);
    {
        const Bytes page(oggFile.begin() + long(pages[3]), oggFile.begin() + long(pages[4]));
        const auto after = pages[5] - (pages[4] - pages[3]);
        swapped.insert(swapped.begin() + long(after), page.begin(), page.end());
    }

    // AIFF frame counts in "COMM" that disagree with what "SSND" holds: fewer, and more, with
    // another chunk after the samples whose bytes the reader would take for samples.
    juce::AiffAudioFormat aiff;
    auto moreFrames = withFieldSet(writeTones(aiff, 16, {}), "COMM", 2, {0, 0, 0x13, 0x88}); // 5000
    {
        const auto annotation = chunk("ANNO", Bytes(8000, 'x'), true);
        moreFrames.insert(moreFrames.end(), annotation.begin(), annotation.end());
        fixOuterSize(moreFrames, true);
    }

    const struct
    {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"fewer-frames.aiff", withFieldSet(writeTones(aiff, 16, {}), "COMM", 2, {0, 0, 0x0B, 0xB8}),
         "the AIFF file is damaged: its COMM chunk declares 3000 sample frames, its SSND chunk holds 4000"},
        {"more-frames.aiff", moreFrames,
         "the AIFF file is damaged: its COMM chunk declares 5000 sample frames, its SSND chunk holds 4000"},
        {"rf64-exabytes.wav", rf64DeclaringExabytes(),
         "the audio data is cut short (its RF64 header declares 9223372036854775807 bytes of samples"},
        {"block-align.wav", withFieldSet(writeTones(wav, 16, {}), "fmt ", 12, {6, 0}),
         "its format chunk declares 6 bytes per frame for 2 channels of 16 bits; the file is corrupt"},
        {"byte-rate.wav", withFieldSet(writeTones(wav, 16, {}), "fmt ", 8, {0x10, 0x27, 0, 0}),
         "its format chunk declares 10000 bytes per second, not its rate of 44100 Hz times 4 bytes per "
         "frame"},
        {"frame-deleted.flac", withoutRange(flacFile, frames[3], frames[4]), "the FLAC data is corrupt"},
        {"frame-repeated.flac", withRangeRepeated(flacFile, frames[3], frames[4]),
         "the FLAC data is corrupt"},
        {"page-flipped.ogg", flipped, "the Ogg data is corrupt: a page fails its checksum"},
        {"page-deleted.ogg", withoutRange(oggFile, pages[3], pages[4]),
         "the Ogg data is corrupt: page 4 follows"},
        {"page-repeated.ogg", withRangeRepeated(oggFile, pages[3], pages[4]),
         "the Ogg data is corrupt: page 3 follows"},
        {"pages-swapped.ogg", swapped, "the Ogg data is corrupt: page 4 follows"},
    };
    juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    for (const auto& c : cases)
    {
        const auto file = folder.getFile().getChildFile(c.name);
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        try
        {
            AudioInput input(file.getFullPathName().toStdString());
            ADD_FAILURE() << c.name << " was opened as good";
        }
        catch (const AnalysisError& error)
        {
            EXPECT_TRUE(juce::String(error.what()).contains(c.message)) << c.name << ": " << error.what();
        }
    }
    folder.getFile().deleteRecursively();
}

TEST(AudioInput, AWavFileOfUnknownLengthIsReadToItsEnd)
{
    // A WAV stream written to a pipe (ffmpeg) cannot go back to fill in its sizes: the RIFF and data
    // sizes stay 0xFFFFFFFF. The data runs to the end of the file, and reads as the same file with
    // its sizes in place.
    juce::WavAudioFormat wav;
    const auto plain = writeTones(wav, 16, {});
    auto piped = plain;
    writeSize(piped.data() + 4, 0xffffffff, false);
    writeSize(piped.data() + find(piped, "data") + 4, 0xffffffff, false);
    juce::TemporaryFile file(".wav");
    ASSERT_TRUE(file.getFile().replaceWithData(piped.data(), piped.size()));
    std::unique_ptr<juce::AudioFormatReader> plainReader(
        wav.createReaderFor(new juce::MemoryInputStream(plain.data(), plain.size(), false), true));
    const auto expected = readAll(*plainReader);

    AudioInput input(file.getFile().getFullPathName().toStdString());
    ASSERT_EQ(input.getLengthInSamples(), 4000);
    juce::AudioBuffer<float> buffer(2, 4000);
    input.read(buffer, 0, 4000);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 4000; ++i)
            ASSERT_EQ(buffer.getSample(channel, i), expected.getSample(channel, i)) << channel << ", " << i;
}

namespace
{
/** Bytes of a value in the byte order asked. */
template <typename Value>
Bytes ordered(Value value, bool bigEndian)
{
    Bytes out(sizeof(Value));
    std::memcpy(out.data(), &value, sizeof(Value));
    if (bigEndian)
        std::reverse(out.begin(), out.end());
    return out;
}

void append(Bytes& bytes, const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
}

/** A file of 64-bit (or 32-bit) float frames of two channels as the writers of float data lay them
    out: a WAV with format 3 and a "fact" chunk (SciPy, NumPy), an extensible WAV of the float
    sub-format (sox), or an AIFF-C of "fl64" or "fl32" (big-endian). */
Bytes floatFile(const std::vector<std::array<double, 2>>& frames, const char* kind)
{
    const std::string type = kind;
    const bool aiff = type == "fl64" || type == "fl32";
    const int bits = type == "fl32" ? 32 : 64;
    Bytes samples;
    for (const auto& frame : frames)
        for (const double value : frame)
            append(samples, bits == 64 ? ordered(value, aiff) : ordered(static_cast<float>(value), aiff));
    Bytes file;
    if (aiff)
    {
        Bytes comm;
        append(comm, ordered(static_cast<juce::int16>(2), true));
        append(comm, ordered(static_cast<juce::uint32>(frames.size()), true));
        append(comm, ordered(static_cast<juce::int16>(bits), true));
        append(comm, {0x40, 0x0e, char(0xbb), char(0x80), 0, 0, 0, 0, 0, 0}); // 48000 as 80-bit extended
        append(comm, Bytes(type.begin(), type.end()));
        append(comm, {0});
        Bytes ssnd(8, 0);
        append(ssnd, samples);
        file = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'C'};
        append(file, chunk("FVER", {char(0xa2), char(0x80), 0x51, 0x40}, true));
        append(file, chunk("COMM", comm, true));
        append(file, chunk("SSND", ssnd, true));
        fixOuterSize(file, true);
        return file;
    }
    const bool extensible = type == "extensible";
    Bytes fmt;
    append(fmt, ordered(static_cast<juce::uint16>(extensible ? 0xFFFE : 3), false));
    append(fmt, ordered(static_cast<juce::uint16>(2), false));
    append(fmt, ordered(static_cast<juce::uint32>(48000), false));
    append(fmt, ordered(static_cast<juce::uint32>(48000 * 16), false));
    append(fmt, ordered(static_cast<juce::uint16>(16), false));
    append(fmt, ordered(static_cast<juce::uint16>(64), false));
    append(fmt, ordered(static_cast<juce::uint16>(extensible ? 22 : 0), false));
    if (extensible)
    {
        append(fmt, ordered(static_cast<juce::uint16>(64), false));
        append(fmt, ordered(static_cast<juce::uint32>(3), false)); // front left and right
        append(fmt, {3, 0, 0, 0, 0, 0, 0x10, 0, char(0x80), 0, 0, char(0xaa), 0, 0x38, char(0x9b), 0x71});
    }
    file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    append(file, chunk("fmt ", fmt, false));
    append(file, chunk("fact", ordered(static_cast<juce::uint32>(frames.size()), false), false));
    append(file, chunk("data", samples, false));
    fixOuterSize(file, false);
    return file;
}
} // namespace

TEST(AudioInput, FloatSamplesOf64BitsAreRead)
{
    // What SciPy's wavfile.write makes of a float64 array (the framework's readers refused it as
    // "not a WAV, AIFF, FLAC or Ogg Vorbis file"), the same as an extensible WAV, and AIFF-C files
    // of big-endian 64- and 32-bit floats: every sample reads as the float nearest its value, also
    // beyond full scale; one beyond the float range reads infinite. Cut short, the 64-bit WAV is
    // refused as cut short.
    std::vector<std::array<double, 2>> frames;
    for (int n = 0; n < 3000; ++n)
        frames.push_back(
            {0.5 * std::sin(0.01 * n) + 1e-9 * n, -0.25 * std::cos(0.03 * n) * (n == 7 ? 9.0 : 1.0)});
    frames[11][1] = 1e300;
    for (const char* kind : {"float", "extensible", "fl64", "fl32"})
    {
        SCOPED_TRACE(kind);
        const auto bytes = floatFile(frames, kind);
        juce::TemporaryFile file(std::string(kind).rfind("fl", 0) == 0 ? ".aifc" : ".wav");
        ASSERT_TRUE(file.getFile().replaceWithData(bytes.data(), bytes.size()));
        AudioInput input(file.getFile().getFullPathName().toStdString());
        ASSERT_EQ(input.getNumChannels(), 2);
        ASSERT_EQ(input.getLengthInSamples(), 3000);
        EXPECT_EQ(input.getSampleRate(), 48000.0);
        juce::AudioBuffer<float> buffer(2, 3000);
        input.read(buffer, 0, 3000);
        for (int n = 0; n < 3000; ++n)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ(buffer.getSample(ch, n),
                          static_cast<float>(frames[static_cast<size_t>(n)][static_cast<size_t>(ch)]))
                    << n << " " << ch;
        EXPECT_TRUE(std::isinf(buffer.getSample(1, 11)));

        if (std::string(kind) == "float")
        {
            juce::TemporaryFile cut(".wav");
            ASSERT_TRUE(cut.getFile().replaceWithData(bytes.data(), bytes.size() - 100));
            try
            {
                AudioInput damaged(cut.getFile().getFullPathName().toStdString());
                ADD_FAILURE() << "a cut file was opened";
            }
            catch (const AnalysisError& error)
            {
                EXPECT_TRUE(juce::String(error.what()).contains("cut short")) << error.what();
            }
        }
    }
}
