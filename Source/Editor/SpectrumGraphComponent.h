#pragma once

#include "Engine/EQOptimizedProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

/** The live spectrum: one bar per band (or one-pixel columns when bands are narrower than 4 pixels)
    on a fixed +10 to -70 dB scale, hue by band, saturation and brightness by level change, with
    frequency labels along the bottom and a dB scale on the left. A 5 ms timer looks for new levels
    and repaints only when there are some (or a new layout). */
class SpectrumGraphComponent : public juce::Component, private juce::Timer
{
public:
    /** Shares the controller; bandCount sizes the level buffers (the controller's band count). */
    SpectrumGraphComponent(std::shared_ptr<EQOptimizedProcessor> controller, int bandCount);
    ~SpectrumGraphComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    /** Refreshes the layout copy and level gain from the controller and zeroes bandCount levels;
        the timer repaints. */
    void resizeBuffers(int bandCount);

    /** Takes up a new layout (starting from empty buffers) or the newest levels from the
        controller, and asks for a repaint only when there was either. Painting itself changes
        nothing. */
    void timerCallback() override;

    /** How many repaints the graph has asked for. */
    uint64_t getRepaintRequests() const noexcept { return repaintRequests; }

    /** sqrt(bands per octave): levels are scaled by it so that a band's reading is that of the
        whole octave's energy, whatever the resolution. */
    static float levelGainFor(int resolution) noexcept;

    /** A band's label: its centre frequency, rounded to the nearest hertz, and " Hz". */
    static juce::String frequencyLabel(double centreFrequency);

    /** One frequency label along the bottom: its text and the box it is drawn in. */
    struct LabelBox
    {
        juce::String text;
        float left = 0.0f;
        float width = 0.0f;
    };

    /** Where the labels go: each wanted label (band and the x it names) gets a box as wide as its
        text, centred on that x but moved inside [0, width]; a label whose box would touch the one
        before it is left out. */
    static std::vector<LabelBox> placeLabels(const std::vector<std::pair<double, float>>& wanted, int width);

    /** The labels the last paint drew. */
    std::vector<LabelBox> getLabelBoxes() const { return drawnLabels; }

    /** The bands a one-pixel column x shows when there are more bands than columns: from
        trunc(x * n / width) up to, not including, trunc((x + 1) * n / width), and at least one. */
    static std::pair<size_t, size_t> columnBands(int x, int width, size_t numBands) noexcept;

private:
    void paintBars(juce::Graphics&, int width, int height, float gap, float barWidth, float bottom,
                   float pxPerDb) const;
    void paintColumns(juce::Graphics&, int width, int height, float bottom, float pxPerDb) const;
    static void paintDecibelScale(juce::Graphics&, float pxPerDb);
    void drawLabels(juce::Graphics&, std::vector<LabelBox> boxes, int height) const;
    juce::Colour bandColour(size_t band) const;
    float barTop(size_t band, float pxPerDb) const;

    juce::SpinLock lock;
    std::shared_ptr<EQOptimizedProcessor> controller;
    BandLayout layout;
    std::vector<float> levels;
    std::vector<float> levelChanges;
    float levelGain = 0.0f;
    uint64_t layoutGeneration = 0;
    uint64_t levelUpdatesSeen = 0;
    uint64_t repaintRequests = 0;
    mutable std::vector<LabelBox> drawnLabels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SpectrumGraphComponent)
};
