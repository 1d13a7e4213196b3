#pragma once

#include "Editor/SpectrumGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

/** What the graph draws over its bars per band: peak marks and lines (average, reference). A band
    at or below silence draws nothing; with one-pixel columns each column shows the highest of the
    bands that fall on it. valueOf(band) gives a band's value in dB as drawn. */
struct GraphLinePainter
{
    /** A two-pixel mark across each bar (or column) at its value. */
    template <typename ValueOf>
    static void paintMarks(juce::Graphics& g, const SpectrumGeometry::Bars& shape, int width, size_t numBands,
                           const SpectrumGeometry::Scale& scale, float pxPerDb, ValueOf valueOf)
    {
        const auto drawMark = [&](float decibels, float x, float markWidth)
        {
            if (decibels > SpectrumGeometry::silenceDecibels)
                g.fillRect(juce::Rectangle<float>(x, scale.y(decibels, pxPerDb) - 1.0f, markWidth, 2.0f));
        };
        if (!shape.columns)
        {
            for (size_t band = 0; band < numBands; ++band)
                drawMark(valueOf(band), static_cast<float>(band) * (shape.barWidth + shape.gap),
                         shape.barWidth);
            return;
        }
        for (int x = 0; x < width; ++x)
            drawMark(highestOnColumn(x, width, numBands, valueOf), static_cast<float>(x), 1.0f);
    }

    /** A line two pixels thick across each bar (or column) at its value, joined by upright strokes
        from one to the next and broken where a band has nothing: whole-pixel rectangles, filled in
        one call. With columns, columnStep columns may share one segment (the highest of them). */
    template <typename ValueOf>
    static void paintLine(juce::Graphics& g, const SpectrumGeometry::Bars& shape, int width, size_t numBands,
                          const SpectrumGeometry::Scale& scale, float pxPerDb, ValueOf valueOf,
                          int columnStep = 1)
    {
        constexpr int thickness = 2;
        juce::RectangleList<int> line;
        bool joined = false; // the previous band drew a segment
        int previousY = 0;
        const auto segment = [&](int x, int segmentWidth, float value)
        {
            if (value <= SpectrumGeometry::silenceDecibels)
            {
                joined = false;
                return;
            }
            const int y = static_cast<int>(std::lround(scale.y(value, pxPerDb))) - thickness / 2;
            if (joined && segmentWidth == 1)
                line.addWithoutMerging({x, std::min(previousY, y), 1, std::abs(previousY - y) + thickness});
            else if (joined && shape.columns)
            {
                // A segment over several columns: its upright stroke from the last one, then across.
                line.addWithoutMerging({x, std::min(previousY, y), 1, std::abs(previousY - y) + thickness});
                line.addWithoutMerging({x + 1, y, segmentWidth - 1, thickness});
            }
            else
            {
                line.addWithoutMerging({x, y, segmentWidth, thickness});
                if (joined)
                    line.addWithoutMerging(
                        {x, std::min(previousY, y), 1, std::abs(previousY - y) + thickness});
            }
            previousY = y;
            joined = true;
        };
        if (!shape.columns)
        {
            for (size_t band = 0; band < numBands; ++band)
            {
                const float left = static_cast<float>(band) * (shape.barWidth + shape.gap);
                const auto x = static_cast<int>(std::lround(left));
                segment(x, std::max(static_cast<int>(std::lround(left + shape.barWidth)) - x, 1),
                        valueOf(band));
            }
        }
        else if (columnStep <= 1)
        {
            for (int x = 0; x < width; ++x)
                segment(x, 1, highestOnColumn(x, width, numBands, valueOf));
        }
        else
        {
            for (int x = 0; x < width; x += columnStep)
            {
                float highest = SpectrumGeometry::silenceDecibels;
                const int end = std::min(x + columnStep, width);
                for (int column = x; column < end; ++column)
                    highest = std::max(highest, highestOnColumn(column, width, numBands, valueOf));
                segment(x, end - x, highest);
            }
        }
        g.fillRectList(line);
    }

private:
    template <typename ValueOf>
    static float highestOnColumn(int x, int width, size_t numBands, ValueOf valueOf)
    {
        const auto [first, end] = SpectrumGeometry::columnBands(x, width, numBands);
        float highest = SpectrumGeometry::silenceDecibels;
        for (size_t band = first; band < end; ++band)
            highest = std::max(highest, valueOf(band));
        return highest;
    }
};
