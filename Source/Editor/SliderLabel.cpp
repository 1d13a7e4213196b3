/*
 * Draws the slider's value text twice in the same place, each time with the other side of the fill
 * edge clipped away, so the colour can change in the middle of a letter.
 */
#include "Editor/SliderLabel.h"

#include <algorithm>

SliderLabel::SliderLabel()
{
    setInterceptsMouseClicks(false, false);
}

void SliderLabel::paint(juce::Graphics& g)
{
    if (slider == nullptr)
        return;

    const double value = slider->getValue();
    const auto text = slider->getTextFromValue(value);
    const int width = getWidth();
    const int height = getHeight();
    g.setFont(12.0f);

    // Neither horizontal nor vertical, a slider gives 0 and the text is all white.
    const int split = std::min(slider->isHorizontal() || slider->isVertical()
                                   ? static_cast<int>(slider->getPositionOfValue(value))
                                   : 0,
                               width);

    g.saveState();
    g.setColour(juce::Colours::white);
    g.excludeClipRegion({0, 0, split, height});
    g.drawText(text, 0, 0, width, height, juce::Justification::centred, true);
    // Without this both exclusions would add up and hide the black text.
    g.restoreState();

    g.setColour(juce::Colours::black);
    g.excludeClipRegion({split, 0, width - split, height});
    g.drawText(text, 0, 0, width, height, juce::Justification::centred, true);
}
