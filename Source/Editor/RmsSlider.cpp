/*
 * Binds a horizontal bar slider to the RMS-time parameter and lays a text label over the same
 * rectangle; the label, not the slider's own text box, shows the number.
 */
#include "Editor/RmsSlider.h"

#include "Editor/ControlFrame.h"
#include "Settings/TolvaneParameters.h"

#include <algorithm>

RmsSlider::RmsSlider(juce::AudioProcessorValueTreeState& parameters)
{
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        parameters, TolvaneParameters::rmsTimeId, slider);
    // The attachment would show the parameter's own text (seven decimals); the slider's whole
    // milliseconds read better.
    slider.textFromValueFunction = nullptr;
    slider.valueFromTextFunction = nullptr;
    slider.setSliderStyle(juce::Slider::LinearBar);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 1, 1);
    slider.setTextValueSuffix(" ms");
    slider.setNumDecimalPlacesToDisplay(0);
    slider.setTooltip("RMS averaging time");

    addAndMakeVisible(slider);
    sliderLabel.setSlider(&slider);
    addAndMakeVisible(sliderLabel);
}

RmsSlider::~RmsSlider()
{
    // Ends the binding while the slider it refers to still exists.
    attachment.reset();
}

void RmsSlider::resized()
{
    // Three pixels stay free on each side; a component under 6 pixels gives an empty rectangle,
    // not a negative size.
    const juce::Rectangle<int> inside(3, 3, std::max(0, getWidth() - 6), std::max(0, getHeight() - 6));
    slider.setBounds(inside);
    sliderLabel.setBounds(inside);
}

void RmsSlider::paint(juce::Graphics& g)
{
    ControlFrame::paint(g, getWidth(), getHeight());
}
