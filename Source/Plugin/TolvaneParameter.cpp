/*
 * Keeps the value in its own units in one atomic and converts to or from the host's 0..1 scale on
 * each call, so threads can share it without a mutex.
 */
#include "Plugin/TolvaneParameter.h"

#include <cmath>

TolvaneParameter::TolvaneParameter(const char* id, const char* parameterName,
                                   juce::NormalisableRange<float> valueRange, float defaultInRange,
                                   bool isDiscreteValue, int decimalPlaces)
    : juce::RangedAudioParameter(juce::ParameterID{id, 1}, parameterName), range(valueRange),
      defaultValue(defaultInRange), discrete(isDiscreteValue), decimals(decimalPlaces), value(defaultInRange)
{
}

float TolvaneParameter::getValue() const
{
    return range.convertTo0to1(value.load());
}

void TolvaneParameter::setValue(float newValue)
{
    // Tested before the clamp, because jlimit lets a NaN through; the old value stays.
    if (!std::isfinite(newValue))
        return;
    value = range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, newValue));
}

float TolvaneParameter::getDefaultValue() const
{
    return range.convertTo0to1(defaultValue);
}

int TolvaneParameter::getNumSteps() const
{
    // Both ends count: 0 to 7 at interval 1 gives 7 / 1 + 1 = 8 steps.
    if (range.interval > 0.0f)
        return static_cast<int>(range.getRange().getLength() / range.interval) + 1;
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

juce::String TolvaneParameter::getText(float normalisedValue, int maximumLength) const
{
    const juce::String text(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, normalisedValue)), decimals);
    // A length of zero or less means no limit.
    return maximumLength > 0 ? text.substring(0, maximumLength) : text;
}

float TolvaneParameter::getValueForText(const juce::String& text) const
{
    // The framework's own number reading: the same in every locale.
    const float number = text.getFloatValue();
    // Text without a number reads as 0, then is clipped into the range; only NaN or infinity falls
    // back to the default.
    return range.convertTo0to1(range.getRange().clipValue(std::isfinite(number) ? number : defaultValue));
}
