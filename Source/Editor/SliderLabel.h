#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A slider's value text drawn over its bar: white over the unfilled part, black over the fill.
    Ignores the mouse, so clicks reach the slider below. */
class SliderLabel : public juce::Component
{
public:
    SliderLabel();

    void paint(juce::Graphics&) override;

    /** The slider whose value is shown; may be null (nothing is drawn). */
    void setSlider(juce::Slider* sliderToShow) noexcept { slider = sliderToShow; }

private:
    juce::Slider* slider = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SliderLabel)
};
