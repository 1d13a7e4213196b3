#include "Style/TolvaneLookAndFeel.h"

#include "Style/TolvaneLookAndFeel_DocumentWindowButton.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace juce
{

namespace
{
using Role = TolvaneLookAndFeel::ColourScheme::UIColour;

/** How one row of the colour table derives its colour from the scheme. */
struct ColourRow
{
    enum class Kind
    {
        role,          // the role's colour
        roleWithAlpha, // the role's colour with its alpha byte replaced
        contrasted,    // the role's colour contrasted by amount
        towardsBlue,   // the role's colour interpolated by amount towards opaque blue
        fixed          // argb, whatever the scheme
    };

    int colourId;
    Kind kind;
    int role;
    uint32 argbOrAlpha;
    float amount;
};

constexpr ColourRow fromRole(int id, Role role)
{
    return {id, ColourRow::Kind::role, role, 0, 0.0f};
}
constexpr ColourRow withAlphaByte(int id, Role role, uint32 alpha)
{
    return {id, ColourRow::Kind::roleWithAlpha, role, alpha, 0.0f};
}
constexpr ColourRow contrasted(int id, Role role, float amount)
{
    return {id, ColourRow::Kind::contrasted, role, 0, amount};
}
constexpr ColourRow fixed(int id, uint32 argb)
{
    return {id, ColourRow::Kind::fixed, 0, argb, 0.0f};
}

const ColourRow colourTable[] = {
    fromRole(TextButton::buttonColourId, Role::widgetBackground),
    fromRole(TextButton::buttonOnColourId, Role::highlightedFill),
    fromRole(TextButton::textColourOnId, Role::highlightedText),
    fromRole(TextButton::textColourOffId, Role::defaultText),
    fromRole(ToggleButton::textColourId, Role::defaultText),
    fromRole(ToggleButton::tickColourId, Role::defaultText),
    withAlphaByte(ToggleButton::tickDisabledColourId, Role::defaultText, 0x7f),
    fromRole(TextEditor::backgroundColourId, Role::widgetBackground),
    fromRole(TextEditor::textColourId, Role::defaultText),
    fromRole(TextEditor::highlightColourId, Role::highlightedFill),
    fromRole(TextEditor::highlightedTextColourId, Role::highlightedText),
    fromRole(TextEditor::outlineColourId, Role::outline),
    fromRole(TextEditor::focusedOutlineColourId, Role::outline),
    fixed(TextEditor::shadowColourId, 0x00000000),
    fromRole(CaretComponent::caretColourId, Role::defaultFill),
    fixed(Label::backgroundColourId, 0x00000000),
    fromRole(Label::textColourId, Role::defaultText),
    fixed(Label::outlineColourId, 0x00000000),
    fromRole(Label::textWhenEditingColourId, Role::defaultText),
    fixed(ScrollBar::backgroundColourId, 0x00000000),
    fromRole(ScrollBar::thumbColourId, Role::defaultFill),
    fixed(ScrollBar::trackColourId, 0x00000000),
    fixed(TreeView::linesColourId, 0x00000000),
    fixed(TreeView::backgroundColourId, 0x00000000),
    fromRole(TreeView::dragAndDropIndicatorColourId, Role::outline),
    fixed(TreeView::selectedItemBackgroundColourId, 0x00000000),
    fixed(TreeView::oddItemsColourId, 0x00000000),
    fixed(TreeView::evenItemsColourId, 0x00000000),
    fromRole(PopupMenu::backgroundColourId, Role::menuBackground),
    fromRole(PopupMenu::textColourId, Role::menuText),
    fromRole(PopupMenu::headerTextColourId, Role::menuText),
    fromRole(PopupMenu::highlightedTextColourId, Role::highlightedText),
    fromRole(PopupMenu::highlightedBackgroundColourId, Role::highlightedFill),
    fromRole(ComboBox::buttonColourId, Role::outline),
    fromRole(ComboBox::outlineColourId, Role::outline),
    fromRole(ComboBox::textColourId, Role::defaultText),
    fromRole(ComboBox::backgroundColourId, Role::widgetBackground),
    fromRole(ComboBox::arrowColourId, Role::defaultText),
    fromRole(PropertyComponent::backgroundColourId, Role::widgetBackground),
    fromRole(PropertyComponent::labelTextColourId, Role::defaultText),
    fromRole(TextPropertyComponent::backgroundColourId, Role::widgetBackground),
    fromRole(TextPropertyComponent::textColourId, Role::defaultText),
    fromRole(TextPropertyComponent::outlineColourId, Role::outline),
    fromRole(BooleanPropertyComponent::backgroundColourId, Role::widgetBackground),
    fromRole(BooleanPropertyComponent::outlineColourId, Role::outline),
    fromRole(ListBox::backgroundColourId, Role::widgetBackground),
    fromRole(ListBox::outlineColourId, Role::outline),
    fromRole(ListBox::textColourId, Role::defaultText),
    fromRole(Slider::backgroundColourId, Role::widgetBackground),
    fromRole(Slider::thumbColourId, Role::defaultFill),
    fromRole(Slider::trackColourId, Role::highlightedFill),
    fromRole(Slider::rotarySliderFillColourId, Role::highlightedFill),
    fromRole(Slider::rotarySliderOutlineColourId, Role::widgetBackground),
    fromRole(Slider::textBoxTextColourId, Role::defaultText),
    withAlphaByte(Slider::textBoxBackgroundColourId, Role::widgetBackground, 0x00),
    fromRole(Slider::textBoxHighlightColourId, Role::highlightedFill),
    fromRole(Slider::textBoxOutlineColourId, Role::outline),
    fromRole(ResizableWindow::backgroundColourId, Role::windowBackground),
    fromRole(DocumentWindow::textColourId, Role::defaultText),
    fromRole(AlertWindow::backgroundColourId, Role::widgetBackground),
    fromRole(AlertWindow::textColourId, Role::defaultText),
    fromRole(AlertWindow::outlineColourId, Role::outline),
    fromRole(ProgressBar::backgroundColourId, Role::widgetBackground),
    fromRole(ProgressBar::foregroundColourId, Role::highlightedFill),
    fromRole(TooltipWindow::backgroundColourId, Role::highlightedFill),
    fromRole(TooltipWindow::textColourId, Role::highlightedText),
    fixed(TooltipWindow::outlineColourId, 0x00000000),
    fixed(TabbedComponent::backgroundColourId, 0x00000000),
    fromRole(TabbedComponent::outlineColourId, Role::outline),
    withAlphaByte(TabbedButtonBar::tabOutlineColourId, Role::outline, 0x7f),
    fromRole(TabbedButtonBar::frontOutlineColourId, Role::outline),
    withAlphaByte(Toolbar::backgroundColourId, Role::widgetBackground, 0x66),
    fromRole(Toolbar::separatorColourId, Role::outline),
    contrasted(Toolbar::buttonMouseOverBackgroundColourId, Role::widgetBackground, 0.2f),
    contrasted(Toolbar::buttonMouseDownBackgroundColourId, Role::widgetBackground, 0.5f),
    fromRole(Toolbar::labelTextColourId, Role::defaultText),
    fromRole(Toolbar::editingModeOutlineColourId, Role::outline),
    fromRole(DrawableButton::textColourId, Role::defaultText),
    fromRole(DrawableButton::textColourOnId, Role::highlightedText),
    fixed(DrawableButton::backgroundColourId, 0x00000000),
    fromRole(DrawableButton::backgroundOnColourId, Role::highlightedFill),
    {HyperlinkButton::textColourId, ColourRow::Kind::towardsBlue, Role::defaultText, 0, 0.4f},
    fromRole(GroupComponent::outlineColourId, Role::outline),
    fromRole(GroupComponent::textColourId, Role::defaultText),
    fromRole(BubbleComponent::backgroundColourId, Role::widgetBackground),
    fromRole(BubbleComponent::outlineColourId, Role::outline),
    fromRole(DirectoryContentsDisplayComponent::highlightColourId, Role::highlightedFill),
    fromRole(DirectoryContentsDisplayComponent::textColourId, Role::menuText),
    fromRole(0x1000440 /* LassoComponent::lassoFillColourId */, Role::defaultFill),
    fromRole(0x1000441 /* LassoComponent::lassoOutlineColourId */, Role::outline),
    fixed(0x1005000 /* MidiKeyboardComponent::whiteNoteColourId */, 0xffffffff),
    fixed(0x1005001 /* MidiKeyboardComponent::blackNoteColourId */, 0xff000000),
    fixed(0x1005002 /* MidiKeyboardComponent::keySeparatorLineColourId */, 0x66000000),
    fixed(0x1005003 /* MidiKeyboardComponent::mouseOverKeyOverlayColourId */, 0x80ffff00),
    fixed(0x1005004 /* MidiKeyboardComponent::keyDownOverlayColourId */, 0xffb6b600),
    fixed(0x1005005 /* MidiKeyboardComponent::textLabelColourId */, 0xff000000),
    fixed(0x1005006 /* MidiKeyboardComponent::upDownButtonBackgroundColourId */, 0xffd3d3d3),
    fixed(0x1005007 /* MidiKeyboardComponent::upDownButtonArrowColourId */, 0xff000000),
    fixed(0x1005008 /* MidiKeyboardComponent::shadowColourId */, 0x4c000000),
    fromRole(CodeEditorComponent::backgroundColourId, Role::widgetBackground),
    fromRole(CodeEditorComponent::highlightColourId, Role::highlightedFill),
    fromRole(CodeEditorComponent::defaultTextColourId, Role::defaultText),
    withAlphaByte(CodeEditorComponent::lineNumberBackgroundId, Role::highlightedFill, 0x7f),
    fromRole(CodeEditorComponent::lineNumberTextId, Role::defaultFill),
    fromRole(ColourSelector::backgroundColourId, Role::widgetBackground),
    fromRole(ColourSelector::labelTextColourId, Role::defaultText),
    fromRole(KeyMappingEditorComponent::backgroundColourId, Role::widgetBackground),
    fromRole(KeyMappingEditorComponent::textColourId, Role::defaultText),
    fromRole(FileSearchPathListComponent::backgroundColourId, Role::menuBackground),
    fromRole(FileChooserDialogBox::titleTextColourId, Role::defaultText),
};

/** The colour overlaid with black (if bright) or white (if dark) at the given opacity, the opacity
    turned into an alpha byte by truncation, so that 0.05 gives 0x0c and 0.5 gives 0x7f. */
Colour contrastingBy(Colour colour, float amount)
{
    const auto overlay = colour.getPerceivedBrightness() >= 0.5f ? Colours::black : Colours::white;
    return colour.overlaidWith(overlay.withAlpha(static_cast<uint8>(amount * 255.0f)));
}

Colour rowColour(const ColourRow& row, const TolvaneLookAndFeel::ColourScheme& scheme)
{
    const auto source = scheme.getUIColour(row.role);
    switch (row.kind)
    {
    case ColourRow::Kind::role:
        return source;
    case ColourRow::Kind::roleWithAlpha:
        return source.withAlpha(static_cast<uint8>(row.argbOrAlpha));
    case ColourRow::Kind::contrasted:
        return contrastingBy(source, row.amount);
    case ColourRow::Kind::towardsBlue:
        return source.interpolatedWith(Colour(0xff0000ffu), row.amount);
    case ColourRow::Kind::fixed:
        break;
    }
    return Colour(row.argbOrAlpha);
}

LookAndFeel_V4::ColourScheme toV4Scheme(const TolvaneLookAndFeel::ColourScheme& scheme)
{
    LookAndFeel_V4::ColourScheme v4Scheme = LookAndFeel_V4::getDarkColourScheme();
    for (int role = 0; role < TolvaneLookAndFeel::ColourScheme::numColours; ++role)
        v4Scheme.setUIColour(static_cast<LookAndFeel_V4::ColourScheme::UIColour>(role),
                             scheme.getUIColour(role));
    return v4Scheme;
}
} // namespace

//==============================================================================
TolvaneLookAndFeel::ColourScheme::ColourScheme(Colour windowBackgroundColour, Colour widgetBackgroundColour,
                                               Colour menuBackgroundColour, Colour outlineColour,
                                               Colour defaultTextColour, Colour defaultFillColour,
                                               Colour highlightedTextColour, Colour highlightedFillColour,
                                               Colour menuTextColour)
    : palette{windowBackgroundColour, widgetBackgroundColour, menuBackgroundColour,
              outlineColour,          defaultTextColour,      defaultFillColour,
              highlightedTextColour,  highlightedFillColour,  menuTextColour}
{
}

Colour TolvaneLookAndFeel::ColourScheme::getUIColour(int index) const noexcept
{
    return static_cast<unsigned int>(index) < static_cast<unsigned int>(numColours)
               ? palette[static_cast<size_t>(index)]
               : Colour();
}

//==============================================================================
TolvaneLookAndFeel::TolvaneLookAndFeel() : currentColourScheme(getEditorColourScheme())
{
    initialiseColours();
}

TolvaneLookAndFeel::ColourScheme TolvaneLookAndFeel::getEditorColourScheme()
{
    return {Colour(0xff080808), Colour(0x00000000), Colour(0xaa000000),
            Colour(0x00000000), Colour(0xffffffff), Colour(0x00000000),
            Colour(0xff000000), Colour(0xffffffff), Colour(0xffffffff)};
}

void TolvaneLookAndFeel::setColourScheme(ColourScheme newScheme)
{
    currentColourScheme = newScheme;
    initialiseColours();
}

void TolvaneLookAndFeel::initialiseColours()
{
    v4.setColourScheme(toV4Scheme(currentColourScheme));
    for (const auto& row : colourTable)
    {
        const auto colour = rowColour(row, currentColourScheme);
        setColour(row.colourId, colour);
        v4.setColour(row.colourId, colour);
    }
}

//==============================================================================
// Operations drawn exactly as LookAndFeel_V4 draws them.

void TolvaneLookAndFeel::drawScrollbar(Graphics& g, ScrollBar& bar, int x, int y, int width, int height,
                                       bool vertical, int thumbStart, int thumbSize, bool over, bool down)
{
    v4.drawScrollbar(g, bar, x, y, width, height, vertical, thumbStart, thumbSize, over, down);
}

int TolvaneLookAndFeel::getDefaultScrollbarWidth()
{
    return v4.getDefaultScrollbarWidth();
}

Path TolvaneLookAndFeel::getTickShape(float height)
{
    return v4.getTickShape(height);
}

Path TolvaneLookAndFeel::getCrossShape(float height)
{
    return v4.getCrossShape(height);
}

void TolvaneLookAndFeel::drawToggleButton(Graphics& g, ToggleButton& button, bool highlighted, bool down)
{
    v4.drawToggleButton(g, button, highlighted, down);
}

void TolvaneLookAndFeel::drawTickBox(Graphics& g, Component& component, float x, float y, float w, float h,
                                     bool ticked, bool isEnabled, bool highlighted, bool down)
{
    v4.drawTickBox(g, component, x, y, w, h, ticked, isEnabled, highlighted, down);
}

void TolvaneLookAndFeel::fillTextEditorBackground(Graphics& g, int width, int height, TextEditor& editor)
{
    v4.fillTextEditorBackground(g, width, height, editor);
}

void TolvaneLookAndFeel::drawTextEditorOutline(Graphics& g, int width, int height, TextEditor& editor)
{
    v4.drawTextEditorOutline(g, width, height, editor);
}

Button* TolvaneLookAndFeel::createFileBrowserGoUpButton()
{
    return v4.createFileBrowserGoUpButton();
}

AlertWindow* TolvaneLookAndFeel::createAlertWindow(const String& title, const String& message,
                                                   const String& button1, const String& button2,
                                                   const String& button3, MessageBoxIconType iconType,
                                                   int numButtons, Component* associatedComponent)
{
    return v4.createAlertWindow(title, message, button1, button2, button3, iconType, numButtons,
                                associatedComponent);
}

void TolvaneLookAndFeel::drawAlertBox(Graphics& g, AlertWindow& window, const Rectangle<int>& textArea,
                                      TextLayout& layout)
{
    v4.drawAlertBox(g, window, textArea, layout);
}

int TolvaneLookAndFeel::getAlertWindowButtonHeight()
{
    return v4.getAlertWindowButtonHeight();
}

Font TolvaneLookAndFeel::getAlertWindowTitleFont()
{
    return v4.getAlertWindowTitleFont();
}

Font TolvaneLookAndFeel::getAlertWindowMessageFont()
{
    return v4.getAlertWindowMessageFont();
}

Font TolvaneLookAndFeel::getAlertWindowFont()
{
    return v4.getAlertWindowFont();
}

void TolvaneLookAndFeel::getIdealPopupMenuItemSize(const String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth,
                                                   int& idealHeight)
{
    v4.getIdealPopupMenuItemSize(text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

void TolvaneLookAndFeel::drawMenuBarBackground(Graphics& g, int width, int height, bool isMouseOverBar,
                                               MenuBarComponent& bar)
{
    v4.drawMenuBarBackground(g, width, height, isMouseOverBar, bar);
}

void TolvaneLookAndFeel::drawMenuBarItem(Graphics& g, int width, int height, int itemIndex,
                                         const String& itemText, bool isMouseOverItem, bool isMenuOpen,
                                         bool isMouseOverBar, MenuBarComponent& bar)
{
    v4.drawMenuBarItem(g, width, height, itemIndex, itemText, isMouseOverItem, isMenuOpen, isMouseOverBar,
                       bar);
}

void TolvaneLookAndFeel::drawRotarySlider(Graphics& g, int x, int y, int width, int height, float position,
                                          float startAngle, float endAngle, Slider& slider)
{
    v4.drawRotarySlider(g, x, y, width, height, position, startAngle, endAngle, slider);
}

void TolvaneLookAndFeel::drawDocumentWindowTitleBar(DocumentWindow& window, Graphics& g, int w, int h,
                                                    int titleSpaceX, int titleSpaceW, const Image* icon,
                                                    bool drawTitleTextOnLeft)
{
    v4.drawDocumentWindowTitleBar(window, g, w, h, titleSpaceX, titleSpaceW, icon, drawTitleTextOnLeft);
}

void TolvaneLookAndFeel::drawPropertyPanelSectionHeader(Graphics& g, const String& name, bool isOpen,
                                                        int width, int height)
{
    v4.drawPropertyPanelSectionHeader(g, name, isOpen, width, height);
}

void TolvaneLookAndFeel::drawPropertyComponentBackground(Graphics& g, int width, int height,
                                                         PropertyComponent& component)
{
    v4.drawPropertyComponentBackground(g, width, height, component);
}

void TolvaneLookAndFeel::drawPropertyComponentLabel(Graphics& g, int width, int height,
                                                    PropertyComponent& component)
{
    v4.drawPropertyComponentLabel(g, width, height, component);
}

Rectangle<int> TolvaneLookAndFeel::getPropertyComponentContentPosition(PropertyComponent& component)
{
    return v4.getPropertyComponentContentPosition(component);
}

void TolvaneLookAndFeel::drawCallOutBoxBackground(CallOutBox& box, Graphics& g, const Path& path,
                                                  Image& cache)
{
    v4.drawCallOutBoxBackground(box, g, path, cache);
}

void TolvaneLookAndFeel::paintToolbarBackground(Graphics& g, int width, int height, Toolbar& toolbar)
{
    v4.paintToolbarBackground(g, width, height, toolbar);
}

void TolvaneLookAndFeel::paintToolbarButtonLabel(Graphics& g, int x, int y, int width, int height,
                                                 const String& text, ToolbarItemComponent& item)
{
    v4.paintToolbarButtonLabel(g, x, y, width, height, text, item);
}

void TolvaneLookAndFeel::drawConcertinaPanelHeader(Graphics& g, const Rectangle<int>& area, bool isMouseOver,
                                                   bool isMouseDown, ConcertinaPanel& panel,
                                                   Component& header)
{
    v4.drawConcertinaPanelHeader(g, area, isMouseOver, isMouseDown, panel, header);
}

void TolvaneLookAndFeel::drawProgressBar(Graphics& g, ProgressBar& bar, int width, int height,
                                         double progress, const String& textToShow)
{
    v4.drawProgressBar(g, bar, width, height, progress, textToShow);
}

void TolvaneLookAndFeel::drawStretchableLayoutResizerBar(Graphics& g, int w, int h, bool isVerticalBar,
                                                         bool isMouseOver, bool isMouseDragging)
{
    v4.drawStretchableLayoutResizerBar(g, w, h, isVerticalBar, isMouseOver, isMouseDragging);
}

void TolvaneLookAndFeel::drawLevelMeter(Graphics& g, int width, int height, float level)
{
    v4.drawLevelMeter(g, width, height, level);
}

//==============================================================================
// Our own drawing.

bool TolvaneLookAndFeel::isProgressBarOpaque(ProgressBar&)
{
    return false;
}

void TolvaneLookAndFeel::drawButtonBackground(Graphics& g, Button& button, const Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds().toFloat().reduced(0.5f, 0.5f);
    constexpr float cornerSize = 4.0f;

    auto baseColour = backgroundColour.withMultipliedSaturation(button.hasKeyboardFocus(true) ? 1.3f : 0.9f)
                          .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f);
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
        g.setColour(button.findColour(ComboBox::outlineColourId));
        g.drawRoundedRectangle(bounds, cornerSize, 1.0f);
        return;
    }

    // A segment of a button group: round only the corners on unconnected sides, no outline.
    Path path;
    path.addRoundedRectangle(bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), cornerSize,
                             cornerSize, !flatOnLeft, !flatOnRight, !flatOnLeft, !flatOnRight);
    g.fillPath(path);
}

