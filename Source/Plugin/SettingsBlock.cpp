#include "Plugin/SettingsBlock.h"

#include "Analysis/BandLayout.h"
#include "Settings/TolvaneParameters.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/** The value as a finite number, read the same in every locale (a host's "de_DE" reads "230.0"
    as 230, not as 230 followed by text) and correctly rounded whatever its length; the block's own
    size bounds that. Surrounding white space and a leading '+' are allowed; anything else that is
    not part of the number refuses it. */
std::optional<double> parseNumber(std::string_view value)
{
    while (!value.empty() && isSpace(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && isSpace(value.back()))
        value.remove_suffix(1);
    if (!value.empty() && value.front() == '+')
        value.remove_prefix(1);
    if (value.empty())
        return std::nullopt;
    double number = 0.0;
    const auto [end, error] =
        std::from_chars(value.data(), value.data() + value.size(), number, std::chars_format::general);
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number))
        return std::nullopt;
    return number;
}
} // namespace

bool SettingsBlock::isValidUtf8(std::string_view text) noexcept
{
    size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        int length = 0;
        uint32_t codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, codePoint = lead & 0x1Fu;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, codePoint = lead & 0x0Fu;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, codePoint = lead & 0x07u;
        else
            return false; // a continuation byte, an overlong lead (C0, C1) or beyond U+10FFFF
        if (text.size() - i < static_cast<size_t>(length))
            return false; // cut short
        for (int k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0u) != 0x80u)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
        if (overlong || surrogate || codePoint > 0x10FFFF)
            return false;
        i += static_cast<size_t>(length);
    }
    return true;
}

bool SettingsBlock::isPlainMarkup(std::string_view text, int maxLevels) noexcept
{
    size_t i = 0;
    const auto isSpace = [](char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    };
    const auto skipSpace = [&]
    {
        while (i < text.size() && isSpace(text[i]))
            ++i;
    };
    const auto isNameStart = [](char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    };
    const auto isNameChar = [&](char c)
    {
        return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    };
    const auto skipName = [&]
    {
        if (i >= text.size() || !isNameStart(text[i]))
            return false;
        while (i < text.size() && isNameChar(text[i]))
            ++i;
        return true;
    };

    skipSpace();
    if (text.substr(i, 5) == "<?xml")
    {
        const auto end = text.find("?>", i);
        if (end == std::string_view::npos)
            return false;
        i = end + 2;
    }

    int depth = 0;
    bool rootSeen = false;
    for (skipSpace(); i < text.size(); skipSpace())
    {
        if (text[i] != '<' || ++i >= text.size())
            return false; // text content, or a '<' at the very end
        if (text[i] == '/')
        {
            ++i;
            if (!skipName())
                return false;
            skipSpace();
            if (i >= text.size() || text[i] != '>' || --depth < 0)
                return false;
            ++i;
            continue;
        }

        if (!skipName() || (rootSeen && depth == 0) || depth + 1 > maxLevels)
            return false; // not an element, a second root, or too deep
        bool selfClosing = false;
        for (;;)
        {
            const size_t before = i;
            skipSpace();
            if (i >= text.size())
                return false;
            if (text[i] == '>')
            {
                ++i;
                break;
            }
            if (text.substr(i, 2) == "/>")
            {
                i += 2;
                selfClosing = true;
                break;
            }
            // An attribute: name = "value" or 'value', after white space.
            if (i == before || !skipName())
                return false;
            skipSpace();
            if (i >= text.size() || text[i] != '=')
                return false;
            ++i;
            skipSpace();
            if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
                return false;
            const char quote = text[i++];
            const auto close = text.find(quote, i);
            if (close == std::string_view::npos ||
                text.substr(i, close - i).find('<') != std::string_view::npos)
                return false;
            i = close + 1;
        }
        rootSeen = rootSeen || depth == 0;
        if (!selfClosing)
            ++depth;
    }
    return rootSeen && depth == 0;
}

float SettingsBlock::sanitisedRmsTime(std::string_view value) noexcept
{
    using namespace TolvaneParameters;
    const auto number = parseNumber(value);
    if (!number)
        return rmsTimeDefault;
    return static_cast<float>(
        std::clamp(*number, static_cast<double>(rmsTimeMinimum), static_cast<double>(rmsTimeMaximum)));
}

