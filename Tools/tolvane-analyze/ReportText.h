#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

/** How the reports write numbers and strings: four decimals, and JSON's own quoting. */
namespace ReportText
{
inline juce::String number(double value)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%.4f", value);
    return text;
}

inline juce::String jsonString(const juce::String& text)
{
    return juce::JSON::toString(juce::var(text));
}
} // namespace ReportText
