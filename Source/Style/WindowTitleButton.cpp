#include "Style/WindowTitleButton.h"

WindowTitleButton::WindowTitleButton(const juce::String& name, juce::Colour buttonColour,
                                     const juce::Path& normal, const juce::Path& toggled)
    : Button(name), colour(buttonColour), normalShape(normal), toggledShape(toggled)
{
}

void WindowTitleButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                    bool shouldDrawButtonAsDown)
{
    auto background = juce::Colour(0xff808080);
    if (auto* window = findParentComponentOfClass<juce::ResizableWindow>())
        if (auto* windowLookAndFeel = dynamic_cast<juce::LookAndFeel_V4*>(&window->getLookAndFeel()))
            background = windowLookAndFeel->getCurrentColourScheme().getUIColour(
                juce::LookAndFeel_V4::ColourScheme::widgetBackground);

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
    const juce::Rectangle<float> area(static_cast<float>((getWidth() - getHeight()) / 2) + height * 0.3f,
                                      height * 0.3f, height * 0.4f, height * 0.4f);
    g.fillPath(shape, shape.getTransformToScaleToFit(area, true));
}
