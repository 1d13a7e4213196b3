#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The resolution selector: a combo box bound to "res". The processor applies the parameter to the
    analysis; opening the selector changes nothing there. */
class OctaveSelect : public juce::Component
{
public:
    explicit OctaveSelect(juce::AudioProcessorValueTreeState& parameters);
    ~OctaveSelect() override;

    void resized() override;
    void paint(juce::Graphics&) override;

    juce::ComboBox& getComboBox() noexcept { return comboBox; }

private:
    juce::ComboBox comboBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OctaveSelect)
};
