/*
 * Calls the look and feel's drawing and layout methods directly and checks single pixels or bounds
 * against worked-out values. Drawing goes to a cleared software image, so a pixel value of zero
 * means that nothing was painted there. Hover, press and highlight are passed as arguments, which
 * spares the tests real mouse events. Components that are given the shared look and feel are
 * detached from it before their test ends.
 */
#include "Style/TolvaneLookAndFeel.h"
#include "Style/WindowTitleButton.h"

#include <gtest/gtest.h>

namespace
{
using LookAndFeel = TolvaneLookAndFeel;

/** A transparent image drawn into by the software renderer. */
struct Canvas
{
    // Must stay declared before the graphics context, which is constructed from it: members are
    // initialised in order of declaration.
    juce::Image image;
    juce::Graphics graphics;

    Canvas(int width, int height)
        : image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType()), graphics(image)
    {
    }

    juce::uint32 at(int x, int y) const { return image.getPixelAt(x, y).getARGB(); }
    juce::uint8 alphaAt(int x, int y) const { return image.getPixelAt(x, y).getAlpha(); }
};

class LookAndFeelDrawing : public ::testing::Test
{
protected:
    // Built anew for each test and destroyed after the test body's local components, which refer
    // to it without owning it.
    LookAndFeel lookAndFeel;
};
} // namespace

