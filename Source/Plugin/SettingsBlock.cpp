#include "Plugin/SettingsBlock.h"

#include "Plugin/TolvaneParameters.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
/** "VC2!" read as a little-endian integer: the framework's mark for binary-wrapped XML. */
constexpr uint32_t stateMagic = 0x21324356;

std::optional<double> parseNumber(std::string_view value)
{
    const std::string text(value);
    if (text.empty() || text.size() > 64)
        return std::nullopt;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // The whole text must be the number (surrounding spaces aside).
    while (end != nullptr && *end != '\0' && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (end == text.c_str() || end == nullptr || *end != '\0' || !std::isfinite(number))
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

bool SettingsBlock::nestsWithin(std::string_view text, int maxLevels) noexcept
{
    int depth = 0;
    size_t i = 0;
    const auto skipPast = [&](std::string_view end)
    {
        const auto at = text.find(end, i);
        if (at == std::string_view::npos)
            return false;
        i = at + end.size();
        return true;
    };

    while ((i = text.find('<', i)) != std::string_view::npos)
    {
        ++i;
        if (i >= text.size())
            return false;
        const std::string_view rest = text.substr(i);
        if (rest.front() == '?')
        {
            if (!skipPast("?>"))
                return false;
        }
        else if (rest.substr(0, 3) == "!--")
        {
            i += 3;
            if (!skipPast("-->"))
                return false;
        }
        else if (rest.substr(0, 8) == "![CDATA[")
        {
            i += 8;
            if (!skipPast("]]>"))
                return false;
        }
        else if (rest.front() == '!')
        {
            return false; // a document type or other declaration
        }
        else if (rest.front() == '/')
        {
            if (--depth < 0 || !skipPast(">"))
                return false;
        }
        else
        {
            // A start tag: find its end outside quoted attribute values.
            char quote = 0;
            for (; i < text.size(); ++i)
            {
                const char c = text[i];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            if (i >= text.size())
                return false;
            const bool selfClosing = text[i - 1] == '/';
            ++i;
            if (depth + 1 > maxLevels)
                return false;
            if (!selfClosing)
                ++depth;
        }
    }
    return true;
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
    uint32_t magic = 0;
    int32_t lengthField = 0;
    std::memcpy(&magic, bytes, 4);
    std::memcpy(&lengthField, bytes + 4, 4);
    magic = juce::ByteOrder::swapIfBigEndian(magic);
    lengthField = static_cast<int32_t>(juce::ByteOrder::swapIfBigEndian(static_cast<uint32_t>(lengthField)));
    if (magic != stateMagic || lengthField <= 0)
        return std::nullopt;

    // A length beyond the data reads what is there; the text ends at the first zero byte.
    std::string_view text(bytes + 8, std::min(static_cast<size_t>(lengthField), size - 8));
    text = text.substr(0, text.find('\0'));
    if (text.size() > maxTextBytes || !isValidUtf8(text) || !nestsWithin(text, maxDepth))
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
    return Settings{time ? sanitisedRmsTime(*time) : TolvaneParameters::rmsTimeDefault,
                    resolution ? sanitisedResolution(*resolution)
                               : static_cast<int>(TolvaneParameters::resolutionDefault)};
}
