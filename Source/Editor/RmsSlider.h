#pragma once

#include "Editor/SliderLabel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The RMS-time bar slider, bound to "time". The processor applies the parameter to the analysis;
    opening the slider changes nothing there. */
class RmsSlider : public juce::Component
{
public:
    explicit RmsSlider(juce::AudioProcessorValueTreeState& parameters);
    ~RmsSlider() override;

    void resized() override;
    void paint(juce::Graphics&) override;

    juce::Slider& getSlider() noexcept { return slider; }
    SliderLabel& getSliderLabel() noexcept { return sliderLabel; }

private:
    juce::Slider slider;
    SliderLabel sliderLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RmsSlider)
};
