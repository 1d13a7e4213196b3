/*
 * Turns a band into readout text, finds a place for its box and draws it. The functions keep no
 * state: boxFor sizes and places the box for the lines, and paint later draws them into the stored
 * box. The padding and line height in boxFor and paint must therefore agree.
 */
#include "Editor/GraphReadout.h"

#include "Editor/SpectrumGeometry.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float readoutFontHeight = 12.0f;
const juce::Colour readoutFill(0xe0181818);
const juce::Colour readoutBorder(0xff909090);
} // namespace

juce::String GraphReadout::frequencyText(double frequency)
{
    // From 99.95 one decimal would round up to "100.0 Hz"; 99.94 still gives "99.9 Hz" and 99.95
    // gives "100 Hz".
    if (frequency < 99.95)
        return juce::String(frequency, 1) + " Hz";
    return juce::String(static_cast<juce::int64>(std::llround(frequency))) + " Hz";
}

juce::String GraphReadout::noteName(double frequency)
{
    return juce::String(SpectrumGeometry::noteName(frequency)) + " cents";
}

juce::Rectangle<float> GraphReadout::boxFor(const juce::StringArray& lines, juce::Point<float> pointer,
                                            float width, float height)
{
    // A box as wide as its longest line, beside the pointer (below right, or on whichever side
    // keeps it inside the graph).
    const juce::Font font(readoutFontHeight);
    float textWidth = 0.0f;
    for (const auto& line : lines)
        textWidth = std::max(textWidth, font.getStringWidthFloat(line));
    const float boxWidth = std::ceil(textWidth) + 10.0f;
    const float boxHeight = static_cast<float>(lines.size()) * (readoutFontHeight + 2.0f) + 6.0f;
    constexpr float offset = 14.0f;
    float left = pointer.x + offset;
    // In a graph 300 wide, an 80 wide box at pointer x 250 would end at 344, so it flips to start
    // at 156.
    if (left + boxWidth > width)
        left = pointer.x - offset - boxWidth;
    float top = pointer.y + offset;
    if (top + boxHeight > height)
        top = pointer.y - offset - boxHeight;
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow,
    // when the box is larger than the graph.
    left = std::clamp(left, 0.0f, std::max(width - boxWidth, 0.0f));
    top = std::clamp(top, 0.0f, std::max(height - boxHeight, 0.0f));
    return {std::floor(left), std::floor(top), boxWidth, boxHeight};
}

void GraphReadout::paint(juce::Graphics& g, const Readout& readout)
{
    g.setColour(readoutFill);
    g.fillRect(readout.box);
    g.setColour(readoutBorder);
    g.drawRect(readout.box, 1.0f);
    g.setColour(juce::Colours::white);
    g.setFont(readoutFontHeight);
    auto lineArea = readout.box.reduced(5.0f, 3.0f);
    for (const auto& line : readout.lines)
        g.drawText(line, lineArea.removeFromTop(readoutFontHeight + 2.0f), juce::Justification::centredLeft,
                   false);
}
