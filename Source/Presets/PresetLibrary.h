#pragma once

#include "Presets/Preset.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

/** The user's presets: one file each ("NAME.tolvanepreset") in the presets folder of the user's
    settings folder. Message thread. */
struct PresetLibrary
{
    static juce::File folder();
    /** The names of the user's preset files, sorted. */
    static std::vector<std::string> userNames();
    /** The preset of that name, or why it cannot be taken (a file of at most 64 KB that
        Preset::fromText accepts, whose name is its file's). */
    static std::variant<Preset, std::string> load(const std::string& name);
    /** Writes the preset (replacing one of its name, whole); the reason when it cannot. */
    static std::optional<std::string> save(const Preset& preset);
};
