#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

/** The display's choices, one row each of one table: what the saved state, the context menu, the
    status text and the analyser's picture options all read, so that a new choice is one row here
    (its value then read where it is drawn). A choice's value is an index into its values; the
    first index is the one that draws the described picture unless the row says otherwise. The
    rows stand in the order the saved state writes them. */
struct DisplayChoice
{
    enum Id : int
    {
        peakHold,
        range,
        tilt,
        channel,
        colour,
        average,
        sharpBands,
        peakLabels,
        noteAxis,
        spectrogram,
        difference,
        spectrogramSpan,
        loudness,
        loudnessTarget,
        bandCorrelation,
        correlationStyle,
        size,
        count
    };

    /** A ticked menu item (two values: off and on) or a sub-menu of its values. */
    enum class Kind
    {
        toggle,
        list
    };
    /** The menu's part it stands in: with the peak marks, with the picture's choices, with the
        freeze and the reference (after "Freeze"), or with the meters beside the picture and the
        window's size (last). */
    enum class Section
    {
        peaks,
        picture,
        lines,
        meters
    };

    /** One value of a choice in each of its forms. */
    struct Value
    {
        /** The saved attribute's text (written only for a value other than the default). */
        std::string saved;
        /** The sub-menu item (a list's). */
        std::string menu;
        /** The status text's word, shown while chosen; empty: none. */
        std::string status;
        /** The analyser's option value ("1.5" for --tilt 1.5); a toggle's is its flag. */
        std::string option;
    };

    /** The numbers behind the lists' values, for the code that draws them. */
    struct DecibelRange
    {
        float top;
        float bottom;
    };
    /** The scale's top and bottom edges offered; the first is the described scale. */
    static constexpr std::array<DecibelRange, 5> ranges{
        {{10.0f, -70.0f}, {0.0f, -60.0f}, {10.0f, -90.0f}, {20.0f, -100.0f}, {30.0f, -50.0f}}};
    /** The tilts offered, in dB per octave raising the highs about 1 kHz; the first is none. */
    static constexpr std::array<float, 4> tilts{0.0f, 1.5f, 3.0f, 4.5f};
    /** How many peaks may be labelled; the first is none. */
    static constexpr std::array<int, 3> peakLabelCounts{0, 3, 5};
    /** The loudness targets marked on the strip's scale, in LUFS: EBU R 128, ATSC A/85, and the
        streaming services' two; the first is the default. The value after them is the user's own
        (DisplaySettings::ownTarget). */
    static constexpr std::array<int, 4> loudnessTargets{-23, -24, -16, -14};
    /** The window's sizes offered, in percent of the desktop's (or the host's) scale; the first is
        the default. */
    static constexpr std::array<int, 5> sizePercents{100, 125, 150, 175, 200};
    /** The seconds the spectrogram can show; the second is the default. */
    static constexpr std::array<int, 5> spectrogramSpans{5, 10, 20, 30, 60};

    Id id;
    /** The saved state's root attribute. */
    const char* attribute;
    Kind kind;
    Section section;
    /** The menu item or sub-menu. */
    const char* menuText;
    int defaultValue;
    std::vector<Value> values;
    /** The analyser's option ("--tilt"), empty for none, and its help. */
    const char* option;
    const char* optionHelp;
    /** Only with a stereo input: values other than the first are greyed in the menu and give no
        status word with a mono one (the channel). */
    bool needsStereo = false;
    /** Only with a compare input: greyed without one (the difference view). */
    bool needsCompare = false;
    /** The choice that is switched off when this one is switched on (one view at a time). */
    int excludes = -1;
    /** Part of a preset (the window's size is not). */
    bool inPresets = true;

    static const std::array<DisplayChoice, count>& table();
    static const DisplayChoice& of(Id id) { return table()[static_cast<size_t>(id)]; }

    /** A value read from anywhere, always a valid one: the default for one out of range. */
    int valid(int value) const noexcept
    {
        return value >= 0 && static_cast<size_t>(value) < values.size() ? value : defaultValue;
    }
};

/** Every choice's value, as plain values (what the analyser is asked, what a saved state holds);
    each starts at its default. */
struct DisplayChoices
{
    std::array<int, DisplayChoice::count> values;

    DisplayChoices()
    {
        for (const auto& choice : DisplayChoice::table())
            values[static_cast<size_t>(choice.id)] = choice.defaultValue;
    }
    int& operator[](DisplayChoice::Id id) noexcept { return values[static_cast<size_t>(id)]; }
    int operator[](DisplayChoice::Id id) const noexcept { return values[static_cast<size_t>(id)]; }
    bool operator==(const DisplayChoices& other) const noexcept { return values == other.values; }
    bool operator!=(const DisplayChoices& other) const noexcept { return !(*this == other); }
};

