/*
 * Keeps the editor's colour table and draws its controls from it. The constructor hands the scheme
 * to setColourScheme, which lets the base class fill the table and then overwrites chosen entries,
 * so those two steps must stay in that order. The drawing methods look colours up by id when they
 * paint, from the component or, for tooltips, from this object; the title-bar buttons are instead
 * created with fixed colours and paths and paint themselves. contrastingBy serves both the table
 * and the hovered or pressed state of buttons.
 */
#include "Style/TolvaneLookAndFeel.h"

#include "Style/WindowTitleButton.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace
{
using Role = TolvaneLookAndFeel::ColourScheme::UIColour;

/** The colour overlaid with black (if bright) or white (if dark) at the given opacity, the opacity
    turned into an alpha byte by truncation, so that 0.05 gives 0x0c and 0.5 gives 0x7f (the
    framework rounds, giving 0x80). */
juce::Colour contrastingBy(juce::Colour colour, float amount)
{
    // Perceived brightness ignores alpha, so a fully transparent black counts as dark and gets a
    // white overlay.
    const auto overlay =
        colour.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white;
    // The cast selects withAlpha's byte overload; the float one would round. The amount must lie
    // within 0 to 1 for the product to fit a byte.
    return colour.overlaidWith(overlay.withAlpha(static_cast<juce::uint8>(amount * 255.0f)));
}

} // namespace

//==============================================================================
TolvaneLookAndFeel::TolvaneLookAndFeel()
{
    setColourScheme(getEditorColourScheme());
}

TolvaneLookAndFeel::ColourScheme TolvaneLookAndFeel::getEditorColourScheme()
{
    // The order is that of the framework's UIColour: window, widget and menu backgrounds, outline,
    // default text and fill, highlighted text and fill, menu text. Outline and default fill are
    // thus fully transparent, and highlighted text is black on white.
    return {juce::Colour(0xff080808), juce::Colour(0x00000000), juce::Colour(0xaa000000),
            juce::Colour(0x00000000), juce::Colour(0xffffffff), juce::Colour(0x00000000),
            juce::Colour(0xff000000), juce::Colour(0xffffffff), juce::Colour(0xffffffff)};
}

void TolvaneLookAndFeel::setColourScheme(ColourScheme newScheme)
{
    // The base call rewrites the whole table, so applyOwnColours has to come after it or its
    // entries would be lost. Without the class name in front, this method would call itself
    // without end.
    LookAndFeel_V4::setColourScheme(newScheme);
    applyOwnColours();
}

void TolvaneLookAndFeel::applyOwnColours()
{
    const auto& scheme = getCurrentColourScheme();
    const auto role = [&scheme](Role r)
    {
        return scheme.getUIColour(r);
    };
    // Replaces the alpha rather than scaling it: the editor's transparent outline, 0x00000000,
    // becomes half-opaque black, 0x7f000000.
    const auto halfAlpha = [](juce::Colour c)
    {
        return c.withAlpha(static_cast<juce::uint8>(0x7f));
    };

    // Text and value highlights take the highlight fill rather than a faint default fill.
    setColour(juce::TextEditor::highlightColourId, role(Role::highlightedFill));
    setColour(juce::Slider::textBoxHighlightColourId, role(Role::highlightedFill));
    setColour(juce::CodeEditorComponent::highlightColourId, role(Role::highlightedFill));

    // Half alphas are 0x7f here, 0x80 in the framework's table.
    setColour(juce::ToggleButton::tickDisabledColourId, halfAlpha(role(Role::defaultText)));
    setColour(juce::TabbedButtonBar::tabOutlineColourId, halfAlpha(role(Role::outline)));
    setColour(juce::CodeEditorComponent::lineNumberBackgroundId, halfAlpha(role(Role::highlightedFill)));
    // With the editor's transparent black widget background this gives white at alpha 0x7f.
    setColour(juce::Toolbar::buttonMouseDownBackgroundColourId,
              contrastingBy(role(Role::widgetBackground), 0.5f));

    // The keyboard's button and shadow colours at the ids they had before the framework moved
    // the buttons' ids to its keyboard base class.
    setColour(0x1005006, juce::Colour(0xffd3d3d3));
    setColour(0x1005007, juce::Colour(0xff000000));
    setColour(0x1005008, juce::Colour(0x4c000000));
}

