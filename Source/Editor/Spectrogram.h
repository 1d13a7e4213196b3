#pragma once

#include "Editor/SpectrumGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <utility>
#include <vector>

/** The spectrogram view's picture: the bands' drawn levels over time, one pixel column per x as
    the bars lie, one pixel row per stretch of time (seconds shown / rows), the newest row at the
    top and older ones below, coloured by a perceptually uniform map over the scale's range.

    Rows live in a ring: a new row is coloured once and written over the oldest, and painting
    draws the ring in two pieces, so a new row costs one row of colouring whatever the history's
    length. The levels behind every pixel are kept for the readout and for recolouring when the
    range changes. Before any row, and where levels are below the range, it shows the colour of
    the range's bottom. */
class Spectrogram
{
public:
    /** The map's colour at a fraction of the range: 0 (its bottom and below: dark violet) through
        blue and green to 1 (its top and above: yellow); the viridis map's anchor colours,
        interpolated. */
    static juce::Colour colourAt(float fraction) noexcept;
    /** The colour of a drawn level on the scale. */
    static juce::Colour colourOf(float decibels, const SpectrumGeometry::Scale& scale) noexcept;

    /** The step between time labels: the first of 1, 2, 5, 10, 20, 30 s, 1, 2, 5, 10, 30 min,
        1, 2, 3, 6 h that spans at least minimumPixels at this many pixels per second. */
    static double timeLabelStep(double pixelsPerSecond, double minimumPixels) noexcept;

    /** An empty picture of width x height pixels showing the given seconds (more than 0). Allocates. */
    void reset(int width, int height, double seconds, const SpectrumGeometry::Scale& scale);
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    double getSeconds() const noexcept { return seconds; }
    double secondsPerRow() const noexcept { return height > 0 ? seconds / height : 0.0; }

    /** Adds elapsed seconds of the levels (one drawn level per pixel column, width of them): as
        many new rows as the time covers, the part of a row left over counted towards the next.
        Returns the rows added. */
    int add(const std::vector<float>& columnDecibels, double elapsedSeconds,
            const SpectrumGeometry::Scale& scale);
    /** True when add() with these seconds would add a row; when it would not, addTime() counts
        them as add() would, without the levels (which need not be worked out then). */
    bool wouldAddRow(double elapsedSeconds) const noexcept
    {
        return image.isValid() && elapsedSeconds > 0.0 && pendingSeconds + elapsedSeconds >= secondsPerRow();
    }
    void addTime(double elapsedSeconds) noexcept
    {
        if (image.isValid() && elapsedSeconds > 0.0)
            pendingSeconds += elapsedSeconds;
    }
    /** Colours every row anew for another scale. */
    void recolour(const SpectrumGeometry::Scale& scale);

    /** Draws the picture with its top left at the given point, newest row at the top. */
    void paint(juce::Graphics&, juce::Point<int> topLeft) const;

    /** The drawn level at a pixel and how many seconds ago its row was the newest; nothing outside
        the picture or where no row has been added yet. */
    std::optional<std::pair<float, double>> valueAt(int x, int y) const noexcept;

private:
    void colourRow(int row, const SpectrumGeometry::Scale& scale);

    int width = 0;
    int height = 0;
    double seconds = 1.0;
    /** Opaque, height rows in a ring; the newest at head. */
    juce::Image image;
    /** The drawn level of every pixel, row by row as in the image. */
    std::vector<float> decibels;
    int head = 0;
    int rowsAdded = 0;
    double pendingSeconds = 0.0;
};
