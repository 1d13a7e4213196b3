/*
 * Offers the band resolutions in a framed combo box whose selection and parameter follow each
 * other through the attachment.
 */
#include "Editor/OctaveSelect.h"

#include "Analysis/BandLayout.h"
#include "Editor/ControlFrame.h"
#include "Settings/TolvaneParameters.h"

#include <algorithm>

OctaveSelect::OctaveSelect(juce::AudioProcessorValueTreeState& parameters)
{
    // Filled before the attachment is made, because that selects the parameter's current item at
    // once. Ids start at 1, as a ComboBox uses 0 for no selection.
    for (int resolution = 0; resolution < BandLayout::numResolutions; ++resolution)
        comboBox.addItem(BandLayout::resolutionName(resolution), resolution + 1);

    comboBox.setTooltip("Band resolution");
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        parameters, TolvaneParameters::resolutionId, comboBox);
    addAndMakeVisible(comboBox);
}

OctaveSelect::~OctaveSelect()
{
    // The attachment refers to comboBox, so it goes first.
    attachment.reset();
}

void OctaveSelect::resized()
{
    comboBox.setBounds(4, 4, std::max(0, getWidth() - 8), std::max(0, getHeight() - 8));
}

void OctaveSelect::paint(juce::Graphics& g)
{
    ControlFrame::paint(g, getWidth(), getHeight());
}
