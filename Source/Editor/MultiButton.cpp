/*
 * Lays out toggle buttons side by side inside a painted frame. addItem appends a name and its
 * button together and then lays out the whole row again, so items can be added before or after the
 * component has a size. The shared radio group keeps one button on at a time.
 */
#include "Editor/MultiButton.h"

#include "Editor/ControlFrame.h"

#include <algorithm>

MultiButton::~MultiButton()
{
    // Last to first.
    while (!buttons.isEmpty())
        buttons.removeLast();
}

MultiButton& MultiButton::addItem(const juce::String& text)
{
    itemNames.add(text);
    auto button = std::make_unique<juce::TextButton>(text);
    button->setClickingTogglesState(true);
    button->setRadioGroupId(radioGroupId);

    if (auto* last = buttons.getLast())
    {
        // The former last button now has a right neighbour, and a left one too unless it was the
        // first.
        last->setConnectedEdges(juce::Button::ConnectedOnRight |
                                (buttons.size() >= 2 ? juce::Button::ConnectedOnLeft : 0));
        button->setConnectedEdges(juce::Button::ConnectedOnLeft);
    }
    else
    {
        button->setToggleState(true, juce::dontSendNotification);
    }

    addAndMakeVisible(*button);
    buttons.add(button.release());
    resized();
    return *this;
}

void MultiButton::resized()
{
    if (itemNames.isEmpty())
        return;

    // 4 pixels are kept free at each side: three items in 308 pixels are 100 wide and start at 4,
    // 104 and 204.
    const auto buttonWidth = static_cast<float>(1.0 / static_cast<double>(itemNames.size()) *
                                                static_cast<double>(std::max(0, getWidth() - 8)));
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds(static_cast<int>(static_cast<float>(i) * buttonWidth + 4.0f), 4,
                              static_cast<int>(buttonWidth), std::max(0, getHeight() - 8));
}

void MultiButton::paint(juce::Graphics& g)
{
    ControlFrame::paint(g, getWidth(), getHeight());
}
