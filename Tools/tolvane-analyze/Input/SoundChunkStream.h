#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

/** A WAV (RIFF, RF64) or AIFF file as the analyser needs it: its outer header and only the chunks
    that describe and carry the sound ("ds64", "fmt " and "data"; "FVER", "COMM" and "SSND"), each
    byte for byte, in the file's order. Of the metadata, only what clock time needs is read: the
    broadcast-wave "bext" chunk's fixed-size date, time and time reference fields (26 bytes at a
    known place) and the Timestamp line of a GUANO "guan" chunk (its first 64 KiB at most, the value
    at most 64 bytes); nothing else of any metadata chunk is.

    The framework's readers parse every metadata chunk they know (cue points, broadcast-wave text,
    markers, instrument data) and some of that parsing allocates or loops by counts the file itself
    declares, so a damaged or hostile chunk could exhaust memory or stall the analyser. The analysis
    needs none of it; the readers never see it. */
class SoundChunkStream final : public juce::InputStream
{
public:
    /** The file through this stream when it is a WAV or AIFF file, otherwise the file as it is;
        nothing when the file cannot be opened. */
    static std::unique_ptr<juce::InputStream> open(const juce::File& file);

    /** What the file's chunks declare, read while walking them, for checks made before and after
        the framework's reader parses the file. */
    /** The fields of a WAV format chunk's first 16 bytes. */
    struct WavFormatFields
    {
        int formatTag, channels;
        juce::uint32 sampleRate, bytesPerSecond;
        int blockAlign, bitsPerSample;
    };

    struct Declared
    {
        /** The largest channel count of the format chunks ("fmt " or "COMM"), when there is one. */
        std::optional<int> channels;
        /** True when a WAV format chunk declares a negative sample rate (the reader divides by
            it, and one such pair of fields overflows that division). */
        bool negativeSampleRate = false;
        /** Where in the file the samples start: after the header of the last "data" chunk, or
            after the last "SSND" chunk's offset field and the offset it gives (the chunk the
            readers take). Nothing when there is none. */
        std::optional<juce::int64> sampleDataOffset;
        /** For AIFF: the sample bytes the last "SSND" chunk declares it holds (its size less its
            offset and block size fields and the offset it gives). */
        std::optional<juce::int64> aiffSampleBytes;
        /** For AIFF: the sample frames the last "COMM" chunk declares. */
        std::optional<juce::int64> aiffFrames;
        /** The fields of the last WAV format chunk of at least 16 bytes. */
        std::optional<WavFormatFields> wavFormat;
        /** The broadcast-wave origination date and time fields ("yyyy-mm-dd", "hh:mm:ss", as
            written) and the time reference (samples since midnight) of the last "bext" chunk that
            holds them. */
        struct BroadcastOrigin
        {
            std::string date, time;
            juce::uint64 timeReference = 0;
        };
        std::optional<BroadcastOrigin> broadcastOrigin;
        /** The value of the "Timestamp:" line of the last GUANO chunk that has one (trimmed). */
        std::optional<std::string> guanoTimestamp;
        /** For RF64: the data size "ds64" declares, when it is more than the file holds after the
            "data" chunk's header (the reader would add it to a position and overflow). */
        std::optional<juce::uint64> rf64DataSizeBeyondFile;
        /** For WAV: the sample bytes the last "data" chunk declares (its size as the stream serves
            it: what a pipe's unknown size stands for, RF64's 64-bit one). */
        std::optional<juce::uint64> wavDataBytes;
        /** For WAV: the samples are IEEE floating point (format 3, or an extensible format of
            that sub-format). */
        bool wavFloatSamples = false;
        /** For AIFF: the last "COMM" chunk's bits per sample, sample rate (80-bit extended, read
            exactly) and, for AIFF-C, its compression type ("fl64" for 64-bit floats). */
        std::optional<int> aiffBits;
        std::optional<double> aiffSampleRate;
        std::string aiffCompression;
    };

    const Declared& getDeclared() const noexcept { return declared; }

    juce::int64 getTotalLength() override { return totalLength; }
    bool isExhausted() override { return position >= totalLength; }
    int read(void* destination, int maxBytes) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override;

private:
    /** A run of the stream's bytes: from the rewritten bytes at patchOffset when fileOffset < 0,
        else from the file. */
    struct Piece
    {
        juce::int64 start, length, fileOffset, patchOffset;
    };

    SoundChunkStream(std::unique_ptr<juce::FileInputStream> file, juce::MemoryBlock patches,
                     std::vector<Piece> pieces, Declared declared);

    std::unique_ptr<juce::FileInputStream> file;
    juce::MemoryBlock patches; // the outer header, and chunk headers whose size is rewritten
    std::vector<Piece> pieces;
    juce::int64 totalLength = 0, position = 0;
    Declared declared;
};