//==============================================================================
bool TolvaneLookAndFeel::isProgressBarOpaque(juce::ProgressBar&)
{
    // An opaque component must fill all its pixels itself; answering false makes the framework
    // paint what lies behind the bar as well.
    return false;
}

void TolvaneLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Half a pixel of inset puts the one-pixel outline, which is centred on the path, wholly
    // inside the button instead of cutting its outer half off.
    const auto bounds = button.getLocalBounds().toFloat().reduced(0.5f, 0.5f);
    constexpr float cornerSize = 4.0f;

    // Keyboard focus shows as stronger saturation and a disabled button as half its alpha; the
    // shading for pressed or hovered goes on top of that.
    auto baseColour = backgroundColour.withMultipliedSaturation(button.hasKeyboardFocus(true) ? 1.3f : 0.9f)
                          .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f);
    // Pressed is tested first because a pressed button is usually hovered too. The overlay's alpha
    // is 51 of 255 when pressed and 12 when hovered.
    if (shouldDrawButtonAsDown)
        baseColour = contrastingBy(baseColour, 0.2f);
    else if (shouldDrawButtonAsHighlighted)
        baseColour = contrastingBy(baseColour, 0.05f);

    g.setColour(baseColour);
    const bool flatOnLeft = button.isConnectedOnLeft();
    const bool flatOnRight = button.isConnectedOnRight();
    if (!flatOnLeft && !flatOnRight)
    {
        g.fillRoundedRectangle(bounds, cornerSize);
        g.setColour(button.findColour(juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle(bounds, cornerSize, 1.0f);
        return;
    }

    // A segment of a button group: round only the corners on unconnected sides, no outline.
    juce::Path path;
    // The four flags are top left, top right, bottom left and bottom right. A button connected
    // only on its left gets false, true, false, true, so its right end alone is round.
    path.addRoundedRectangle(bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), cornerSize,
                             cornerSize, !flatOnLeft, !flatOnRight, !flatOnLeft, !flatOnRight);
    g.fillPath(path);
}

void TolvaneLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float minSliderPos, float maxSliderPos,
                                          juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Bar styles have no separate track or thumb, so the framework draws them.
    if (slider.isBar())
    {
        LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                         slider);
        return;
    }

    // Unlike the framework's: no value track, and a thumb twice the track's width.
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto fw = static_cast<float>(width), fh = static_cast<float>(height);
    const bool horizontal = slider.isHorizontal();
    const bool twoValue = style == juce::Slider::SliderStyle::TwoValueVertical ||
                          style == juce::Slider::SliderStyle::TwoValueHorizontal;
    const bool threeValue = style == juce::Slider::SliderStyle::ThreeValueVertical ||
                            style == juce::Slider::SliderStyle::ThreeValueHorizontal;

    // A quarter of the size across the slider, at most 6: a horizontal slider 20 high gets a track
    // of 5, one 40 high gets 6.
    const auto trackWidth = juce::jmin(6.0f, horizontal ? fh * 0.25f : fw * 0.25f);

    // The track runs along the middle of the area, left to right or bottom to top; its round caps
    // reach half a track width past both ends.
    const juce::Point<float> startPoint(horizontal ? fx : fx + fw * 0.5f,
                                        horizontal ? fy + fh * 0.5f : fy + fh);
    const juce::Point<float> endPoint(horizontal ? fx + fw : startPoint.x, horizontal ? startPoint.y : fy);

    juce::Path backgroundTrack;
    backgroundTrack.startNewSubPath(startPoint);
    backgroundTrack.lineTo(endPoint);
    g.setColour(slider.findColour(juce::Slider::backgroundColourId));
    g.strokePath(backgroundTrack, {trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded});

    juce::Point<float> minPoint, maxPoint, thumbPoint;
    if (twoValue || threeValue)
    {
        minPoint = {horizontal ? minSliderPos : fw * 0.5f, horizontal ? fh * 0.5f : minSliderPos};
        if (threeValue)
            thumbPoint = {horizontal ? sliderPos : fw * 0.5f, horizontal ? fh * 0.5f : sliderPos};
        maxPoint = {horizontal ? maxSliderPos : fw * 0.5f, horizontal ? fh * 0.5f : maxSliderPos};
    }
    else
    {
        // sliderPos is already a pixel position along the slider, so only the middle across it has
        // to be worked out.
        maxPoint = {horizontal ? sliderPos : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : sliderPos};
    }

    const auto thumbWidth = trackWidth * 2.0f;
    // A two-value slider has no main thumb, only the two pointers below; a three-value one has
    // both.
    if (!twoValue)
    {
        g.setColour(slider.findColour(juce::Slider::thumbColourId));
        g.fillEllipse(
            juce::Rectangle<float>(thumbWidth, thumbWidth).withCentre(threeValue ? thumbPoint : maxPoint));
    }

    if (twoValue || threeValue)
    {
        // trackWidth is at most a quarter of the size across, so it is the smaller here: a height
        // of 20 gives min(5, 8) = 5. Each pointer is twice that wide, so subtracting it centres
        // the pointer on its value.
        const auto sr = juce::jmin(trackWidth, (horizontal ? fh : fw) * 0.4f);
        const auto pointerColour = slider.findColour(juce::Slider::thumbColourId);
        if (horizontal)
        {
            // The last argument counts clockwise quarter turns from pointing up, so the minimum's
            // pointer sits above the middle pointing down and the maximum's below it pointing up.
            // At y 0 and height 20 they take 0 to 10 and 10 to 20, meeting at the middle.
            drawPointer(g, minSliderPos - sr, juce::jmax(0.0f, fy + fh * 0.5f - trackWidth * 2.0f),
                        trackWidth * 2.0f, pointerColour, 2);
            drawPointer(g, maxSliderPos - trackWidth, juce::jmin(fy + fh - trackWidth * 2.0f, fy + fh * 0.5f),
                        trackWidth * 2.0f, pointerColour, 4);
        }
        else
        {
            // The same turned on its side: the minimum's pointer is left of the middle pointing
            // right, the maximum's right of it pointing left.
            drawPointer(g, juce::jmax(0.0f, fx + fw * 0.5f - trackWidth * 2.0f), minSliderPos - trackWidth,
                        trackWidth * 2.0f, pointerColour, 1);
            drawPointer(g, juce::jmin(fx + fw - trackWidth * 2.0f, fx + fw * 0.5f), maxSliderPos - sr,
                        trackWidth * 2.0f, pointerColour, 3);
        }
    }
}

void TolvaneLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    // A box in a property panel's choice row gets square corners.
    const auto cornerSize =
        box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;
    const juce::Rectangle<int> boxBounds(0, 0, width, height);

    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(boxBounds.toFloat(), cornerSize);

    g.setColour(box.findColour(juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle(boxBounds.toFloat().reduced(0.5f, 0.5f), cornerSize, 1.0f);

    // The arrow has a fixed zone 16 wide at the right, whatever button area the caller passes;
    // positionComboBoxText keeps the same width free, so change both together. In a box of 100 by
    // 20 the arrow runs from (87, 8) down to (92, 13) and up to (97, 8).
    const juce::Rectangle<int> arrowZone(width - 16, 0, 16, height);
    const int centreX = arrowZone.getX() + 8;
    const int centreY = height / 2;
    juce::Path path;
    path.startNewSubPath(static_cast<float>(arrowZone.getX() + 3), static_cast<float>(centreY - 2));
    path.lineTo(static_cast<float>(centreX), static_cast<float>(centreY + 3));
    path.lineTo(static_cast<float>(arrowZone.getX() + 13), static_cast<float>(centreY - 2));

    // Sets the alpha outright, about 90% enabled and 20% disabled, so any alpha in the arrow
    // colour itself is dropped.
    g.setColour(box.findColour(juce::ComboBox::arrowColourId)
                    .withAlpha(static_cast<juce::uint8>(box.isEnabled() ? 0xe6 : 0x33)));
    g.strokePath(path, juce::PathStrokeType(2.0f));
}

juce::Font TolvaneLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    // A box 10 high gets 8.5; from 15 upwards the limit of 12 holds.
    return juce::Font(juce::jmin(12.0f, static_cast<float>(box.getHeight()) * 0.85f));
}

void TolvaneLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // Leaves one pixel for the outline and the right end for the arrow: in a box 100 wide the
    // label spans 1 to 85.
    label.setBounds(1, 1, box.getWidth() - 16, box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

void TolvaneLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    constexpr float cornerSize = 5.0f;

    g.setColour(findColour(juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle(bounds, cornerSize);

    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle(bounds.reduced(0.5f, 0.5f), cornerSize, 1.0f);

    g.setColour(findColour(juce::TooltipWindow::textColourId));
    g.setFont(13.0f);
    // At most two lines, squeezed or shortened if they do not fit within the margins of 4 and 2.
    g.drawFittedText(text, juce::Rectangle<int>(width, height).reduced(4, 2), juce::Justification::centred,
                     2);
}

// The caller takes ownership of the button returned, and gets null for an unknown type. Each
// button receives a normal and a toggled shape; only maximise has two different ones.
juce::Button* TolvaneLookAndFeel::createDocumentWindowButton(int buttonType)
{
    // Relative to a unit square, since the button scales its shape to fit when it paints.
    constexpr float thickness = 0.15f;
    juce::Path shape;

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment({0.0f, 0.0f, 1.0f, 1.0f}, thickness);
        shape.addLineSegment({1.0f, 0.0f, 0.0f, 1.0f}, thickness);
        return new WindowTitleButton("close", juce::Colour(0xff9a131d), shape, shape);
    }

    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment({0.0f, 0.5f, 1.0f, 0.5f}, thickness);
        return new WindowTitleButton("minimise", juce::Colour(0xffaa8811), shape, shape);
    }

    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        shape.addLineSegment({0.5f, 0.0f, 0.5f, 1.0f}, thickness);
        shape.addLineSegment({0.0f, 0.5f, 1.0f, 0.5f}, thickness);

        // Shown while the button is toggled on. It is drawn in units of 100 rather than 1, which
        // the scaling evens out.
        juce::Path fullscreenShape;
        fullscreenShape.startNewSubPath(45.0f, 100.0f);
        fullscreenShape.lineTo(0.0f, 100.0f);
        fullscreenShape.lineTo(0.0f, 0.0f);
        fullscreenShape.lineTo(100.0f, 0.0f);
        fullscreenShape.lineTo(100.0f, 45.0f);
        fullscreenShape.addRectangle(45.0f, 45.0f, 100.0f, 100.0f);
        // The button fills its shape, so the lines are turned into their stroked outline first;
        // the framework allows source and destination to be the same path.
        juce::PathStrokeType(30.0f).createStrokedPath(fullscreenShape, fullscreenShape);

        return new WindowTitleButton("maximise", juce::Colour(0xff0a830a), shape, fullscreenShape);
    }

    return nullptr;
}

juce::Font TolvaneLookAndFeel::getTextButtonFont(juce::TextButton& button, int buttonHeight)
{
    // Naming the class skips the overrides that lie between it and this one, here and in the three
    // methods below.
    return LookAndFeel_V2::getTextButtonFont(button, buttonHeight);
}

int TolvaneLookAndFeel::getSliderThumbRadius(juce::Slider& slider)
{
    // The framework's slider layout keeps this much free at the track's ends. It does not set the
    // size of the thumb drawn by drawLinearSlider, which is at most 12 across.
    return LookAndFeel_V2::getSliderThumbRadius(slider);
}

juce::Label* TolvaneLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    // The slider that asks for the label owns it.
    return LookAndFeel_V2::createSliderTextBox(slider);
}

void TolvaneLookAndFeel::changeToggleButtonWidthToFitText(juce::ToggleButton& button)
{
    LookAndFeel_V2::changeToggleButtonWidthToFitText(button);
}
