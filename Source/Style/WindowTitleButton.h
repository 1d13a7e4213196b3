#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A title-bar button (close, minimise, maximise) that draws a shape in its colour over the
    look and feel's widget background. Unlike the framework's, a hovered button keeps its shape
    visible over a transparent widget background. */
class WindowTitleButton : public juce::Button
{
public:
    WindowTitleButton(const juce::String& name, juce::Colour buttonColour, const juce::Path& normal,
                      const juce::Path& toggled);

    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;

    juce::Colour getColour() const noexcept { return colour; }
    const juce::Path& getNormalShape() const noexcept { return normalShape; }
    const juce::Path& getToggledShape() const noexcept { return toggledShape; }

private:
    juce::Colour colour;
    juce::Path normalShape, toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WindowTitleButton)
};