int SettingsBlock::sanitisedResolution(std::string_view value) noexcept
{
    using namespace TolvaneParameters;
    const auto number = parseNumber(value);
    if (!number)
        return static_cast<int>(resolutionDefault);
    const double clamped =
        std::clamp(*number, static_cast<double>(resolutionMinimum), static_cast<double>(resolutionMaximum));
    return static_cast<int>(std::lround(clamped));
}

std::optional<SettingsBlock::Settings> SettingsBlock::read(const void* data, size_t size)
{
    if (data == nullptr || size <= 8)
        return std::nullopt;
    const auto* bytes = static_cast<const char*>(data);
    const auto lengthField = static_cast<int32_t>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (juce::ByteOrder::littleEndianInt(bytes) != magic || lengthField <= 0)
        return std::nullopt;

    // A length beyond the data reads what is there; the text ends at the first zero byte.
    std::string_view text(bytes + 8, std::min(static_cast<size_t>(lengthField), size - 8));
    text = text.substr(0, text.find('\0'));
    if (text.size() > maxTextBytes || !isValidUtf8(text) || !isPlainMarkup(text, maxDepth))
        return std::nullopt;

    const auto xml = juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(TolvaneParameters::stateType))
        return std::nullopt;

    // Only the PARAM children of the two parameters count; the first of each id wins.
    std::optional<std::string> time, resolution;
    for (const auto* child : xml->getChildWithTagNameIterator("PARAM"))
    {
        const auto id = child->getStringAttribute("id");
        if (!child->hasAttribute("value"))
            continue;
        if (!time && id == TolvaneParameters::rmsTimeId)
            time = child->getStringAttribute("value").toStdString();
        else if (!resolution && id == TolvaneParameters::resolutionId)
            resolution = child->getStringAttribute("value").toStdString();
    }
    Settings settings{};
    settings.rmsTimeMs = time ? sanitisedRmsTime(*time) : TolvaneParameters::rmsTimeDefault;
    settings.resolution = resolution ? sanitisedResolution(*resolution)
                                     : static_cast<int>(TolvaneParameters::resolutionDefault);
    // Each display choice is one of the values written (DisplayChoice's table), else its default.
    const auto attribute = [&xml](const char* name)
    {
        return xml->getStringAttribute(name).toStdString();
    };
    for (const auto& choice : DisplayChoice::table())
    {
        const auto saved = attribute(choice.attribute);
        for (int value = 0; value < static_cast<int>(choice.values.size()); ++value)
            if (value != choice.defaultValue && saved == choice.values[static_cast<size_t>(value)].saved)
                settings.display[choice.id] = value;
    }

    // Linked instances by identity, then those by name alone, one to a line, the first maxLinked
    // sound ones, none twice (DisplaySettings::setLinked keeps them so); this instance's own name
    // when the user gave one, and its identity.
    std::vector<DisplaySettings::Link> links;
    for (const auto& line : juce::StringArray::fromLines(juce::String(attribute(linksAttribute))))
        if (DisplaySettings::Link::isIdentity(line.toStdString()))
            links.push_back({line.toStdString(), {}});
    for (const auto& line : juce::StringArray::fromLines(juce::String(attribute(linkedAttribute))))
        links.push_back({{}, line.toStdString()});
    DisplaySettings linkedKept;
    linkedKept.setLinked(links);
    settings.linked = linkedKept.getLinked();
    settings.instanceName = DisplaySettings::cleanName(attribute(instanceNameAttribute));
    if (const auto identity = attribute(identityAttribute); DisplaySettings::Link::isIdentity(identity))
        settings.identity = identity;

    // The own target only as a number within the scale.
    if (const auto target = juce::String(attribute(ownTargetAttribute)); target.isNotEmpty())
    {
        const auto digits = target.toStdString();
        double value = 0.0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error == std::errc() && end == digits.data() + digits.size() &&
            value >= DisplaySettings::ownTargetLowest && value <= DisplaySettings::ownTargetHighest)
            settings.ownTarget = static_cast<float>(value);
    }

    // The dragged size only as two whole numbers within what an editor can be.
    if (const auto editorSize = juce::String(attribute(editorSizeAttribute)); editorSize.isNotEmpty())
    {
        const auto width = editorSize.upToFirstOccurrenceOf("x", false, false);
        const auto height = editorSize.fromFirstOccurrenceOf("x", false, false);
        const auto whole = [](const juce::String& digits)
        {
            return digits.isNotEmpty() && digits.length() <= 5 && digits.containsOnly("0123456789");
        };
        if (whole(width) && whole(height) && width.getIntValue() >= editorSizeMinimum &&
            width.getIntValue() <= editorSizeMaximum && height.getIntValue() >= editorSizeMinimum &&
            height.getIntValue() <= editorSizeMaximum)
        {
            settings.editorWidth = width.getIntValue();
            settings.editorHeight = height.getIntValue();
        }
    }

    // A reference counts only whole: a resolution that is one and sound levels.
    const auto referenceResolution = attribute(referenceResolutionAttribute);
    for (int index = 0; index < BandLayout::numResolutions; ++index)
        if (referenceResolution == std::to_string(index))
        {
            settings.reference.decibels = parseReference(attribute(referenceAttribute));
            settings.reference.resolution = index;
        }
    return settings;
}

