#include "Presets/Preset.h"

#include "Analysis/BandLayout.h"
#include "Settings/TolvaneParameters.h"

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <set>

namespace
{
constexpr const char* tag = "TolvanePreset";

Preset make(const char* name, float time, int resolution,
            std::initializer_list<std::pair<DisplayChoice::Id, int>> choices)
{
    Preset preset;
    preset.name = name;
    preset.rmsTimeMs = time;
    preset.resolution = resolution;
    for (const auto& [id, value] : choices)
        preset.display[id] = value;
    return preset;
}

/** A number written in the C locale's form, whole text, finite. */
std::optional<double> number(const juce::String& text)
{
    const auto utf8 = text.toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars(utf8.data(), utf8.data() + utf8.size(), value);
    if (utf8.empty() || error != std::errc() || end != utf8.data() + utf8.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}
} // namespace

const std::vector<Preset>& Preset::factory()
{
    using C = DisplayChoice;
    static const std::vector<Preset> presets{
        // A mix seen as the ear weighs it: pink noise flat (3 dB/octave tilt), sixths, peak marks,
        // the loudness strip.
        make("Mixing", 100.0f, 2, {{C::tilt, 2}, {C::peakHold, 1}, {C::loudness, 1}}),
        // The finished master: fine bands and slow levels, the average over the track, loudness
        // against the streaming target and the bands' stereo correlation.
        make("Mastering", 300.0f, 3,
             {{C::tilt, 3},
              {C::average, 1},
              {C::loudness, 1},
              {C::loudnessTarget, 3},
              {C::bandCorrelation, 1}}),
        // A room's response to a sweep or noise: 1/24 octave, slow, averaged, a wide scale, the
        // strongest peaks named.
        make("Room tuning", 500.0f, 4, {{C::range, 2}, {C::average, 1}, {C::peakLabels, 2}}),
        // Thirds as a sound level meter's filters measure them (sharp bands), Fast-like time,
        // steady colours and peak marks.
        make("Measurement", 125.0f, 1, {{C::sharpBands, 1}, {C::colour, 1}, {C::peakHold, 1}}),
    };
    return presets;
}

void Preset::applyTo(DisplaySettings& settings,
                     const std::function<void(const char*, float)>& setParameter) const
{
    setParameter(TolvaneParameters::rmsTimeId, rmsTimeMs);
    setParameter(TolvaneParameters::resolutionId, static_cast<float>(resolution));
    auto chosen = display;
    for (const auto& choice : DisplayChoice::table())
        if (!choice.inPresets)
            chosen[choice.id] = settings.get(choice.id);
    settings.choose(chosen);
}

bool Preset::isValidName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name[0] == '.' || name.find('/') != std::string::npos)
        return false;
    const auto text = juce::String::fromUTF8(name.c_str(), static_cast<int>(name.size()));
    if (text.toStdString() != name)
        return false; // not UTF-8
    for (const auto character : text)
        if (character < 0x20 || character == 0x7f)
            return false;
    return true;
}

std::string Preset::toText() const
{
    juce::XmlElement xml(tag);
    xml.setAttribute("version", 1);
    xml.setAttribute("name", juce::String(name));
    xml.setAttribute("time", juce::String(rmsTimeMs));
    xml.setAttribute("res", resolution);
    for (const auto& choice : DisplayChoice::table())
        if (const int value = display[choice.id]; choice.inPresets && value != choice.defaultValue)
            xml.setAttribute(choice.attribute, juce::String(choice.values[static_cast<size_t>(value)].saved));
    return xml.toString().toStdString();
}

std::variant<Preset, std::string> Preset::fromText(const std::string& text)
{
    const auto xml = juce::parseXML(juce::String(text));
    if (xml == nullptr)
        return std::string("not a preset (its text is no XML)");
    if (!xml->hasTagName(tag))
        return "not a Tolvane preset (<" + xml->getTagName().toStdString() + ">)";
    if (xml->getIntAttribute("version", 0) != 1 || xml->getStringAttribute("version") != "1")
        return std::string("a preset of another version (" +
                           xml->getStringAttribute("version").toStdString() + "), not 1");
    if (xml->getNumChildElements() > 0)
        return std::string("a preset holds no elements");
    Preset preset;
    preset.name = xml->getStringAttribute("name").toStdString();
    if (!isValidName(preset.name))
        return std::string("its name is missing or not one a preset can have");
    const auto time = number(xml->getStringAttribute("time"));
    if (!time || *time < 10.0 || *time > 500.0)
        return "time '" + xml->getStringAttribute("time").toStdString() + "' is not 10 to 500 ms";
    preset.rmsTimeMs = static_cast<float>(*time);
    const auto res = xml->getStringAttribute("res");
    if (res.length() != 1 || !res.containsOnly("01234567"))
        return "res '" + res.toStdString() + "' is not 0 to 7";
    preset.resolution = res.getIntValue();

    std::set<std::string> known{"version", "name", "time", "res"};
    for (const auto& choice : DisplayChoice::table())
    {
        if (!choice.inPresets)
            continue;
        known.insert(choice.attribute);
        if (!xml->hasAttribute(choice.attribute))
            continue;
        const auto saved = xml->getStringAttribute(choice.attribute).toStdString();
        bool found = false;
        for (size_t value = 0; value < choice.values.size() && !found; ++value)
            if (static_cast<int>(value) != choice.defaultValue && choice.values[value].saved == saved)
            {
                preset.display[choice.id] = static_cast<int>(value);
                found = true;
            }
        if (!found)
            return std::string(choice.attribute) + " '" + saved + "' is not one of its values";
    }
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        if (known.count(xml->getAttributeName(i).toStdString()) == 0)
            return "unknown setting '" + xml->getAttributeName(i).toStdString() + "'";
    return preset;
}
