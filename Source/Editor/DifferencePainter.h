#pragma once

#include "Editor/GraphPicture.h"
#include "Editor/GraphTextPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The difference view of the graph's picture: per band the main level minus the compare level,
    a bar from a 0 dB line on a scale of +24 to -24 dB, coloured as the bars are, under the
    frequency axis, the dB scale and the status text. */
struct DifferencePainter
{
    static void paint(juce::Graphics&, const GraphPicture&, GraphTextPainter&, int width, int height,
                      const juce::StringArray& statusWords);
};
