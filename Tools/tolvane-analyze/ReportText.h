#pragma once

#include <juce_core/juce_core.h>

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

inline juce::String jsonString(const juce::String& text)
{
    return juce::JSON::toString(juce::var(text));
}
} // namespace ReportText
