#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace juce
{

/** The editor's look and feel: a dark, nearly monochrome palette derived from a nine-colour scheme,
    with its own drawing of buttons, bar sliders, combo boxes, pop-up menu items, tooltips,
    file-browser rows and window buttons. Everything else draws as LookAndFeel_V4 does, with the
    same colours. */
class TolvaneLookAndFeel : public LookAndFeel_V3
{
public:
    /** Nine colours in role order. */
    class ColourScheme
    {
    public:
        enum UIColour
        {
            windowBackground = 0,
            widgetBackground,
            menuBackground,
            outline,
            defaultText,
            defaultFill,
            highlightedText,
            highlightedFill,
            menuText,

            numColours
        };

        ColourScheme(Colour windowBackgroundColour, Colour widgetBackgroundColour,
                     Colour menuBackgroundColour, Colour outlineColour, Colour defaultTextColour,
                     Colour defaultFillColour, Colour highlightedTextColour, Colour highlightedFillColour,
                     Colour menuTextColour);

        /** The colour of a role; transparent black for an index outside 0 to 8. */
        Colour getUIColour(int index) const noexcept;

        bool operator==(const ColourScheme& other) const noexcept { return palette == other.palette; }

    private:
        std::array<Colour, numColours> palette;
    };

    TolvaneLookAndFeel();

    /** The editor's scheme: near-black window, transparent widgets, white text and highlight. */
    static ColourScheme getEditorColourScheme();

    /** Takes the scheme and rewrites the colour table from it. */
    void setColourScheme(ColourScheme newScheme);
    const ColourScheme& getCurrentColourScheme() const noexcept { return currentColourScheme; }

    /** Writes the colour table for the current scheme. */
    void initialiseColours();

    //==============================================================================
    void drawScrollbar(Graphics&, ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                       int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;
    Path getTickShape(float height) override;
    Path getCrossShape(float height) override;

    void drawButtonBackground(Graphics&, Button&, const Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton(Graphics&, ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    void drawTickBox(Graphics&, Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground(Graphics&, int width, int height, TextEditor&) override;
    void drawTextEditorOutline(Graphics&, int width, int height, TextEditor&) override;

    void drawFileBrowserRow(Graphics&, int width, int height, const File& file, const String& filename,
                            Image* icon, const String& fileSizeDescription, const String& fileTimeDescription,
                            bool isDirectory, bool isItemSelected, int itemIndex,
                            DirectoryContentsDisplayComponent&) override;
    Button* createFileBrowserGoUpButton() override;
    void layoutFileBrowserComponent(FileBrowserComponent&, DirectoryContentsDisplayComponent*,
                                    FilePreviewComponent*, ComboBox* currentPathBox, TextEditor* filenameBox,
                                    Button* goUpButton) override;

    AlertWindow* createAlertWindow(const String& title, const String& message, const String& button1,
                                   const String& button2, const String& button3, MessageBoxIconType iconType,
                                   int numButtons, Component* associatedComponent) override;
    void drawAlertBox(Graphics&, AlertWindow&, const Rectangle<int>& textArea, TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    Font getAlertWindowTitleFont() override;
    Font getAlertWindowMessageFont() override;
    Font getAlertWindowFont() override;

    void drawPopupMenuItem(Graphics&, const Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text,
                           const String& shortcutKeyText, const Drawable* icon,
                           const Colour* textColour) override;
    void getIdealPopupMenuItemSize(const String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawMenuBarBackground(Graphics&, int width, int height, bool isMouseOverBar,
                               MenuBarComponent&) override;
    void drawMenuBarItem(Graphics&, int width, int height, int itemIndex, const String& itemText,
                         bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                         MenuBarComponent&) override;

    void drawComboBox(Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, ComboBox&) override;
    Font getComboBoxFont(ComboBox&) override;
    void positionComboBoxText(ComboBox&, Label&) override;

    void drawLinearSlider(Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, Slider::SliderStyle, Slider&) override;
    void drawRotarySlider(Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, Slider&) override;
    /** A filled arrow head of size d pointing up, rotated by direction quarter turns. */
    void drawPointer(Graphics&, float x, float y, float diameter, const Colour&, int direction) noexcept;

    void drawDocumentWindowTitleBar(DocumentWindow&, Graphics&, int w, int h, int titleSpaceX,
                                    int titleSpaceW, const Image* icon, bool drawTitleTextOnLeft) override;
    Button* createDocumentWindowButton(int buttonType) override;
    void positionDocumentWindowButtons(DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                       int titleBarH, Button* minimiseButton, Button* maximiseButton,
                                       Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    void drawTooltip(Graphics&, const String& text, int width, int height) override;

    void drawPropertyPanelSectionHeader(Graphics&, const String& name, bool isOpen, int width,
                                        int height) override;
    void drawPropertyComponentBackground(Graphics&, int width, int height, PropertyComponent&) override;
    void drawPropertyComponentLabel(Graphics&, int width, int height, PropertyComponent&) override;
    Rectangle<int> getPropertyComponentContentPosition(PropertyComponent&) override;

    void drawCallOutBoxBackground(CallOutBox&, Graphics&, const Path&, Image&) override;
    void paintToolbarBackground(Graphics&, int width, int height, Toolbar&) override;
    void paintToolbarButtonLabel(Graphics&, int x, int y, int width, int height, const String& text,
                                 ToolbarItemComponent&) override;
    void drawConcertinaPanelHeader(Graphics&, const Rectangle<int>& area, bool isMouseOver, bool isMouseDown,
                                   ConcertinaPanel&, Component& panel) override;
    void drawProgressBar(Graphics&, ProgressBar&, int width, int height, double progress,
                         const String& textToShow) override;
    bool isProgressBarOpaque(ProgressBar&) override;
    void drawStretchableLayoutResizerBar(Graphics&, int w, int h, bool isVerticalBar, bool isMouseOver,
                                         bool isMouseDragging) override;
    void drawLevelMeter(Graphics&, int width, int height, float level) override;

private:
    ColourScheme currentColourScheme;
    /** Draws the operations that look exactly as LookAndFeel_V4's, configured with our scheme and
        carrying our colour table. */
    LookAndFeel_V4 v4;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TolvaneLookAndFeel)
};

} // namespace juce
