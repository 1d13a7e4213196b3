/*
 * Checks the editor's controls against a real processor: a value set on either the control or the
 * parameter is read back from the analysis object behind it. The octave box and the RMS slider are
 * built on the processor's parameters, so a pick or a drag travels from control to parameter to
 * analysis, and a host change to "res" also travels back to the box. Notifications are sent
 * synchronously, which lets the next line check the result. The slider's text colours are judged
 * by counting pixels in a rendered image, and the button row is tested without a processor.
 */
#include "Editor/ModeSelect.h"
#include "Editor/OctaveSelect.h"
#include "Editor/RmsSlider.h"
#include "Plugin/TolvaneAudioProcessor.h"
#include "Style/TolvaneLookAndFeel.h"

#include "GraphFixture.h"
#include "ParameterHelpers.h"

#include <gtest/gtest.h>

TEST(OctaveSelect, ShowsResAndOpeningChangesNothingInTheAnalysis)
{
    TolvaneAudioProcessor processor;
    processor.prepareToPlay(44100, 512);
    testparameters::set(processor, "res", 3.0f);
    // Taken after "res" is set, so the rebuild for that change is not counted and only building
    // the control lies between the two readings.
    const auto before = processor.eqProcessor->getLayoutGeneration();

    OctaveSelect select(processor.parameters);
    auto& box = select.getComboBox();
    ASSERT_EQ(box.getNumItems(), 8);
    const char* names[] = {"1/1 octave",  "1/3 octave",  "1/6 octave",  "1/12 octave",
                           "1/24 octave", "1/48 octave", "1/96 octave", "1/192 octave"};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(box.getItemText(i), names[i]);
        // Ids are the index plus one because a JUCE combo box reserves id 0 for no selection. A
        // "res" of 3 therefore shows as id 4, "1/12 octave".
        EXPECT_EQ(box.getItemId(i), i + 1);
    }
    EXPECT_EQ(box.getText(), "1/12 octave");
    EXPECT_EQ(processor.eqProcessor->getResolution(), 3) << "the processor applied the host's change";
    EXPECT_EQ(processor.eqProcessor->getLayoutGeneration(), before) << "opening rebuilt the analysis";
}

TEST(OctaveSelect, PickingAnItemWritesResAndRebuilds)
{
    TolvaneAudioProcessor processor;
    processor.prepareToPlay(48000, 256);
    OctaveSelect select(processor.parameters);
    const auto before = processor.eqProcessor->getLayoutGeneration();

    // Id 8 is the last item, index 7, hence the "res" of 7 expected below.
    select.getComboBox().setSelectedId(8, juce::sendNotificationSync);
    EXPECT_EQ(testparameters::get(processor, "res"), 7.0f);
    EXPECT_EQ(processor.eqProcessor->getResolution(), 7);
    EXPECT_EQ(processor.eqProcessor->getNumBands(), 2169u);
    // Exactly one step: a pick that reached the analysis twice would rebuild twice and fail here.
    EXPECT_EQ(processor.eqProcessor->getLayoutGeneration(), before + 1);

    // A host change of "res" while the editor is open reaches the analysis too.
    testparameters::set(processor, "res", 2.0f);
    EXPECT_EQ(select.getComboBox().getSelectedId(), 3);
    EXPECT_EQ(processor.eqProcessor->getResolution(), 2);

    select.setSize(108, 28);
    // A margin of 4 on every side: 108 - 8 = 100 wide and 28 - 8 = 20 high.
    EXPECT_EQ(select.getComboBox().getBounds(), juce::Rectangle<int>(4, 4, 100, 20));
}