void TolvaneLookAndFeel::drawLinearSlider(Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, Slider::SliderStyle style,
                                          Slider& slider)
{
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto fw = static_cast<float>(width), fh = static_cast<float>(height);

    if (slider.isBar())
    {
        g.setColour(slider.findColour(Slider::trackColourId));
        g.fillRect(slider.isHorizontal()
                       ? Rectangle<float>(fx, fy + 0.5f, sliderPos - fx, fh - 1.0f)
                       : Rectangle<float>(fx + 0.5f, sliderPos, fw - 1.0f, fy + fh - sliderPos));
        return;
    }

    const bool horizontal = slider.isHorizontal();
    const bool twoValue =
        style == Slider::SliderStyle::TwoValueVertical || style == Slider::SliderStyle::TwoValueHorizontal;
    const bool threeValue = style == Slider::SliderStyle::ThreeValueVertical ||
                            style == Slider::SliderStyle::ThreeValueHorizontal;

    const auto trackWidth = jmin(6.0f, horizontal ? fh * 0.25f : fw * 0.25f);

    const Point<float> startPoint(horizontal ? fx : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : fy + fh);
    const Point<float> endPoint(horizontal ? fx + fw : startPoint.x, horizontal ? startPoint.y : fy);

    Path backgroundTrack;
    backgroundTrack.startNewSubPath(startPoint);
    backgroundTrack.lineTo(endPoint);
    g.setColour(slider.findColour(Slider::backgroundColourId));
    g.strokePath(backgroundTrack, {trackWidth, PathStrokeType::curved, PathStrokeType::rounded});

    Point<float> minPoint, maxPoint, thumbPoint;
    if (twoValue || threeValue)
    {
        minPoint = {horizontal ? minSliderPos : fw * 0.5f, horizontal ? fh * 0.5f : minSliderPos};
        if (threeValue)
            thumbPoint = {horizontal ? sliderPos : fw * 0.5f, horizontal ? fh * 0.5f : sliderPos};
        maxPoint = {horizontal ? maxSliderPos : fw * 0.5f, horizontal ? fh * 0.5f : maxSliderPos};
    }
    else
    {
        maxPoint = {horizontal ? sliderPos : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : sliderPos};
    }

    const auto thumbWidth = trackWidth * 2.0f;
    if (!twoValue)
    {
        g.setColour(slider.findColour(Slider::thumbColourId));
        g.fillEllipse(
            Rectangle<float>(thumbWidth, thumbWidth).withCentre(threeValue ? thumbPoint : maxPoint));
    }

    if (twoValue || threeValue)
    {
        const auto sr = jmin(trackWidth, (horizontal ? fh : fw) * 0.4f);
        const auto pointerColour = slider.findColour(Slider::thumbColourId);
        if (horizontal)
        {
            drawPointer(g, minSliderPos - sr, jmax(0.0f, fy + fh * 0.5f - trackWidth * 2.0f),
                        trackWidth * 2.0f, pointerColour, 2);
            drawPointer(g, maxSliderPos - trackWidth, jmin(fy + fh - trackWidth * 2.0f, fy + fh * 0.5f),
                        trackWidth * 2.0f, pointerColour, 4);
        }
        else
        {
            drawPointer(g, jmax(0.0f, fx + fw * 0.5f - trackWidth * 2.0f), minSliderPos - trackWidth,
                        trackWidth * 2.0f, pointerColour, 1);
            drawPointer(g, jmin(fx + fw - trackWidth * 2.0f, fx + fw * 0.5f), maxSliderPos - sr,
                        trackWidth * 2.0f, pointerColour, 3);
        }
    }
}

