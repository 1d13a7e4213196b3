#include "Editor/ControlFrame.h"

#include <algorithm>

void ControlFrame::paint(juce::Graphics& g, int width, int height)
{
    juce::Path frame;
    frame.addRoundedRectangle(2.0f, 2.0f, static_cast<float>(std::max(0, width - 4)),
                              static_cast<float>(std::max(0, height - 4)), 6.0f, 6.0f, true, true, true,
                              true);
    // Filled with the graph's background: the bars and lines under a control never run through
    // its text.
    g.setColour(juce::Colour(0xff080808));
    g.fillPath(frame);
    g.setColour(juce::Colours::white);
    g.strokePath(frame,
                 juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
