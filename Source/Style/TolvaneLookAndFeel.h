#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look and feel: the framework's current look with a dark, nearly monochrome scheme,
    a few colours of its own and its own drawing of buttons, bar sliders, combo boxes, tooltips and
    window buttons. Everything not declared here draws as LookAndFeel_V4 draws it. */
class TolvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    using ColourScheme = juce::LookAndFeel_V4::ColourScheme;

    TolvaneLookAndFeel();

    /** The editor's scheme: near-black window, transparent widgets, white text and highlight. */
    static ColourScheme getEditorColourScheme();

    /** Takes the scheme, rewrites the framework's colour table from it and then the colours this
        look and feel derives differently. */
    void setColourScheme(ColourScheme newScheme);

    //==============================================================================
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;

    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;

    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
    bool isProgressBarOpaque(juce::ProgressBar&) override;

    juce::Button* createDocumentWindowButton(int buttonType) override;

    /** These four keep the earlier look and feel's sizes: text-button font, slider thumb radius,
        slider text box and toggle-button width. */
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    int getSliderThumbRadius(juce::Slider&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;
    void changeToggleButtonWidthToFitText(juce::ToggleButton&) override;

private:
    /** Writes the colours that differ from the framework's table under the current scheme. */
    void applyOwnColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TolvaneLookAndFeel)
};
