/*
 * Draws its own name centred in white and has nothing to lay out.
 */
#include "Editor/EQControlComponent.h"

void EQControlComponent::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::white);
    g.setFont(14.0f);
    g.drawText("EQControlComponent", getLocalBounds(), juce::Justification::centred, true);
}

void EQControlComponent::resized()
{
}
