#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A row of connected toggle buttons forming one radio group; the first item starts selected. */
class MultiButton : public juce::Component
{
public:
    MultiButton() = default;
    ~MultiButton() override;

    /** Adds a button for text at the right end; returns this object for chaining. */
    MultiButton& addItem(const juce::String& text);

    void resized() override;
    void paint(juce::Graphics&) override;

    int getNumItems() const noexcept { return buttons.size(); }
    juce::TextButton* getButton(int index) const noexcept { return buttons[index]; }

    static constexpr int radioGroupId = 6661;

private:
    juce::StringArray itemNames;
    juce::OwnedArray<juce::TextButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MultiButton)
};
