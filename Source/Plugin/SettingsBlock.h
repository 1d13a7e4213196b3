#pragma once

#include "Settings/DisplaySettings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace juce
{
class XmlElement;
}

/** Reads a saved settings block (the framework's binary-wrapped XML: "VC2!", a 32-bit length, the
    UTF-8 text, a zero byte) without trusting it. A block that is too large, not UTF-8, not plain
    markup of elements and attributes, nested deeper than the settings need or not a settings
    document is refused before or by the parser;
    what is read keeps only the two parameters, with any value that is not a finite number set to
    the default and the others clamped into range ("res" rounded to a whole resolution). Needs only
    juce_core. */
class SettingsBlock
{
public:
    /** The two parameters, always complete and in range. */
    struct Settings
    {
        float rmsTimeMs;
        int resolution;
        /** The display's choices, each at its default when its attribute is missing or not one of
            the values written. */
        DisplayChoices display;
        /** Empty when the block has none or one that is not sound. */
        DisplaySettings::Reference reference;
        /** The other instances drawn; at most DisplaySettings::maxLinked. */
        std::vector<DisplaySettings::Link> linked;
        /** The name the user gave this instance; empty: none. */
        std::string instanceName;
        /** This instance's identity among the linked ones (see LinkedInstances); empty: none
            saved, or not one. */
        std::string identity;
        /** The user's own loudness target (its default when none or one out of range is saved). */
        float ownTarget = -23.0f;
        /** The editor's dragged size; 0 x 0 for none (or one out of bounds). */
        int editorWidth = 0, editorHeight = 0;
    };

    /** The display's choices are root attributes (DisplayChoice's table names them), each written
        only when it is not at its default, so a block without them is byte for byte what it was
        before they existed. */
    /** The linked instances' identities, one to a line. */
    static constexpr const char* linksAttribute = "links";
    /** Links by name alone, as states saved before instances had identities hold them (read, and
        written for such links until they find their instance). */
    static constexpr const char* linkedAttribute = "linked";
    static constexpr const char* instanceNameAttribute = "name";
    /** This instance's identity, written once another instance links to it. */
    static constexpr const char* identityAttribute = "identity";
    /** The editor's dragged size, "WIDTHxHEIGHT" in the content's pixels (read only within the
        editor's limits). */
    static constexpr const char* editorSizeAttribute = "editorSize";
    /** The user's own loudness target in LUFS, written while it is the target chosen. */
    static constexpr const char* ownTargetAttribute = "loudnessTargetLufs";
    static constexpr int editorSizeMinimum = 94;
    static constexpr int editorSizeMaximum = 8192;
    static constexpr const char* spectrogramSecondsAttribute = "spectrogramSeconds";
    static constexpr const char* referenceAttribute = "reference";
    static constexpr const char* referenceResolutionAttribute = "referenceResolution";

    /** Adds the display's choices to a settings root as attributes, each only when it is not at its
        default (and the reference only when there is one). */
    static void writeDisplaySettings(juce::XmlElement& root, const DisplaySettings& display);

    /** Copies the display choices of settings read from a block into the shared ones. */
    static void applyDisplaySettings(const Settings& settings, DisplaySettings& display);

    /** Reference levels as written: each float in its shortest exact form, separated by spaces. */
    static std::string referenceText(const std::vector<float>& decibels);
    /** The levels of a written reference; empty when any is not a finite number or there are more
        than DisplaySettings::maxReferenceBands. Values are clamped to -100 to +100 dB. */
    static std::vector<float> parseReference(std::string_view text);

    /** "VC2!" read as a little-endian integer: the framework's mark for binary-wrapped XML. */
    static constexpr uint32_t magic = 0x21324356;

    /** Longest XML text accepted; the settings take about 130 bytes, and a reference of 2169
        bands at most about 26 kB more. */
    static constexpr size_t maxTextBytes = 64 * 1024;

    /** Deepest nesting accepted: the root and its PARAM children. */
    static constexpr int maxDepth = 2;

    /** The settings a block holds, or nothing when it is refused. Parameters the block lacks take
        their defaults. */
    static std::optional<Settings> read(const void* data, size_t size);

    /** True when the text is well-formed UTF-8: no stray or missing continuation bytes, no
        overlong forms, no surrogates, nothing above U+10FFFF. */
    static bool isValidUtf8(std::string_view text) noexcept;

    /** True when the text is plain markup as the settings are written: an optional XML declaration,
        then one root element of elements with quoted attributes and nothing but white space
        between tags, every element closed and none nested more than maxLevels deep. Text content,
        comments, processing instructions, CDATA and document types are refused: the settings have
        none, and the framework's parser is not safe with all of them. */
    static bool isPlainMarkup(std::string_view text, int maxLevels) noexcept;

    /** A parameter value as written in the text: a finite number in range, clamped; the default
        for anything else. */
    static float sanitisedRmsTime(std::string_view value) noexcept;
    static int sanitisedResolution(std::string_view value) noexcept;
};
