/*
 * Paints a title-bar button in layers: the window's widget background, on hover a fill in the
 * button's own colour, and last the shape for the current toggle state. Colour and paths are
 * copied at construction and not changed afterwards.
 */
#include "Style/TolvaneLookAndFeel_DocumentWindowButton.h"

#include "Style/TolvaneLookAndFeel.h"

namespace juce
{

TolvaneLookAndFeel_DocumentWindowButton::TolvaneLookAndFeel_DocumentWindowButton(const String& name,
                                                                                 Colour buttonColour,
                                                                                 const Path& normal,
                                                                                 const Path& toggled)
    : Button(name), colour(buttonColour), normalShape(normal), toggledShape(toggled)
{
}

void TolvaneLookAndFeel_DocumentWindowButton::paintButton(Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                          bool shouldDrawButtonAsDown)
{
    // The grey stays when the button is in no ResizableWindow or that window uses another look and
    // feel.
    auto background = Colour(0xff808080);
    if (auto* window = findParentComponentOfClass<ResizableWindow>())
        if (auto* tolvaneLookAndFeel = dynamic_cast<TolvaneLookAndFeel*>(&window->getLookAndFeel()))
            background = tolvaneLookAndFeel->getCurrentColourScheme().getUIColour(
                TolvaneLookAndFeel::ColourScheme::widgetBackground);

    g.fillAll(background);

    auto drawColour = (!isEnabled() || shouldDrawButtonAsDown) ? colour.withAlpha(0.6f) : colour;
    if (shouldDrawButtonAsHighlighted)
    {
        // Hovered: the colour fills the button and the shape is cut out of it in the background
        // colour; a transparent background (the editor's widgets) would hide the shape, so it
        // takes the colour's contrast instead.
        g.fillAll(drawColour);
        drawColour = background.isOpaque() ? background : drawColour.contrasting(1.0f);
    }
    g.setColour(drawColour);

    const auto& shape = getToggleState() ? toggledShape : normalShape;
    const auto height = static_cast<float>(getHeight());
    // A centred square of 0.4 times the height: a button 50 by 20 gives x = 15 + 6 = 21, y = 6 and
    // a side of 8.
    const Rectangle<float> area(static_cast<float>((getWidth() - getHeight()) / 2) + height * 0.3f,
                                height * 0.3f, height * 0.4f, height * 0.4f);
    // Keeps the shape's proportions, so paths may be given in any units.
    g.fillPath(shape, shape.getTransformToScaleToFit(area, true));
}

} // namespace juce
