#pragma once

#include "Editor/GraphPicture.h"
#include "Editor/GraphTextPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The bars view of the graph's picture: one bar per band (or one-pixel columns when bands are
    narrower than 4 pixels) on the scale, then the peak marks, the average, reference, linked and
    compare lines, the band correlation (a line on its own scale, or the bars' colour), the
    frequency axis, the dB scale, the status text and the peak labels; with no
    levels yet, the axis of the nominal grid. */
struct BarsPainter
{
    static void paint(juce::Graphics&, const GraphPicture&, GraphTextPainter&, int width, int height,
                      const juce::StringArray& statusWords);

    /** A band's colour: hue by band; saturation and brightness by its level's change, or (steady
        colours) brightness by its drawn level. */
    static juce::Colour bandColour(const GraphPicture&, size_t band);
    /** A band's colour by its correlation of left and right, when the correlation is drawn so:
        green +1, grey 0, red -1. */
    static juce::Colour correlationColour(float correlation);
};