TEST(RmsSlider, SettingsAndValuesReachTheAnalysis)
{
    TolvaneAudioProcessor processor;
    processor.prepareToPlay(44100, 512);
    // Set before the slider exists, so the slider has to take its first value from the parameter.
    testparameters::set(processor, "time", 80.0f);

    RmsSlider rms(processor.parameters);
    auto& slider = rms.getSlider();
    EXPECT_EQ(slider.getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_EQ(slider.getMinimum(), 10.0);
    EXPECT_EQ(slider.getMaximum(), 500.0);
    EXPECT_FLOAT_EQ(static_cast<float>(slider.getValue()), 80.0f);
    EXPECT_EQ(processor.eqProcessor->getRmsTime(), 80.0f) << "the analysis runs the parameter's time";

    // A drag: every value goes to the analysis, through the parameter.
    for (double value = 50.0; value <= 120.0; value += 10.0)
    {
        slider.setValue(value, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(processor.eqProcessor->getRmsTime(), static_cast<float>(value));
    }
    EXPECT_FLOAT_EQ(processor.eqProcessor->getRmsTime(), 120.0f);
    EXPECT_FLOAT_EQ(testparameters::get(processor, "time"), 120.0f);
    EXPECT_EQ(slider.getTextFromValue(slider.getValue()), "120 ms");

    rms.setSize(108, 28);
    EXPECT_EQ(slider.getBounds(), juce::Rectangle<int>(3, 3, 102, 22));
    EXPECT_EQ(rms.getSliderLabel().getBounds(), slider.getBounds());
    // Both start as true, so the checks pass only if the getter writes false to them.
    bool clicks = true, childClicks = true;
    rms.getSliderLabel().getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
    EXPECT_FALSE(childClicks);
}

TEST(RmsSlider, ValueTextIsWhiteOverTheTrackAndBlackOverTheFill)
{
    TolvaneLookAndFeel lookAndFeel;
    // Installed before the slider is built, so the slider is created and drawn with this style.
    juce::Desktop::getInstance().setDefaultLookAndFeel(&lookAndFeel);
    TolvaneAudioProcessor processor;
    RmsSlider rms(processor.parameters);
    rms.setSize(108, 28);

    // Count text pixels that are clearly white or clearly black, left and right of the fill end.
    struct Census
    {
        int whiteLeft = 0, blackLeft = 0, whiteRight = 0, blackRight = 0, seeThroughRight = 0;
    };
    const auto census = [&](double value)
    {
        // Only the drawing matters here, so the slider's listeners are not notified.
        rms.getSlider().setValue(value, juce::dontSendNotification);
        const auto image = GraphFixture::render(rms);
        // The position is relative to the slider, which starts 3 pixels into the control; adding 3
        // gives an image column.
        const int split = 3 + static_cast<int>(rms.getSlider().getPositionOfValue(value));
        Census c;
        // The scanned area stays a few pixels inside the slider's bounds, which keeps its border
        // out of the counts.
        for (int y = 8; y < 20; ++y)
            for (int x = 6; x < 102; ++x)
            {
                const auto pixel = image.getPixelAt(x, y);
                const bool white = pixel.getAlpha() > 0x80 && pixel.getBrightness() > 0.8f;
                // Full opacity is required because a transparent pixel has brightness 0 and would
                // otherwise count as black text.
                const bool black = pixel.getAlpha() == 0xff && pixel.getBrightness() < 0.3f;
                // The three columns from split - 1 to split + 1 belong to neither side, as the
                // fill's edge may be blended there.
                if (x < split - 1)
                {
                    c.whiteLeft += white;
                    c.blackLeft += black;
                }
                else if (x > split + 1)
                {
                    c.whiteRight += white;
                    c.blackRight += black;
                    c.seeThroughRight += pixel.getAlpha() < 0xff;
                }
            }
        return c;
    };

    // No fill: white text over the track, which is filled with the graph's background so that the
    // bars behind it never run through the text.
    const auto atMinimum = census(10.0);
    EXPECT_GT(atMinimum.whiteRight, 20);
    EXPECT_EQ(atMinimum.seeThroughRight, 0);

    const auto atMaximum = census(500.0); // all fill (white): black text
    EXPECT_GT(atMaximum.blackLeft, 20);

    const auto between = census(250.0); // "250 ms" straddles the fill end
    EXPECT_GT(between.blackLeft, 5);
    EXPECT_GT(between.whiteRight, 5);
    // The look and feel is a local object, so the desktop must let go of it before the test ends;
    // null brings back JUCE's default.
    juce::Desktop::getInstance().setDefaultLookAndFeel(nullptr);
}

TEST(MultiButton, ConnectedEdgesRadioGroupAndLayout)
{
    MultiButton single;
    single.addItem("ONLY");
    ASSERT_EQ(single.getNumItems(), 1);
    // The first item added is switched on without a click, and with no neighbour it has no joined
    // edge.
    EXPECT_TRUE(single.getButton(0)->getToggleState());
    EXPECT_EQ(single.getButton(0)->getConnectedEdgeFlags(), 0);

    ModeSelect mode;
    auto& buttons = mode.getMultiButton();
    ASSERT_EQ(buttons.getNumItems(), 3);
    EXPECT_EQ(buttons.getButton(0)->getButtonText(), "SCOPE");
    EXPECT_EQ(buttons.getButton(1)->getButtonText(), "EQ");
    EXPECT_EQ(buttons.getButton(2)->getButtonText(), " SIDE");
    EXPECT_EQ(buttons.getButton(0)->getConnectedEdgeFlags(), juce::Button::ConnectedOnRight);
    EXPECT_EQ(buttons.getButton(1)->getConnectedEdgeFlags(),
              juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    EXPECT_EQ(buttons.getButton(2)->getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(buttons.getButton(i)->getRadioGroupId(), 6661);

    EXPECT_TRUE(buttons.getButton(0)->getToggleState());
    // Sharing a radio group makes the siblings exclusive: switching on button 1 switches off
    // button 0.
    buttons.getButton(1)->setToggleState(true, juce::sendNotificationSync);
    EXPECT_FALSE(buttons.getButton(0)->getToggleState());
    EXPECT_TRUE(buttons.getButton(1)->getToggleState());
    EXPECT_FALSE(buttons.getButton(2)->getToggleState());

    mode.setSize(308, 30);
    EXPECT_EQ(buttons.getBounds(), juce::Rectangle<int>(0, 0, 308, 30));
    // Inside a margin of 4, 300 pixels are split into three buttons of 100 that touch, starting at
    // 4, 104 and 204.
    EXPECT_EQ(buttons.getButton(0)->getBounds(), juce::Rectangle<int>(4, 4, 100, 22));
    EXPECT_EQ(buttons.getButton(1)->getBounds(), juce::Rectangle<int>(104, 4, 100, 22));
    EXPECT_EQ(buttons.getButton(2)->getBounds(), juce::Rectangle<int>(204, 4, 100, 22));
}
