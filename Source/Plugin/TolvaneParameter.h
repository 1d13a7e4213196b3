#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** A host parameter of the plug-in: a value in a range, not automatable. Unlike the framework's
    float parameter it ignores a value that is not a finite number: hosts hand setValue whatever
    they hold (a VST2 host's setParameter(NaN) reaches it unchecked), and a NaN would reach the
    analysis, the saved settings and the editor's controls, whose layout never settles on one. */
class TolvaneParameter final : public juce::RangedAudioParameter
{
public:
    /** decimals: the places its text shows (hosts' generic views). */
    TolvaneParameter(const char* id, const char* name, juce::NormalisableRange<float> range,
                     float defaultValue, bool discrete, int decimals);

    /** The value in its own units. */
    float get() const noexcept { return value.load(); }

    float getValue() const override;
    /** Takes a normalised value; a value that is not finite is ignored, others are clamped to 0..1. */
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override { return discrete; }
    bool isAutomatable() const override { return false; }
    juce::String getText(float normalisedValue, int maximumLength) const override;
    float getValueForText(const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    const juce::NormalisableRange<float> range;
    const float defaultValue;
    const bool discrete;
    const int decimals;
    std::atomic<float> value;
};
