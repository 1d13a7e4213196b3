#pragma once

#include "Analysis/BandLayout.h"
#include "Editor/PeakLabels.h"
#include "Editor/SpectrumGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <utility>
#include <vector>

/** The graph's text and axes, drawn over its bars, marks and lines: the frequency ticks and labels
    along the bottom, the dB scale with its labels and the range's ends, and the status text. Each
    text sits on an opaque backing of the background's colour just large enough for it, so nothing
    runs through it; the painter keeps where it put them for the graph to report. */
class GraphTextPainter
{
public:
    static constexpr float labelFontHeight = 9.0f;
    /** The strip along the bottom the frequency labels take. */
    static constexpr int axisHeight = 20;

    /** Places other components cover (the editor's logo, title and controls), in the graph's
        coordinates: the colour bar and the status text keep clear of them. */
    void setCovered(std::vector<juce::Rectangle<float>> areas) { covered = std::move(areas); }
    const std::vector<juce::Rectangle<float>>& getCovered() const noexcept { return covered; }

    /** A new picture: no text drawn yet. */
    void begin();
    /** Forgets the frequency labels (a picture with none). */
    void forgetLabels();

    /** Ticks and labels about 100 pixels apart under bars of the layout. */
    void paintBarsAxis(juce::Graphics&, const BandLayout& axisLayout, int width, int height, float gap,
                       float barWidth);
    /** Ticks every tenth of the width and six labels under one-pixel columns. */
    void paintColumnsAxis(juce::Graphics&, const BandLayout& axisLayout, int width, int height);
    /** Ticks and labels at the given x for the notes C1 to C9 (text and x), instead of hertz. */
    void paintNoteAxis(juce::Graphics&, const std::vector<std::pair<std::string, float>>& notes, int width,
                       int height);
    /** The frequency axis under bars (or columns) of the layout: hertz, or the notes C1 to C9 at
        their places when notes is set. */
    void paintFrequencyAxis(juce::Graphics&, const BandLayout& axisLayout,
                            const SpectrumGeometry::Bars& shape, int width, int height, bool notes);
    /** The labels of the strongest peaks, each on its backing in its box (see PeakLabels::place). */
    void paintPeakLabels(juce::Graphics&, std::vector<PeakLabels::Box> boxes);
    /** The spectrogram's time along the left edge: a tick and label every 1, 2, 5, 10, 20 ...
        seconds (the first step at least 40 pixels long) down the area: "now", "5 s ago" ...; or,
        given the time of the top row, the seconds from the start at whole steps ("12 s"). */
    void paintTimeAxis(juce::Graphics&, double secondsShown, int areaHeight,
                       std::optional<double> topTime = std::nullopt);
    /** The spectrogram's colour bar at the top right, the range's top and bottom labelled beside
        it; left of whatever covers that place. */
    void paintColourBar(juce::Graphics&, const SpectrumGeometry::Scale& scale, int width, int areaHeight);
    /** Ticks every 10 dB, labels every 20 and at the range's ends. */
    void paintDecibelScale(juce::Graphics&, const SpectrumGeometry::Scale& scale, float pxPerDb,
                           int graphHeight);
    /** The words at the top left, apart, when there are any. */
    void paintStatus(juce::Graphics&, const juce::StringArray& words, int width);

    /** The label boxes for the wanted labels (see SpectrumGeometry::placeLabels), measured in the
        labels' font. */
    static std::vector<SpectrumGeometry::LabelBox>
    placeLabels(const std::vector<std::pair<double, float>>& wanted, int width);

    const std::vector<SpectrumGeometry::LabelBox>& getLabels() const noexcept { return labels; }
    const std::vector<PeakLabels::Box>& getPeakLabels() const noexcept { return peakLabels; }
    const std::vector<juce::Rectangle<float>>& getBackings() const noexcept { return backings; }
    /** The colour bar the last picture drew (empty: none). */
    juce::Rectangle<float> getColourBar() const noexcept { return colourBar; }

private:
    void drawLabels(juce::Graphics&, std::vector<SpectrumGeometry::LabelBox> boxes, int height);
    /** Where a text's backing goes: just large enough for it, on whole pixels. */
    static juce::Rectangle<float> backingFor(const juce::Font&, const juce::String& text,
                                             juce::Rectangle<float> area, juce::Justification justification);
    /** Text on its backing, noted in backings. */
    void drawTextOnBacking(juce::Graphics&, const juce::String& text, juce::Rectangle<float> area,
                           juce::Justification justification);

    std::vector<SpectrumGeometry::LabelBox> labels;
    std::vector<PeakLabels::Box> peakLabels;
    std::vector<juce::Rectangle<float>> backings;
    std::vector<juce::Rectangle<float>> covered;
    juce::Rectangle<float> colourBar;
};