TEST_F(LookAndFeelDrawing, BarSliderFillsFromXToThePositionOnly)
{
    juce::Slider slider(juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setLookAndFeel(&lookAndFeel);
    slider.setBounds(0, 0, 100, 20);

    Canvas canvas(100, 20);
    // The position of 40 is in pixels: columns 0 to 39 are filled and column 40 is the first clear
    // one.
    lookAndFeel.drawLinearSlider(canvas.graphics, 0, 0, 100, 20, 40.0f, 0.0f, 100.0f, juce::Slider::LinearBar,
                                 slider);
    // Rows 0 and 19 are left out because the bar covers just half of them; their alpha of about
    // 0x80 is checked below.
    for (int y = 1; y < 19; ++y)
    {
        EXPECT_EQ(canvas.at(0, y), 0xffffffffu) << y;
        EXPECT_EQ(canvas.at(39, y), 0xffffffffu) << y;
        EXPECT_EQ(canvas.at(40, y), 0u) << y;
        EXPECT_EQ(canvas.at(99, y), 0u) << y;
    }
    // Inset by half a pixel at top and bottom.
    EXPECT_NEAR(canvas.alphaAt(10, 0), 0x80, 2);
    EXPECT_NEAR(canvas.alphaAt(10, 19), 0x80, 2);

    // At the minimum the fill has no width, and not even a sliver may remain at the left edge.
    Canvas empty(100, 20);
    lookAndFeel.drawLinearSlider(empty.graphics, 0, 0, 100, 20, 0.0f, 0.0f, 100.0f, juce::Slider::LinearBar,
                                 slider);
    for (int x = 0; x < 100; x += 7)
        EXPECT_EQ(empty.at(x, 10), 0u);
    slider.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelDrawing, LinearSliderThumbIsTwiceTheTrackWidth)
{
    // Doubling the height from 20 to 40 adds just two pixels to the thumb, so a size in plain
    // proportion to the height, 20 at the second step, would fail.
    for (const auto& [height, thumb] : {std::pair{20, 10}, std::pair{40, 12}})
    {
        juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setLookAndFeel(&lookAndFeel);
        // Red and blue share no channel, so the red value alone tells the thumb from the track.
        slider.setColour(juce::Slider::thumbColourId, juce::Colours::red);
        slider.setColour(juce::Slider::backgroundColourId, juce::Colours::blue);

        Canvas canvas(200, height);
        lookAndFeel.drawLinearSlider(canvas.graphics, 0, 0, 200, height, 100.0f, 0.0f, 200.0f,
                                     juce::Slider::LinearHorizontal, slider);
        const int centre = height / 2;
        int redColumns = 0;
        // The centre row crosses the round thumb at its widest, so the number of red columns is
        // its diameter. The tolerance of one below allows for smoothed edges.
        for (int x = 0; x < 200; ++x)
            redColumns += canvas.image.getPixelAt(x, centre).getRed() > 128 ? 1 : 0;
        EXPECT_NEAR(redColumns, thumb, 1) << height;
        // The track is the background colour on both sides of the thumb: no value track.
        EXPECT_EQ(canvas.at(20, centre), 0xff0000ffu);
        EXPECT_EQ(canvas.at(180, centre), 0xff0000ffu);
        slider.setLookAndFeel(nullptr);
    }
}

TEST_F(LookAndFeelDrawing, ComboBoxArrowLabelAndFont)
{
    juce::ComboBox box;
    box.setLookAndFeel(&lookAndFeel);
    box.setBounds(0, 0, 100, 24);

    Canvas canvas(100, 24);
    // The button rectangle is passed as zeros, yet the arrow is expected near the right edge, so
    // its place cannot come from those four arguments.
    lookAndFeel.drawComboBox(canvas.graphics, 100, 24, false, 0, 0, 0, 0, box);
    // The arrow passes through (87, 10), (92, 15) and (97, 10), in white at alpha 0.9.
    for (const auto& [x, y] : {std::pair{88, 11}, std::pair{92, 14}, std::pair{96, 11}})
        EXPECT_GT(canvas.alphaAt(x, y), 0x80) << x << "," << y;
    EXPECT_GT(canvas.image.getPixelAt(92, 14).getRed(), 0xf0);
    // Points just above the arrow, left of it and in the middle of the box must stay clear.
    EXPECT_EQ(canvas.alphaAt(92, 6), 0);
    EXPECT_EQ(canvas.alphaAt(80, 12), 0);
    EXPECT_EQ(canvas.alphaAt(50, 12), 0) << "transparent background and outline";

    juce::Label label;
    lookAndFeel.positionComboBoxText(box, label);
    // The label is inset by one pixel and ends at x = 85, two pixels short of the arrow's left end
    // at 87.
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(1, 1, 84, 22));
    EXPECT_FLOAT_EQ(label.getFont().getHeight(), 12.0f);

    box.setSize(100, 10);
    // A height of 10 gives 0.85 * 10 = 8.5. The same share of 24 would be 20.4, but 12 is expected
    // above, so the size has an upper limit.
    EXPECT_FLOAT_EQ(lookAndFeel.getComboBoxFont(box).getHeight(), 8.5f);

    box.setEnabled(false);
    Canvas disabled(100, 24);
    // Brings the box back from the height of 10 used for the font, so that it agrees with the size
    // passed to the drawing call.
    box.setSize(100, 24);
    lookAndFeel.drawComboBox(disabled.graphics, 100, 24, false, 0, 0, 0, 0, box);
    // 0x33 is a fifth of full opacity: the disabled arrow must be faint, and the next check makes
    // sure that it has not vanished.
    EXPECT_LE(disabled.alphaAt(92, 14), 0x33);
    EXPECT_GT(disabled.alphaAt(92, 14), 0);
    box.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelDrawing, SegmentButtonStates)
{
    struct Case
    {
        bool on, highlighted, down;
        juce::uint32 centre;
    };
    // Off is clear, hover adds white at 0x0c (about 5 percent), press at 0x33 (20 percent), and on
    // is solid white.
    const Case cases[] = {
        {false, false, false, 0x00000000},
        {false, true, false, 0x0cffffff},
        {false, false, true, 0x33ffffff},
        {true, false, false, 0xffffffff},
    };
    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setLookAndFeel(&lookAndFeel);
        button.setBounds(0, 0, 40, 20);
        button.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        button.setToggleState(c.on, juce::dontSendNotification);
        // The background colour is an argument, so the test picks it by toggle state, as
        // TextButton does when it paints itself.
        const auto colour =
            button.findColour(c.on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);

        Canvas canvas(40, 20);
        lookAndFeel.drawButtonBackground(canvas.graphics, button, colour, c.highlighted, c.down);
        EXPECT_EQ(canvas.at(20, 10), c.centre) << c.on << c.highlighted << c.down;
        // Connected on both sides: square corners, so the corner pixel is covered like the centre.
        EXPECT_EQ(canvas.at(1, 1), c.centre);
        button.setLookAndFeel(nullptr);
    }
}