void TolvaneLookAndFeel::drawPointer(Graphics& g, float x, float y, float diameter, const Colour& colour,
                                     int direction) noexcept
{
    Path p;
    p.startNewSubPath(x + diameter * 0.5f, y);
    p.lineTo(x + diameter, y + diameter * 0.6f);
    p.lineTo(x + diameter, y + diameter);
    p.lineTo(x, y + diameter);
    p.lineTo(x, y + diameter * 0.6f);
    p.closeSubPath();
    p.applyTransform(AffineTransform::rotation(static_cast<float>(direction) * MathConstants<float>::halfPi,
                                               x + diameter * 0.5f, y + diameter * 0.5f));
    g.setColour(colour);
    g.fillPath(p);
}

void TolvaneLookAndFeel::drawComboBox(Graphics& g, int width, int height, bool, int, int, int, int,
                                      ComboBox& box)
{
    const auto cornerSize =
        box.findParentComponentOfClass<ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;
    const Rectangle<int> boxBounds(0, 0, width, height);

    g.setColour(box.findColour(ComboBox::backgroundColourId));
    g.fillRoundedRectangle(boxBounds.toFloat(), cornerSize);

    g.setColour(box.findColour(ComboBox::outlineColourId));
    g.drawRoundedRectangle(boxBounds.toFloat().reduced(0.5f, 0.5f), cornerSize, 1.0f);

    const Rectangle<int> arrowZone(width - 16, 0, 16, height);
    const int centreX = arrowZone.getX() + 8;
    const int centreY = height / 2;
    Path path;
    path.startNewSubPath(static_cast<float>(arrowZone.getX() + 3), static_cast<float>(centreY - 2));
    path.lineTo(static_cast<float>(centreX), static_cast<float>(centreY + 3));
    path.lineTo(static_cast<float>(arrowZone.getX() + 13), static_cast<float>(centreY - 2));

    g.setColour(
        box.findColour(ComboBox::arrowColourId).withAlpha(static_cast<uint8>(box.isEnabled() ? 0xe6 : 0x33)));
    g.strokePath(path, PathStrokeType(2.0f));
}

