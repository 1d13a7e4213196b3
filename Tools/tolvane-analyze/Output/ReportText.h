#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <charconv>

/** How the reports write numbers and strings: four decimals, and JSON's own quoting. */
namespace ReportText
{
/** Four decimals, with a point in every locale. */
inline juce::String number(double value)
{
    char text[400]; // room for any double in fixed notation
    const auto written = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 4);
    return juce::String(text, static_cast<size_t>(written.ptr - text));
}

/** A CSV field: quoted when it holds a comma, quote or line break. */
inline juce::String csvField(const juce::String& text)
{
    if (!text.containsAnyOf(",\"\r\n"))
        return text;
    return "\"" + text.replace("\"", "\"\"") + "\"";
}

inline juce::String jsonString(const juce::String& text)
{
    return juce::JSON::toString(juce::var(text));
}

/** How deeply arrays and objects nest in JSON text (outside strings). The framework's parser
    recurses once a level, so text read back is checked before it is parsed. */
inline size_t jsonNestingDepth(const juce::String& text)
{
    size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = std::max(deepest, ++depth);
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}
} // namespace ReportText
