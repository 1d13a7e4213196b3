#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The white rounded frame the controls draw around their widget. */
class ControlFrame
{
public:
    /** Strokes a rounded rectangle (radius 6, 2 px, white) inset 2 px in a width x height area. */
    static void paint(juce::Graphics&, int width, int height);
};
