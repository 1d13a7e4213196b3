#pragma once

#include "Analysis/ChannelView.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

/** The display's choices beyond the described picture, as plain values; each starts at the value
    that draws the described picture. */
struct DisplayChoices
{
    /** Peak marks over the bars. */
    bool peakHold = false;
    /** Index into DisplaySettings::ranges. */
    int range = 0;
    /** Index into DisplaySettings::tilts. */
    int tilt = 0;
    /** The signal the analysis measures; the processor applies it. */
    ChannelView channel = ChannelView::mid;
    /** Brightness by level instead of by level change. */
    bool steadyColour = false;
    /** The line of each band's energy average since the last reset. */
    bool average = false;
    /** Bands measured by four-section band-passes instead of one biquad; the processor applies it. */
    bool sharpBands = false;
    /** Index into DisplaySettings::peakLabelCounts: how many of the strongest peaks are labelled. */
    int peakLabels = 0;
    /** The frequency axis labelled with the notes C1 to C9 instead of hertz. */
    bool noteAxis = false;
    /** The spectrogram instead of the bars. */
    bool spectrogram = false;
    /** Index into DisplaySettings::spectrogramSpans: the seconds the spectrogram shows. */
    int spectrogramSpan = 1;
    /** With a compare input: main minus compare per band, around a 0 dB line. */
    bool difference = false;

    bool operator==(const DisplayChoices& other) const noexcept
    {
        return peakHold == other.peakHold && range == other.range && tilt == other.tilt &&
               channel == other.channel && steadyColour == other.steadyColour && average == other.average &&
               sharpBands == other.sharpBands && peakLabels == other.peakLabels &&
               noteAxis == other.noteAxis && spectrogram == other.spectrogram &&
               spectrogramSpan == other.spectrogramSpan;
    }
    bool operator!=(const DisplayChoices& other) const noexcept { return !(*this == other); }
};

/** What the display shows beyond the described picture, saved with the project: shared by the
    processor, which saves it, and its editors' graphs, which read it on every tick. Every choice
    starts at the value that draws the described picture. None of it is touched by the audio
    thread. */
struct DisplaySettings
{
    /** The decibels at the top and the bottom edge of the graph. */
    struct DecibelRange
    {
        float top;
        float bottom;
    };
    /** The ranges offered; the first is the described scale. */
    static constexpr std::array<DecibelRange, 5> ranges{
        {{10.0f, -70.0f}, {0.0f, -60.0f}, {10.0f, -90.0f}, {20.0f, -100.0f}, {30.0f, -50.0f}}};
    /** The tilts offered, in dB per octave raising the highs about 1 kHz; the first is none. */
    static constexpr std::array<float, 4> tilts{0.0f, 1.5f, 3.0f, 4.5f};
    /** How many peaks may be labelled; the first is none. */
    static constexpr std::array<int, 3> peakLabelCounts{0, 3, 5};
    /** The seconds the spectrogram can show; the second is the default. */
    static constexpr std::array<int, 5> spectrogramSpans{5, 10, 20, 30, 60};
    static constexpr int defaultSpectrogramSpan = 1;

    /** A band's value per level kept as a reference, and the layout it was taken from. */
    struct Reference
    {
        /** The resolution (0 to 7) of the layout it was taken from. */
        int resolution = 0;
        /** One level per band as the graph draws it without tilt, in dB. Empty: no reference. */
        std::vector<float> decibels;
    };
    /** The most bands any layout has: a reference longer than that is refused. */
    static constexpr size_t maxReferenceBands = 2169;

    /** Peak marks over the bars; off until the user asks for them. */
    std::atomic<bool> peakHold{false};
    /** Index into ranges. */
    std::atomic<int> range{0};
    /** Index into tilts. */
    std::atomic<int> tilt{0};
    /** The signal the analysis measures; the processor applies it. */
    std::atomic<ChannelView> channel{ChannelView::mid};
    /** Brightness by level instead of by level change. */
    std::atomic<bool> steadyColour{false};
    /** The line of each band's energy average since the last reset. */
    std::atomic<bool> average{false};
    /** Bands measured by four-section band-passes instead of one biquad; the processor applies it. */
    std::atomic<bool> sharpBands{false};
    /** Index into peakLabelCounts. */
    std::atomic<int> peakLabels{0};
    /** The frequency axis labelled with notes. */
    std::atomic<bool> noteAxis{false};
    /** The spectrogram instead of the bars. */
    std::atomic<bool> spectrogram{false};
    /** Index into spectrogramSpans. */
    std::atomic<int> spectrogramSpan{defaultSpectrogramSpan};
    /** Main minus compare instead of the levels, when there is a compare input. */
    std::atomic<bool> difference{false};

    /** The input's channel count, as the processor last prepared it (not saved): below two only
        the mean can be shown. */
    std::atomic<int> inputChannels{2};