Font TolvaneLookAndFeel::getComboBoxFont(ComboBox& box)
{
    return Font(jmin(12.0f, static_cast<float>(box.getHeight()) * 0.85f));
}

void TolvaneLookAndFeel::positionComboBoxText(ComboBox& box, Label& label)
{
    label.setBounds(1, 1, box.getWidth() - 16, box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

void TolvaneLookAndFeel::drawPopupMenuItem(Graphics& g, const Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const String& text, const String& shortcutKeyText,
                                           const Drawable* icon, const Colour* textColourToUse)
{
    if (isSeparator)
    {
        auto r = area.reduced(5, 0);
        r.removeFromTop(roundToInt(static_cast<float>(r.getHeight()) * 0.5f - 0.5f));
        g.setColour(findColour(PopupMenu::textColourId).withAlpha(static_cast<uint8>(0x4c)));
        g.fillRect(r.removeFromTop(1));
        return;
    }

    const auto textColour =
        textColourToUse == nullptr ? findColour(PopupMenu::textColourId) : *textColourToUse;
    auto r = area.reduced(1);

    if (isHighlighted && isActive)
    {
        g.setColour(findColour(PopupMenu::highlightedBackgroundColourId));
        g.fillRect(r);
        g.setColour(findColour(PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour(textColour.withMultipliedAlpha(isActive ? 1.0f : 0.5f));
    }

    r.reduce(jmin(5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    const auto maxFontHeight = static_cast<float>(r.getHeight()) / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight(maxFontHeight);
    g.setFont(font);

    const auto iconArea = r.removeFromLeft(roundToInt(maxFontHeight)).toFloat();
    if (icon != nullptr)
    {
        icon->drawWithin(g, iconArea, RectanglePlacement::centred | RectanglePlacement::onlyReduceInSize,
                         1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape(1.0f);
        g.fillPath(tick, tick.getTransformToScaleToFit(iconArea.reduced(iconArea.getWidth() / 5, 0), true));
    }

    if (hasSubMenu)
    {
        const auto arrowHeight = 0.6f * getPopupMenuFont().getAscent();
        const auto arrowX = static_cast<float>(r.removeFromRight(static_cast<int>(arrowHeight)).getX());
        const auto halfHeight = static_cast<float>(r.getCentreY());

        Path path;
        path.startNewSubPath(arrowX, halfHeight - arrowHeight * 0.5f);
        path.lineTo(arrowX + arrowHeight * 0.6f, halfHeight);
        path.lineTo(arrowX, halfHeight + arrowHeight * 0.5f);
        g.strokePath(path, PathStrokeType(2.0f));
    }

    r.removeFromRight(3);
    g.drawFittedText(text, r, Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight(shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale(0.95f);
        g.setFont(shortcutFont);
        g.drawText(shortcutKeyText, r, Justification::centredRight, true);
    }
}

void TolvaneLookAndFeel::drawTooltip(Graphics& g, const String& text, int width, int height)
{
    const Rectangle<float> bounds(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    constexpr float cornerSize = 5.0f;

    g.setColour(findColour(TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle(bounds, cornerSize);

    g.setColour(findColour(TooltipWindow::outlineColourId));
    g.drawRoundedRectangle(bounds.reduced(0.5f, 0.5f), cornerSize, 1.0f);

    g.setColour(findColour(TooltipWindow::textColourId));
    g.setFont(13.0f);
    g.drawFittedText(text, Rectangle<int>(width, height).reduced(4, 2), Justification::centred, 2);
}

void TolvaneLookAndFeel::drawFileBrowserRow(Graphics& g, int width, int height, const File& file,
                                            const String& filename, Image* icon,
                                            const String& fileSizeDescription,
                                            const String& fileTimeDescription, bool isDirectory,
                                            bool isItemSelected, int itemIndex,
                                            DirectoryContentsDisplayComponent& display)
{
    if (auto* component = dynamic_cast<Component*>(&display))
        component->setColour(DirectoryContentsDisplayComponent::textColourId,
                             currentColourScheme.getUIColour(isItemSelected ? ColourScheme::highlightedText
                                                                            : ColourScheme::menuText));

    LookAndFeel_V2::drawFileBrowserRow(g, width, height, file, filename, icon, fileSizeDescription,
                                       fileTimeDescription, isDirectory, isItemSelected, itemIndex, display);
}

void TolvaneLookAndFeel::layoutFileBrowserComponent(FileBrowserComponent& browser,
                                                    DirectoryContentsDisplayComponent* fileList,
                                                    FilePreviewComponent* preview, ComboBox* currentPathBox,
                                                    TextEditor* filenameBox, Button* goUpButton)
{
    v4.layoutFileBrowserComponent(browser, fileList, preview, currentPathBox, filenameBox, goUpButton);

    const auto menuBackground = currentColourScheme.getUIColour(ColourScheme::menuBackground);
    const auto menuText = currentColourScheme.getUIColour(ColourScheme::menuText);
    if (currentPathBox != nullptr)
    {
        currentPathBox->setColour(ComboBox::backgroundColourId, menuBackground);
        currentPathBox->setColour(ComboBox::textColourId, menuText);
        currentPathBox->setColour(ComboBox::arrowColourId, menuText);
    }
    if (filenameBox != nullptr)
    {
        filenameBox->setColour(TextEditor::backgroundColourId, menuBackground);
        filenameBox->setColour(TextEditor::textColourId, menuText);
    }
}

Button* TolvaneLookAndFeel::createDocumentWindowButton(int buttonType)
{
    constexpr float thickness = 0.15f;
    Path shape;

    if (buttonType == DocumentWindow::closeButton)
    {
        shape.addLineSegment({0.0f, 0.0f, 1.0f, 1.0f}, thickness);
        shape.addLineSegment({1.0f, 0.0f, 0.0f, 1.0f}, thickness);
        return new TolvaneLookAndFeel_DocumentWindowButton("close", Colour(0xff9a131d), shape, shape);
    }

    if (buttonType == DocumentWindow::minimiseButton)
    {
        shape.addLineSegment({0.0f, 0.5f, 1.0f, 0.5f}, thickness);
        return new TolvaneLookAndFeel_DocumentWindowButton("minimise", Colour(0xffaa8811), shape, shape);
    }

    if (buttonType == DocumentWindow::maximiseButton)
    {
        shape.addLineSegment({0.5f, 0.0f, 0.5f, 1.0f}, thickness);
        shape.addLineSegment({0.0f, 0.5f, 1.0f, 0.5f}, thickness);

        Path fullscreenShape;
        fullscreenShape.startNewSubPath(45.0f, 100.0f);
        fullscreenShape.lineTo(0.0f, 100.0f);
        fullscreenShape.lineTo(0.0f, 0.0f);
        fullscreenShape.lineTo(100.0f, 0.0f);
        fullscreenShape.lineTo(100.0f, 45.0f);
        fullscreenShape.addRectangle(45.0f, 45.0f, 100.0f, 100.0f);
        PathStrokeType(30.0f).createStrokedPath(fullscreenShape, fullscreenShape);

        return new TolvaneLookAndFeel_DocumentWindowButton("maximise", Colour(0xff0a830a), shape,
                                                           fullscreenShape);
    }

    return nullptr;
}

void TolvaneLookAndFeel::positionDocumentWindowButtons(DocumentWindow&, int titleBarX, int titleBarY,
                                                       int titleBarW, int titleBarH, Button* minimiseButton,
                                                       Button* maximiseButton, Button* closeButton,
                                                       bool positionTitleBarButtonsOnLeft)
{
    const int buttonWidth = static_cast<int>(static_cast<float>(titleBarH) * 1.2f);
    int x = positionTitleBarButtonsOnLeft ? titleBarX : titleBarX + titleBarW - buttonWidth;
    const int step = positionTitleBarButtonsOnLeft ? buttonWidth : -buttonWidth;

    const auto place = [&](Button* button)
    {
        if (button == nullptr)
            return;
        button->setBounds(x, titleBarY, buttonWidth, titleBarH);
        x += step;
    };

    place(closeButton);
    if (positionTitleBarButtonsOnLeft)
    {
        place(minimiseButton);
        place(maximiseButton);
    }
    else
    {
        place(maximiseButton);
        place(minimiseButton);
    }
}

} // namespace juce