inline const std::array<DisplayChoice, DisplayChoice::count>& DisplayChoice::table()
{
    using K = Kind;
    using S = Section;
    static const std::array<DisplayChoice, count> rows = []
    {
        const auto toggle = [](const char* saved, const char* status)
        {
            return std::vector<Value>{{"", "", "", ""}, {saved, "", status, "1"}};
        };
        const auto signedWhole = [](float value)
        {
            const auto whole = static_cast<long>(std::lround(value));
            return (whole > 0 ? "+" : "") + std::to_string(whole);
        };
        std::vector<Value> rangeValues, tiltValues, labelValues, spanValues, targetValues, sizeValues;
        for (const auto& r : ranges)
        {
            const auto text =
                std::to_string(static_cast<int>(r.top)) + "," + std::to_string(static_cast<int>(r.bottom));
            rangeValues.push_back(
                {text, signedWhole(r.top) + " to " + signedWhole(r.bottom) + " dB", "", text});
        }
        for (const float t : tilts)
        {
            char shortest[32];
            const std::string text(shortest, std::to_chars(shortest, shortest + sizeof(shortest), t).ptr);
            char oneDecimal[32];
            std::snprintf(oneDecimal, sizeof(oneDecimal), "%d.%d", static_cast<int>(t),
                          static_cast<int>(std::lround(t * 10.0f)) % 10);
            tiltValues.push_back(
                {text, t == 0.0f ? std::string("None") : std::string(oneDecimal) + " dB per octave",
                 t == 0.0f ? std::string() : "Tilt " + text + " dB/oct", text});
        }
        for (const int n : peakLabelCounts)
            labelValues.push_back(
                {std::to_string(n), n == 0 ? std::string("Off") : std::to_string(n), "", std::to_string(n)});
        for (const int target : loudnessTargets)
            targetValues.push_back(
                {std::to_string(target), std::to_string(target) + " LUFS", "", std::to_string(target)});
        targetValues.push_back({"own", "Your own...", "", "own"});
        for (const int percent : sizePercents)
            sizeValues.push_back({percent == 100 ? std::string() : std::to_string(percent),
                                  std::to_string(percent) + " %", "", std::to_string(percent)});
        for (const int seconds : spectrogramSpans)
            spanValues.push_back(
                {std::to_string(seconds), std::to_string(seconds) + " s", "", std::to_string(seconds)});

        std::array<DisplayChoice, count> table{{
            {peakHold, "peakHold", K::toggle, S::peaks, "Peak hold", 0, toggle("1", ""), "--peaks",
             "Draw peak marks in the picture (held 2 s, then falling 20 dB/s)"},
            {range, "range", K::list, S::picture, "Range", 0, rangeValues, "--range",
             "The picture's scale, top and bottom in dB: 10,-70 (default), 0,-60, 10,-90, 20,-100 or 30,-50"},
            {tilt, "tilt", K::list, S::picture, "Tilt", 0, tiltValues, "--tilt",
             "Tilt of the picture in dB per octave about 1 kHz: 0 (default), 1.5, 3 or 4.5"},
            {channel,
             "channel",
             K::list,
             S::picture,
             "Channel",
             0,
             {{"mid", "Mid", "", "mid"},
              {"left", "Left", "Left", "left"},
              {"right", "Right", "Right", "right"},
              {"side", "Side", "Side", "side"}},
             "--channel",
             "What is analysed: mid (default), left, right or side",
             true},
            {colour,
             "colour",
             K::list,
             S::picture,
             "Colour",
             0,
             {{"", "By change", "", "change"}, {"steady", "Steady", "", "steady"}},
             "--colour",
             "Bar brightness by level change (change, default) or by level (steady)"},
            {average, "average", K::toggle, S::lines, "Average", 0, toggle("1", ""), "--average",
             "Draw every band's energy average up to the picture's time as a line"},
            {sharpBands, "sharp", K::toggle, S::picture, "Sharp bands", 0, toggle("1", "Sharp bands"),
             "--sharp",
             "Measure with sharp bands (4th-order Butterworth band-passes) instead of one biquad per band"},
            {peakLabels, "peakLabels", K::list, S::picture, "Peak labels", 0, labelValues, "--peak-labels",
             "Label the strongest peaks in the picture with frequency and note, and list them in a JSON "
             "summary: 0 (default), 3 or 5"},
            {noteAxis, "noteAxis", K::toggle, S::picture, "Note axis", 0, toggle("1", ""), "--note-axis",
             "Label the picture's frequency axis with the notes C1 to C9 instead of hertz"},
            {spectrogram, "view", K::toggle, S::picture, "Spectrogram", 0, toggle("spectrogram", ""), "", ""},
            {difference, "difference", K::toggle, S::picture, "Difference", 0, toggle("1", ""), "", ""},
            {spectrogramSpan, "spectrogramSeconds", K::list, S::picture, "Spectrogram time", 1, spanValues,
             "", ""},
            {loudness, "loudness", K::toggle, S::meters, "Loudness strip", 0, toggle("1", ""), "--loudness",
             "Measure loudness (momentary, short-term, integrated, range), true peak and correlation, show "
             "them in a strip beside the picture and write them into a JSON summary"},
            {loudnessTarget, "loudnessTarget", K::list, S::meters, "Loudness target", 0, targetValues, "",
             ""},
            {bandCorrelation, "bandCorrelation", K::toggle, S::meters, "Band correlation", 0,
             toggle("1", "Band correlation"), "--correlation",
             "Measure each band's correlation of left and right (-1 to +1; three times the analysis' cost), "
             "draw it and write it into a JSON summary, with the whole input's",
             true},
            {correlationStyle,
             "correlationStyle",
             K::list,
             S::meters,
             "Correlation drawn",
             0,
             {{"", "As a line", "", "line"}, {"colour", "As the bars' colour", "", "colour"}},
             "--correlation-style",
             "How the band correlation is drawn: line (default; +1 at the top, -1 at the bottom) or colour "
             "(green +1, grey 0, red -1)"},
            {size, "size", K::list, S::meters, "Size", 0, sizeValues, "", ""},
        }};
        table[difference].needsCompare = true;
        table[spectrogram].excludes = difference;
        table[size].inPresets = false;
        table[difference].excludes = spectrogram;
        return table;
    }();
    return rows;
}
