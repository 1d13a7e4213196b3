#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/** Screens a recording's samples for the defects that spoil a survey: clipping, DC offset, a silent
    or dead channel and digital dropouts. Fed the samples as they are measured; flags come at the
    end, each with its figures. */
class SignalScreen
{
public:
    /** A sample within 0.1 % of full scale is at the rail. */
    static constexpr float clipLevel = 0.999f;
    /** Clipping is this many samples or more in a row at the rail: a converter or a limiter that
        clips holds the rail for a run of samples, where peak-normalised material touches it with
        its one highest sample (and its neighbours, on the way up and down, lie below it). */
    static constexpr int64_t clipRunMinimum = 3;
    /** A channel's mean at or above this (in dBFS) is a DC offset. */
    static constexpr double dcLimitDecibels = -50.0;
    /** A channel this far below the other is dead. */
    static constexpr double deadChannelDecibels = 20.0;
    /** Exact zeros this long or longer, with signal before and after, are a dropout. */
    static constexpr double dropoutSeconds = 0.01;

    struct Flag
    {
        /** "clipping", "dc_offset", "silent_channel", "dead_channel" (a silent channel beside a
            sounding one is both) or "dropouts". */
        std::string name;
        /** Its figures, by name ("channel", "samples", "share", "longest_run", "dbfs", ...). */
        std::vector<std::pair<std::string, double>> figures;
    };

    /** floorDecibels: a channel whose broadband level is below it is silent. */
    SignalScreen(int numChannels, double sampleRate, double floorDecibels);

    void process(const float* const* channels, int numSamples) noexcept;

    /** The flags, in the order above, a channel's before the next's; none for a clean recording. */
    std::vector<Flag> flags() const;

private:
    struct Channel
    {
        /** Samples in runs of clipRunMinimum or more at the rail, the runs, the longest, and the
            run going on. */
        int64_t clipped = 0, clipRuns = 0, clipRun = 0, longestClipRun = 0;
        /** Counts the run that ends (when it is clipping). */
        void endClipRun() noexcept;
        double sum = 0.0, sumOfSquares = 0.0;
        bool signalSeen = false;
        int64_t zeroRun = 0, dropouts = 0, longestDropout = 0;
    };
    std::vector<Channel> channels;
    double rate;
    double floor;
    int64_t samples = 0;
};
