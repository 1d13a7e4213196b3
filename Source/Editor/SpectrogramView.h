#pragma once

#include "Editor/GraphPicture.h"
#include "Editor/GraphTextPainter.h"
#include "Editor/Spectrogram.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The spectrogram view of the graph's picture: its levels taken as rows of a Spectrogram as time
    passes, drawn above the frequency axis with the time axis, the colour bar and the status text. */
class SpectrogramView
{
public:
    /** Starts afresh for a graph of this size (nothing while the picture shows no spectrogram)
        when the size differs, or always. */
    void reset(const GraphPicture&, int graphWidth, int graphHeight, bool always);
    /** Colours the rows anew for the picture's scale. */
    void recolour(const GraphPicture& picture) { spectrogram.recolour(picture.getScale()); }
    /** Adds the picture's levels, just taken, as rows for the time since the last. */
    void addRows(const GraphPicture&, double now);

    void paint(juce::Graphics&, const GraphPicture&, GraphTextPainter&, int width, int height,
               const juce::StringArray& statusWords) const;

    const Spectrogram& getSpectrogram() const noexcept { return spectrogram; }

private:
    Spectrogram spectrogram;
    /** The clock when the rows last took levels; negative before any. */
    double lastTime = -1.0;
};
