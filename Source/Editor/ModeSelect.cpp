/*
 * Fills itself with one MultiButton of three choices and leaves all drawing to it.
 */
#include "Editor/ModeSelect.h"

ModeSelect::ModeSelect()
{
    multiButton.addItem("SCOPE").addItem("EQ").addItem(" SIDE");
    addAndMakeVisible(multiButton);
}

void ModeSelect::resized()
{
    multiButton.setBounds(getLocalBounds());
}

void ModeSelect::paint(juce::Graphics&)
{
}