    DisplayChoices choices() const noexcept
    {
        return {peakHold.load(), range.load(),      tilt.load(),       channel.load(), steadyColour.load(),
                average.load(),  sharpBands.load(), peakLabels.load(), noteAxis.load()};
    }
    void choose(const DisplayChoices& chosen) noexcept
    {
        peakHold = chosen.peakHold;
        range = chosen.range;
        tilt = chosen.tilt;
        channel = chosen.channel;
        steadyColour = chosen.steadyColour;
        average = chosen.average;
        sharpBands = chosen.sharpBands;
        peakLabels = chosen.peakLabels;
        noteAxis = chosen.noteAxis;
        spectrogram = chosen.spectrogram;
        spectrogramSpan = chosen.spectrogramSpan;
        difference = chosen.difference;
    }

    Reference getReference() const
    {
        const std::lock_guard<std::mutex> holding(referenceMutex);
        return reference;
    }
    /** Keeps a reference (an empty one clears it). */
    void setReference(Reference newReference)
    {
        const std::lock_guard<std::mutex> holding(referenceMutex);
        reference = std::move(newReference);
        referenceGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    /** The longest instance name kept, in bytes. */
    static constexpr size_t maxNameBytes = 200;
    /** A name as it is kept: control characters (line breaks, tabs, escapes) dropped, trimmed of
        spaces, at most maxNameBytes bytes (never cutting a UTF-8 character). */
    static std::string cleanName(const std::string& name)
    {
        std::string kept;
        for (const char c : name)
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
                kept += c;
        const auto first = kept.find_first_not_of(' ');
        if (first == std::string::npos)
            return {};
        kept = kept.substr(first, kept.find_last_not_of(' ') - first + 1);
        if (kept.size() > maxNameBytes)
        {
            size_t end = maxNameBytes;
            while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xc0) == 0x80)
                --end;
            kept.resize(end);
        }
        return kept;
    }

    /** This instance's name as the user chose it (empty: the automatic one, or the host's track
        name), saved with the project. */
    std::string getInstanceName() const
    {
        const std::lock_guard<std::mutex> holding(referenceMutex);
        return instanceName;
    }
    void setInstanceName(std::string name)
    {
        const std::lock_guard<std::mutex> holding(referenceMutex);
        instanceName = cleanName(name);
    }
    /** This instance's id among the linked instances (see LinkedInstances; not saved). */
    std::atomic<uint64_t> instanceId{0};

    /** The most other instances a graph draws. */
    static constexpr size_t maxLinked = 8;
    /** Another instance whose levels the graph draws: by its identity (see LinkedInstances), or,
        for a link saved before instances had identities, by its name alone (identity empty). */
    struct Link
    {
        std::string identity;
        std::string name;
        bool operator==(const Link& other) const { return identity == other.identity && name == other.name; }
        /** True for an identity as instances are given them: 32 lowercase hexadecimal digits. */
        static bool isIdentity(const std::string& text)
        {
            return text.size() == 32 &&
                   std::all_of(text.begin(), text.end(),
                               [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
        }
    };
    /** The instances whose levels the graph draws (at most maxLinked, none twice). */
    std::vector<Link> getLinked() const
    {
        const std::lock_guard<std::mutex> holding(referenceMutex);
        return linked;
    }
    void setLinked(const std::vector<Link>& links)
    {
        std::vector<Link> kept;
        for (auto link : links)
        {
            link.name = link.identity.empty() ? cleanName(link.name) : std::string();
            const bool twice =
                std::any_of(kept.begin(), kept.end(), [&](const Link& k) { return k == link; });
            if (!twice && (!link.identity.empty() || !link.name.empty()) && kept.size() < maxLinked)
                kept.push_back(std::move(link));
        }
        const std::lock_guard<std::mutex> holding(referenceMutex);
        linked = std::move(kept);
        referenceGeneration.fetch_add(1, std::memory_order_acq_rel);
    }

    /** Counts the references set, so that a reader can tell that its copy is stale. */
    uint64_t getReferenceGeneration() const noexcept
    {
        return referenceGeneration.load(std::memory_order_acquire);
    }

    /** A range or tilt index read from anywhere, always a valid one. */
    static DecibelRange rangeAt(int index) noexcept
    {
        return ranges[index >= 0 && static_cast<size_t>(index) < ranges.size() ? static_cast<size_t>(index)
                                                                               : 0];
    }
    static float tiltAt(int index) noexcept
    {
        return tilts[index >= 0 && static_cast<size_t>(index) < tilts.size() ? static_cast<size_t>(index)
                                                                             : 0];
    }
    static int spectrogramSecondsAt(int index) noexcept
    {
        return spectrogramSpans[index >= 0 && static_cast<size_t>(index) < spectrogramSpans.size()
                                    ? static_cast<size_t>(index)
                                    : static_cast<size_t>(defaultSpectrogramSpan)];
    }
    static int peakLabelCountAt(int index) noexcept
    {
        return peakLabelCounts[index >= 0 && static_cast<size_t>(index) < peakLabelCounts.size()
                                   ? static_cast<size_t>(index)
                                   : 0];
    }

private:
    /** Guards reference and linked: the graph sets them on the message thread, hosts save from
        their own. */
    mutable std::mutex referenceMutex;
    Reference reference;
    std::vector<Link> linked;
    std::string instanceName;
    std::atomic<uint64_t> referenceGeneration{0};
};
