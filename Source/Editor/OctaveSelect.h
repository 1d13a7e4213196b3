#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class TolvaneAudioProcessor;

/** The resolution selector: a combo box bound to "res" that also rebuilds the analysis at the
    chosen resolution, once when it opens and on every change. */
class OctaveSelect : public juce::Component, private juce::ComboBox::Listener
{
public:
    explicit OctaveSelect(TolvaneAudioProcessor& processor);
    ~OctaveSelect() override;

    void resized() override;
    void paint(juce::Graphics&) override;

    juce::ComboBox& getComboBox() noexcept { return comboBox; }

private:
    void comboBoxChanged(juce::ComboBox* box) override;

    juce::ComboBox comboBox;
    TolvaneAudioProcessor* pluginProcessor;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OctaveSelect)
};
