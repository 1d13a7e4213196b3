#include "Presets/PresetLibrary.h"

#include "Presets/UserFolder.h"

#include <algorithm>

namespace
{
constexpr const char* suffix = ".tolvanepreset";
constexpr juce::int64 largestFile = 64 * 1024;
} // namespace

juce::File PresetLibrary::folder()
{
    return userSettingsFolder().getChildFile("presets");
}

std::vector<std::string> PresetLibrary::userNames()
{
    std::vector<std::string> names;
    for (const auto& file : folder().findChildFiles(juce::File::findFiles, false, juce::String("*") + suffix))
        if (const auto name = file.getFileNameWithoutExtension().toStdString(); Preset::isValidName(name))
            names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

std::variant<Preset, std::string> PresetLibrary::load(const std::string& name)
{
    if (!Preset::isValidName(name))
        return std::string("not a preset's name");
    const auto file = folder().getChildFile(juce::String(name) + suffix);
    if (!file.existsAsFile())
        return file.getFullPathName().toStdString() + ": no such preset";
    if (file.getSize() > largestFile)
        return file.getFullPathName().toStdString() + ": larger than a preset can be (64 KB)";
    auto result = Preset::fromText(file.loadFileAsString().toStdString());
    if (const auto* reason = std::get_if<std::string>(&result))
        return file.getFullPathName().toStdString() + ": " + *reason;
    if (std::get<Preset>(result).name != name)
        return file.getFullPathName().toStdString() + ": names another preset (" +
               std::get<Preset>(result).name + ")";
    return result;
}

std::optional<std::string> PresetLibrary::save(const Preset& preset)
{
    if (!Preset::isValidName(preset.name))
        return "'" + preset.name +
               "' is not a name a preset can have (1 to 64 characters, no slash, not starting "
               "with a dot)";
    const auto file = folder().getChildFile(juce::String(preset.name) + suffix);
    if (!folder().createDirectory().wasOk() || !file.replaceWithText(juce::String(preset.toText())))
        return file.getFullPathName().toStdString() + ": cannot be written";
    return std::nullopt;
}