TEST_F(LookAndFeelDrawing, FreeStandingButtonHasRoundedCornersAndAnOutline)
{
    juce::TextButton button;
    button.setLookAndFeel(&lookAndFeel);
    button.setBounds(0, 0, 40, 20);
    // The outline colour is looked up under the combo box's id, even for a button. Red makes it
    // distinct from the white fill.
    button.setColour(juce::ComboBox::outlineColourId, juce::Colours::red);

    Canvas canvas(40, 20);
    lookAndFeel.drawButtonBackground(canvas.graphics, button, juce::Colours::white, false, false);
    EXPECT_EQ(canvas.at(20, 10), 0xffffffffu);
    EXPECT_EQ(canvas.alphaAt(0, 0), 0) << "radius 4 leaves the corner empty";
    // White also has a high red value, so this check needs the one on green to prove that the
    // outline is there.
    EXPECT_GT(canvas.image.getPixelAt(20, 0).getRed(), 0x80);
    EXPECT_LT(canvas.image.getPixelAt(20, 0).getGreen(), 0x80) << "red outline on the top edge";
    button.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelDrawing, PopupMenuSeparatorIsOneFaintLine)
{
    // 11 pixels high: the line sits round(5.5 - 0.5) = 5 pixels down.
    Canvas canvas(100, 11);
    // The first flag marks the item as a separator.
    lookAndFeel.drawPopupMenuItem(canvas.graphics, {0, 0, 100, 11}, true, true, false, false, false, "", "",
                                  nullptr, nullptr);
    // The line is inset by 5 at both ends, so it covers x = 5 to 94. Its alpha of 0x4c is 76 of
    // 255, about 0.3.
    for (int x = 5; x < 95; ++x)
        EXPECT_EQ(canvas.at(x, 5), 0x4cffffffu) << x;
    for (int y : {0, 4, 6, 10})
        for (int x = 0; x < 100; x += 9)
            EXPECT_EQ(canvas.at(x, y), 0u) << x << "," << y;
    EXPECT_EQ(canvas.at(4, 5), 0u);
    EXPECT_EQ(canvas.at(95, 5), 0u);
}

TEST_F(LookAndFeelDrawing, HighlightedMenuItemIsWhiteWithBlackText)
{
    Canvas canvas(120, 24);
    lookAndFeel.drawPopupMenuItem(canvas.graphics, {0, 0, 120, 24}, false, true, true, false, false,
                                  "1/3 octave", "", nullptr, nullptr);
    // An inset of one pixel in 120 x 24 leaves x from 1 to 118 and y from 1 to 22; these two
    // points are its opposite corners.
    EXPECT_EQ(canvas.at(1, 1), 0xffffffffu);
    EXPECT_EQ(canvas.at(118, 22), 0xffffffffu);
    EXPECT_EQ(canvas.at(0, 0), 0u) << "the highlight is inset by one pixel";
    bool sawDarkText = false;
    // Looks for a single dark pixel and not for an exact glyph, so the test does not depend on the
    // font. A clear pixel also has brightness zero, so the scan has to stay within the white
    // highlight.
    for (int x = 20; x < 100; ++x)
        sawDarkText = sawDarkText || canvas.image.getPixelAt(x, 12).getBrightness() < 0.5f;
    EXPECT_TRUE(sawDarkText);
}

TEST_F(LookAndFeelDrawing, TooltipIsABoxWithItsText)
{
    // A white rounded box with the text in dark letters across its middle; no text, no letters.
    const auto darkPixels = [this](const juce::String& text)
    {
        Canvas canvas(120, 24);
        lookAndFeel.drawTooltip(canvas.graphics, text, 120, 24);
        int dark = 0;
        // Keeps three pixels away from the edges, since clear pixels at the rounded corners would
        // count as dark.
        for (int y = 3; y < 21; ++y)
            for (int x = 3; x < 117; ++x)
                dark += canvas.image.getPixelAt(x, y).getBrightness() < 0.5f ? 1 : 0;
        EXPECT_EQ(canvas.at(3, 3), 0xffffffffu);
        EXPECT_LT(canvas.alphaAt(0, 0), 0x40) << "rounded corner";
        return dark;
    };
    // The box by itself must add no dark pixels; otherwise the count for the real text would not
    // prove that letters were drawn.
    EXPECT_EQ(darkPixels(""), 0);
    EXPECT_GT(darkPixels("Band resolution"), 40);
}

TEST_F(LookAndFeelDrawing, ProgressBarsAreNotOpaque)
{
    // The bar keeps a reference to this variable, so it must be declared first and outlive the
    // bar.
    double progress = 0.5;
    juce::ProgressBar bar(progress);
    // An opaque component tells JUCE that nothing behind it needs painting, which would leave
    // stale pixels around a bar that does not fill its bounds.
    EXPECT_FALSE(lookAndFeel.isProgressBarOpaque(bar));
}