void SettingsBlock::writeDisplaySettings(juce::XmlElement& root, const DisplaySettings& display)
{
    for (const auto& choice : DisplayChoice::table())
        if (const int value = display.get(choice.id);
            value != choice.defaultValue && value >= 0 && static_cast<size_t>(value) < choice.values.size())
            root.setAttribute(choice.attribute,
                              juce::String(choice.values[static_cast<size_t>(value)].saved));
    juce::StringArray identities, names;
    for (const auto& link : display.getLinked())
        (link.identity.empty() ? names : identities)
            .add(juce::String(link.identity.empty() ? link.name : link.identity));
    if (!identities.isEmpty())
        root.setAttribute(linksAttribute, identities.joinIntoString("\n"));
    if (!names.isEmpty())
        root.setAttribute(linkedAttribute, names.joinIntoString("\n"));
    if (const auto name = display.getInstanceName(); !name.empty())
        root.setAttribute(instanceNameAttribute, juce::String(name));
    if (static_cast<size_t>(display.get(DisplayChoice::loudnessTarget)) ==
        DisplayChoice::loudnessTargets.size())
        root.setAttribute(ownTargetAttribute, juce::String(display.ownTarget.load()));
    if (const int width = display.editorWidth.load(), height = display.editorHeight.load();
        width > 0 && height > 0)
        root.setAttribute(editorSizeAttribute, juce::String(width) + "x" + juce::String(height));
    const auto reference = display.getReference();
    if (!reference.decibels.empty())
    {
        root.setAttribute(referenceResolutionAttribute, reference.resolution);
        root.setAttribute(referenceAttribute, juce::String(referenceText(reference.decibels)));
    }
}

void SettingsBlock::applyDisplaySettings(const Settings& settings, DisplaySettings& display)
{
    display.choose(settings.display);
    display.setReference(settings.reference);
    display.setLinked(settings.linked);
    display.setInstanceName(settings.instanceName);
    display.ownTarget = settings.ownTarget;
    display.editorWidth = settings.editorWidth;
    display.editorHeight = settings.editorHeight;
}

std::string SettingsBlock::referenceText(const std::vector<float>& decibels)
{
    // to_chars writes the shortest text that reads back as the same float, in every locale.
    std::string text;
    char number[32];
    for (const float value : decibels)
    {
        if (!text.empty())
            text += ' ';
        text.append(number, std::to_chars(number, number + sizeof(number), value).ptr);
    }
    return text;
}

std::vector<float> SettingsBlock::parseReference(std::string_view text)
{
    constexpr float lowest = -100.0f, highest = 100.0f;
    std::vector<float> decibels;
    while (!text.empty())
    {
        const auto space = text.find(' ');
        const auto token = text.substr(0, space);
        float value = 0.0f;
        const auto [end, error] =
            std::from_chars(token.data(), token.data() + token.size(), value, std::chars_format::general);
        if (token.empty() || error != std::errc() || end != token.data() + token.size() ||
            !std::isfinite(value) || decibels.size() == DisplaySettings::maxReferenceBands)
            return {};
        decibels.push_back(std::clamp(value, lowest, highest));
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    }
    return decibels;
}
