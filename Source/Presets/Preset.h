#pragma once

#include "Settings/DisplayChoice.h"
#include "Settings/DisplaySettings.h"

#include <functional>
#include <string>
#include <variant>
#include <vector>

/** A named set of the display's choices and the two parameters, as a readable XML text:
    <TolvanePreset version="1" name="Mixing" time="100" res="2" peakHold="1" .../>, each choice
    by its saved attribute (DisplayChoice's table), written only when not at its default. */
struct Preset
{
    std::string name;
    float rmsTimeMs = 50.0f;
    int resolution = 1;
    DisplayChoices display;

    /** The factory's: "Mixing", "Mastering", "Room tuning", "Measurement". */
    static const std::vector<Preset>& factory();

    /** Takes the preset: the two parameters through setParameter (id, value in its units; as a
        host's change would) and every choice it holds into the settings (the window's size,
        which it does not hold, stays). */
    void applyTo(DisplaySettings& settings,
                 const std::function<void(const char*, float)>& setParameter) const;

    std::string toText() const;
    /** The preset a text holds, or why it is none (a preset is taken whole or not at all): not
        ours, a setting it does not know, a value out of range, a damaged text. */
    static std::variant<Preset, std::string> fromText(const std::string& text);
    /** A name a preset may have (and its file be named by): 1 to 64 characters, no control
        character, no slash, not starting with a dot. */
    static bool isValidName(const std::string& name);

    bool operator==(const Preset& other) const
    {
        return name == other.name && rmsTimeMs == other.rmsTimeMs && resolution == other.resolution &&
               display == other.display;
    }
};
