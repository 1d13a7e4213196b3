#include "Editor/UILayer.h"

#include <algorithm>

UILayer::UILayer(juce::AudioProcessorValueTreeState& parameters)
    : octaveSelect(parameters), rmsSlider(parameters)
{
    addAndMakeVisible(titleLabel);
    addAndMakeVisible(logo);
    addAndMakeVisible(octaveSelect);
    addAndMakeVisible(rmsSlider);
    titleLabel.setText("TOLVANE", juce::dontSendNotification);
    titleLabel.setJustificationType(juce::Justification::topRight);
}

void UILayer::paint(juce::Graphics&)
{
}

std::vector<juce::Rectangle<int>> UILayer::coveredAreas() const
{
    std::vector<juce::Rectangle<int>> areas;
    for (const auto* child : getChildren())
        if (child->isVisible() && !child->getBounds().isEmpty())
            areas.push_back(child->getBounds());
    return areas;
}

void UILayer::resized()
{
    juce::Rectangle<int> area(12, 12, std::max(0, getWidth() - 24), std::max(0, getHeight() - 24));

    auto strip = area.removeFromTop(48);
    strip.removeFromLeft(148);
    logo.setBounds(strip.removeFromRight(192));

    area.removeFromBottom(48);
    auto column = area.removeFromRight(108);
    titleLabel.setBounds(column.getX(), column.getY() - 16, column.getWidth(),
                         std::min(28, column.getHeight()));

    // Centre the 64 pixels of slider, spacing and selector in the column; a negative gap moves the
    // column up and makes it taller.
    const int gap = static_cast<int>(static_cast<float>(column.getHeight() - 64) * 0.5f);
    column = column.withTrimmedTop(gap);
    rmsSlider.setBounds(column.removeFromTop(28));
    column.removeFromTop(8);
    octaveSelect.setBounds(column.removeFromTop(28));
}