TEST_F(LookAndFeelDrawing, WindowButtons)
{
    struct Case
    {
        int type;
        const char* name;
        juce::uint32 colour;
    };
    for (const auto& c : {Case{juce::DocumentWindow::closeButton, "close", 0xff9a131d},
                          Case{juce::DocumentWindow::minimiseButton, "minimise", 0xffaa8811},
                          Case{juce::DocumentWindow::maximiseButton, "maximise", 0xff0a830a}})
    {
        // The factory returns a raw pointer that the caller owns.
        std::unique_ptr<juce::Button> button(lookAndFeel.createDocumentWindowButton(c.type));
        auto* windowButton = dynamic_cast<WindowTitleButton*>(button.get());
        ASSERT_NE(windowButton, nullptr) << c.name;
        EXPECT_EQ(windowButton->getName(), c.name);
        EXPECT_EQ(windowButton->getColour().getARGB(), c.colour);
        EXPECT_FALSE(windowButton->getNormalShape().isEmpty());
    }
    // The button types are single bits (1, 2 and 4), so 3 combines two of them and 0 names none.
    // Both must give null.
    EXPECT_EQ(std::unique_ptr<juce::Button>(lookAndFeel.createDocumentWindowButton(3)), nullptr);
    EXPECT_EQ(std::unique_ptr<juce::Button>(lookAndFeel.createDocumentWindowButton(0)), nullptr);

    juce::DocumentWindow window("w", juce::Colours::black, 0, false);
    juce::TextButton minimise, maximise, close;
    // The title bar spans x = 10 to 310. A button is 1.2 times as wide as the bar is high, here
    // 24, and they are placed from the right: close at 286, maximise at 262, minimise at 238.
    lookAndFeel.positionDocumentWindowButtons(window, 10, 2, 300, 20, &minimise, &maximise, &close, false);
    EXPECT_EQ(close.getBounds(), juce::Rectangle<int>(286, 2, 24, 20));
    EXPECT_EQ(maximise.getBounds(), juce::Rectangle<int>(262, 2, 24, 20));
    EXPECT_EQ(minimise.getBounds(), juce::Rectangle<int>(238, 2, 24, 20));

    // On the left the order is close, minimise, maximise, which is not the mirror image of the
    // order on the right.
    lookAndFeel.positionDocumentWindowButtons(window, 10, 2, 300, 20, &minimise, &maximise, &close, true);
    EXPECT_EQ(close.getBounds(), juce::Rectangle<int>(10, 2, 24, 20));
    EXPECT_EQ(minimise.getBounds(), juce::Rectangle<int>(34, 2, 24, 20));
    EXPECT_EQ(maximise.getBounds(), juce::Rectangle<int>(58, 2, 24, 20));

    // An absent button takes no place.
    lookAndFeel.positionDocumentWindowButtons(window, 0, 0, 300, 25, &minimise, nullptr, &close, false);
    EXPECT_EQ(close.getBounds(), juce::Rectangle<int>(270, 0, 30, 25));
    EXPECT_EQ(minimise.getBounds(), juce::Rectangle<int>(240, 0, 30, 25));
}

TEST_F(LookAndFeelDrawing, WindowButtonPaintsItsShapeOnGrey)
{
    std::unique_ptr<juce::Button> button(
        lookAndFeel.createDocumentWindowButton(juce::DocumentWindow::closeButton));
    button->setBounds(0, 0, 30, 20);
    Canvas canvas(30, 20);
    button->paintEntireComponent(canvas.graphics, false);
    EXPECT_EQ(canvas.at(1, 1), 0xff808080u) << "outside a window of ours the background is grey";
    EXPECT_EQ(canvas.at(15, 10), 0xff9a131du) << "the cross passes through the centre";
}

TEST_F(LookAndFeelDrawing, HoveredWindowButtonShowsItsShape)
{
    // In a window of ours the widget background is transparent: hovered, the button fills with its
    // colour and the shape must still stand out of it.
    juce::DocumentWindow window("w", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    // Set on the window because a component without a look and feel of its own uses its parent's;
    // the button gets its colours this way once it is a child.
    window.setLookAndFeel(&lookAndFeel);
    std::unique_ptr<juce::Button> button(
        lookAndFeel.createDocumentWindowButton(juce::DocumentWindow::closeButton));
    // ResizableWindow overrides this method in debug builds to warn against adding children
    // directly; naming the base class avoids that.
    window.Component::addChildComponent(*button);
    button->setBounds(0, 0, 30, 20);
    auto& windowButton = dynamic_cast<WindowTitleButton&>(*button);
    Canvas canvas(30, 20);
    // Called directly so that the hover flag can be set by hand; painting the whole component
    // would take it from the mouse state.
    windowButton.paintButton(canvas.graphics, true, false);
    EXPECT_EQ(canvas.at(1, 1), 0xff9a131du) << "the colour fills the hovered button";
    const auto centre = canvas.image.getPixelAt(15, 10);
    // Full alpha rules out a hole in the fill, so the different colour checked next has to be the
    // shape itself.
    EXPECT_EQ(centre.getAlpha(), 0xff);
    EXPECT_NE(centre.getARGB(), 0xff9a131du) << "the shape shows through the fill";
    // The window does not own the button, so it is taken out while both still exist.
    window.Component::removeChildComponent(button.get());
    window.setLookAndFeel(nullptr);
}
