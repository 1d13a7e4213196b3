#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

/** Finds audio files whose data ends before their headers say it should. The framework's readers
    fill a short file with silence; this reads the files' own structure: for WAV and AIFF whether the
    file holds all the sample bytes after where they start, for FLAC whether it decodes without errors and how
   many samples really decode against the count its stream info declares, for Ogg Vorbis whether every page is
   whole, in order, and the stream reaches its end-of-stream page. */
class CompletenessCheck
{
public:
    /** What is missing, in words ("the audio data is cut short ..."), or nothing when the file is
        whole. formatName is the framework reader's format name; the other values are its reader's,
        and for WAV and AIFF where in the file their samples start (nothing when they cannot be
        found). */
    static std::optional<std::string> findShortfall(const juce::File& file, const juce::String& formatName,
                                                    juce::int64 lengthInSamples, unsigned int numChannels,
                                                    unsigned int bitsPerSample,
                                                    std::optional<juce::int64> sampleDataOffset,
                                                    std::optional<juce::int64> aiffSampleBytes = std::nullopt,
                                                    std::optional<juce::int64> aiffFrames = std::nullopt);

    /** What libFLAC makes of a FLAC file read straight through. */
    struct FlacDecoding
    {
        /** Samples per channel decoded, and the count the stream info declares (0 when unknown). */
        juce::int64 decoded = 0, declared = 0;
        /** Decoding errors (lost sync, bad frame headers, checksum mismatches) and frames that do
            not start where the one before ended. */
        int errors = 0;
        /** True when the stream decodes through to its end. */
        bool reachedEnd = false;
        /** False when the decoded audio does not match the stream info's MD5 checksum. */
        bool checksumMatches = true;
    };
    static FlacDecoding decodeFlac(const juce::File& file);

    /** What is wrong with an Ogg file's pages, in words: a page that fails its checksum, pages
        missing, repeated or out of order, or a stream that stops before its end-of-stream page;
        nothing when every page is whole and in place. */
    static std::optional<std::string> findOggDamage(const juce::File& file);
};
