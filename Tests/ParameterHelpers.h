#pragma once

#include "Plugin/TolvaneAudioProcessor.h"

namespace testparameters
{
/** Sets a parameter to a value in its own units, as a host would. */
inline void set(TolvaneAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

/** A parameter's value in its own units. */
inline float get(TolvaneAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue(id)->load();
}
} // namespace testparameters
