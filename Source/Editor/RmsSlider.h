#pragma once

#include "Editor/SliderLabel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class TolvaneAudioProcessor;

/** The RMS-time bar slider, bound to "time", that also hands every value to the analysis. */
class RmsSlider : public juce::Component, private juce::Slider::Listener
{
public:
    explicit RmsSlider(TolvaneAudioProcessor& processor);
    ~RmsSlider() override;

    void resized() override;
    void paint(juce::Graphics&) override;

    juce::Slider& getSlider() noexcept { return slider; }
    SliderLabel& getSliderLabel() noexcept { return sliderLabel; }

    void sliderValueChanged(juce::Slider* changed) override;
    void sliderDragEnded(juce::Slider* changed) override;

private:
    TolvaneAudioProcessor* pluginProcessor;
    juce::Slider slider;
    SliderLabel sliderLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RmsSlider)
};
