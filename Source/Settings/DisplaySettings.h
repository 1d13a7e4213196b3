#pragma once

#include "Analysis/ChannelView.h"
#include "Settings/DisplayChoice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

/** What the display shows beyond the described picture, saved with the project: shared by the
    processor, which saves it, and its editors' graphs, which read it on every tick. Every choice
    starts at the value that draws the described picture. None of it is touched by the audio
    thread. */
struct DisplaySettings
{
    /** The numbers behind the choices' values (see DisplayChoice). */
    using DecibelRange = DisplayChoice::DecibelRange;
    static constexpr auto ranges = DisplayChoice::ranges;
    static constexpr auto tilts = DisplayChoice::tilts;
    static constexpr auto peakLabelCounts = DisplayChoice::peakLabelCounts;
    static constexpr auto spectrogramSpans = DisplayChoice::spectrogramSpans;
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

    /** Every choice's value, an index into its values in DisplayChoice's table, by the choice. */
    std::array<std::atomic<int>, DisplayChoice::count> values{};

    DisplaySettings()
    {
        for (const auto& choice : DisplayChoice::table())
            values[static_cast<size_t>(choice.id)] = choice.defaultValue;
    }

    int get(DisplayChoice::Id id) const noexcept { return values[static_cast<size_t>(id)].load(); }
    void set(DisplayChoice::Id id, int value) noexcept { values[static_cast<size_t>(id)] = value; }

    /** The choices by name, for the code that draws or applies them. */
    std::atomic<int>& peakHold = values[DisplayChoice::peakHold];
    /** Index into ranges. */
    std::atomic<int>& range = values[DisplayChoice::range];
    /** Index into tilts. */
    std::atomic<int>& tilt = values[DisplayChoice::tilt];
    /** The signal the analysis measures (a ChannelView); the processor applies it. */
    std::atomic<int>& channel = values[DisplayChoice::channel];
    /** Brightness by level instead of by level change. */
    std::atomic<int>& steadyColour = values[DisplayChoice::colour];
    /** The line of each band's energy average since the last reset. */
    std::atomic<int>& average = values[DisplayChoice::average];
    /** Bands measured by four-section band-passes instead of one biquad; the processor applies it. */
    std::atomic<int>& sharpBands = values[DisplayChoice::sharpBands];
    /** Index into peakLabelCounts. */
    std::atomic<int>& peakLabels = values[DisplayChoice::peakLabels];
    /** The frequency axis labelled with notes. */
    std::atomic<int>& noteAxis = values[DisplayChoice::noteAxis];
    /** The spectrogram instead of the bars. */
    std::atomic<int>& spectrogram = values[DisplayChoice::spectrogram];
    /** Index into spectrogramSpans. */
    std::atomic<int>& spectrogramSpan = values[DisplayChoice::spectrogramSpan];
    /** Main minus compare instead of the levels, when there is a compare input. */
    std::atomic<int>& difference = values[DisplayChoice::difference];

    /** The channel view chosen. */
    ChannelView channelView() const noexcept { return static_cast<ChannelView>(channel.load()); }
    void setChannel(ChannelView view) noexcept { channel = static_cast<int>(view); }

    /** The user's own loudness target in LUFS (-70 to 0), marked while the "Loudness target" is
        "Your own...". Saved then. */
    std::atomic<float> ownTarget{-23.0f};
    static constexpr float ownTargetLowest = -70.0f, ownTargetHighest = 0.0f;
    /** The target marked on the strip's scale as chosen, in LUFS. */
    float loudnessTargetLufs() const noexcept
    {
        const int value =
            DisplayChoice::of(DisplayChoice::loudnessTarget).valid(get(DisplayChoice::loudnessTarget));
        return static_cast<size_t>(value) < DisplayChoice::loudnessTargets.size()
                   ? static_cast<float>(DisplayChoice::loudnessTargets[static_cast<size_t>(value)])
                   : ownTarget.load();
    }

    /** The editor's size the user last dragged it to, in the content's own pixels (before the
        "Size" choice and the desktop's scale); 0 x 0 until then. Saved. */
    std::atomic<int> editorWidth{0}, editorHeight{0};

    /** The input's channel count, as the processor last prepared it (not saved): below two only
        the mean can be shown. */
    std::atomic<int> inputChannels{2};

    DisplayChoices choices() const noexcept
    {
        DisplayChoices chosen;
        for (size_t i = 0; i < values.size(); ++i)
            chosen.values[i] = values[i].load();
        return chosen;
    }
    void choose(const DisplayChoices& chosen) noexcept
    {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = chosen.values[i];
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
