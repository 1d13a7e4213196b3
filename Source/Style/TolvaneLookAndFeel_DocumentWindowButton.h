#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

/** A title-bar button (close, minimise, maximise) that draws a shape in its colour over the
    look and feel's widget background. */
class TolvaneLookAndFeel_DocumentWindowButton : public Button
{
public:
    TolvaneLookAndFeel_DocumentWindowButton(const String& name, Colour buttonColour, const Path& normal,
                                            const Path& toggled);

    void paintButton(Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    Colour getColour() const noexcept { return colour; }
    const Path& getNormalShape() const noexcept { return normalShape; }
    const Path& getToggledShape() const noexcept { return toggledShape; }

private:
    Colour colour;
    Path normalShape, toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TolvaneLookAndFeel_DocumentWindowButton)
};

} // namespace juce
