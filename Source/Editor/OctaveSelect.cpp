#include "Editor/OctaveSelect.h"

#include "Editor/ControlFrame.h"
#include "Plugin/TolvaneAudioProcessor.h"
#include "Plugin/TolvaneParameters.h"

#include <algorithm>

OctaveSelect::OctaveSelect(TolvaneAudioProcessor& processor) : pluginProcessor(&processor)
{
    for (int resolution = 0; resolution < BandLayout::numResolutions; ++resolution)
        comboBox.addItem(BandLayout::resolutionName(resolution), resolution + 1);

    // Listening before the attachment exists: its first update applies "res" to the analysis.
    comboBox.addListener(this);
    comboBox.setTooltip("Band resolution");
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        processor.parameters, TolvaneParameters::resolutionId, comboBox);
    addAndMakeVisible(comboBox);
}

OctaveSelect::~OctaveSelect()
{
    attachment.reset();
    comboBox.removeListener(this);
}

void OctaveSelect::comboBoxChanged(juce::ComboBox* box)
{
    pluginProcessor->eqProcessor->setResolution(box->getSelectedId() - 1);
}

void OctaveSelect::resized()
{
    comboBox.setBounds(4, 4, std::max(0, getWidth() - 8), std::max(0, getHeight() - 8));
}

void OctaveSelect::paint(juce::Graphics& g)
{
    ControlFrame::paint(g, getWidth(), getHeight());
}
