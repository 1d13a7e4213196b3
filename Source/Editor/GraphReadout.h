#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>

/** The readout the graph shows beside the pointer: the band's lines of text in a grey box. */
class GraphReadout
{
public:
    /** The band under the pointer as the readout shows it, and the box it is drawn in. */
    struct Readout
    {
        size_t band = 0;
        juce::StringArray lines;
        juce::Rectangle<float> box;
    };

    /** A centre frequency as the readout writes it: 0.1 Hz steps below 100 Hz, whole hertz above. */
    static juce::String frequencyText(double frequency);
    /** The nearest equal-tempered note (A4 = 440 Hz) and the cents from it, "A4 +0 cents". */
    static juce::String noteName(double frequency);

    /** A box as wide as the longest line, beside the pointer: below right, or on whichever side
        keeps it inside a graph of that size. */
    static juce::Rectangle<float> boxFor(const juce::StringArray& lines, juce::Point<float> pointer,
                                         float width, float height);

    static void paint(juce::Graphics&, const Readout& readout);
};
