#include "Editor/UserDefaults.h"

#include "Presets/UserFolder.h"
#include "Settings/DisplayChoice.h"

namespace
{
constexpr const char* tag = "TolvaneDefaults";
/** Larger files are not ours. */
constexpr juce::int64 largestFile = 64 * 1024;

juce::File file()
{
    return UserDefaults::folder().getChildFile("defaults.xml");
}
} // namespace

juce::File UserDefaults::folder()
{
    return userSettingsFolder();
}

std::optional<UserDefaults> UserDefaults::read()
{
    const auto source = file();
    if (!source.existsAsFile() || source.getSize() > largestFile)
        return std::nullopt;
    const auto xml = juce::parseXMLIfTagMatches(source, tag);
    if (xml == nullptr)
        return std::nullopt;
    UserDefaults defaults;
    defaults.sizeChoice = DisplayChoice::of(DisplayChoice::size).valid(xml->getIntAttribute("size", 0));
    const int width = xml->getIntAttribute("width", 0), height = xml->getIntAttribute("height", 0);
    if (width >= 94 && width <= 8192 && height >= 94 && height <= 8192)
    {
        defaults.width = width;
        defaults.height = height;
    }
    return defaults;
}

bool UserDefaults::write() const
{
    juce::XmlElement xml(tag);
    xml.setAttribute("size", sizeChoice);
    if (width > 0 && height > 0)
    {
        xml.setAttribute("width", width);
        xml.setAttribute("height", height);
    }
    const auto target = file();
    return target.getParentDirectory().createDirectory().wasOk() && target.replaceWithText(xml.toString());
}
