// The editor's size: the desktop's scale (GDK_SCALE, Xft.dpi), the "Size" choice on top of it,
// the size the user dragged kept with the project and, for new instances, in the user's folder.
#include "Editor/DesktopScale.h"
#include "Editor/TolvaneAudioProcessorEditor.h"
#include "Editor/UserDefaults.h"
#include "Plugin/TolvaneAudioProcessor.h"

#include "UserSettingsFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using testfolders::OwnSettingsFolder;

std::unique_ptr<TolvaneAudioProcessorEditor> open(TolvaneAudioProcessor& processor)
{
    return std::unique_ptr<TolvaneAudioProcessorEditor>(
        dynamic_cast<TolvaneAudioProcessorEditor*>(processor.createEditor()));
}
} // namespace

TEST(DesktopScale, FromTheEnvironmentAndTheXResources)
{
    using Text = std::optional<std::string>;
    struct Case
    {
        Text gdk, resources;
        double scale;
    };
    const Case cases[] = {
        {{}, {}, 1.0},
        {Text("2"), {}, 2.0},
        {Text("2"), Text("Xft.dpi:\t96\n"), 2.0},              // GDK_SCALE first
        {{}, Text("Xft.antialias:\t1\nXft.dpi:\t192\n"), 2.0}, // Xft.dpi / 96
        {{}, Text("Xft.dpi: 144"), 1.5},
        {Text("1.5"), Text("Xft.dpi:\t120\n"), 1.25}, // not a whole factor: ignored
        {Text("x"), Text("Xft.dpi:\tlots\n"), 1.0},
        {Text("0"), Text("Xft.dpi:\t48\n"), 1.0}, // never below 1
        {Text("16"), {}, 4.0},                    // nor above 4
        {{}, Text("Xft.dpiX:\t192\n"), 1.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopScale::from(c.gdk, c.resources), c.scale)
            << c.gdk.value_or("unset") << " / " << c.resources.value_or("none");
}

TEST(EditorSize, TheSizeChoiceScalesTheWholeWindowAndItsContentKeepsItsLayout)
{
    const OwnSettingsFolder folder;
    for (const auto& [choice, percent] : {std::pair{0, 100}, {1, 125}, {2, 150}, {4, 200}})
    {
        TolvaneAudioProcessor processor;
        processor.displaySettings->set(DisplayChoice::size, choice);
        auto editor = open(processor);
        const float scale = static_cast<float>(percent) / 100.0f;
        EXPECT_FLOAT_EQ(editor->getContentScale(), scale);
        EXPECT_EQ(editor->getWidth(), juce::roundToInt(960 * scale)) << percent;
        EXPECT_EQ(editor->getHeight(), juce::roundToInt(360 * scale)) << percent;
        // The content is laid out at 960 x 360 whatever the scale: the graph as at 100 %.
        EXPECT_EQ(editor->getSpectrumGraph().getBounds(), juce::Rectangle<int>(4, 4, 952, 352)) << percent;
        // The smallest window scales too.
        editor->setBoundsConstrained({0, 0, 100, 100});
        EXPECT_GE(editor->getWidth(),
                  juce::roundToInt(TolvaneAudioProcessorEditor::minimumWidth * scale - 1));
    }
}

TEST(EditorSize, ADraggedSizeIsKeptWithTheProjectAndForNewInstances)
{
    const OwnSettingsFolder folder;
    juce::MemoryBlock saved;
    {
        TolvaneAudioProcessor processor;
        processor.displaySettings->set(DisplayChoice::size, 2); // 150 %
        auto editor = open(processor);
        editor->setSize(1500, 600); // the user drags the corner: 1000 x 400 of content at 150 %
        EXPECT_EQ(processor.displaySettings->editorWidth.load(), 1000);
        EXPECT_EQ(processor.displaySettings->editorHeight.load(), 400);
        processor.getStateInformation(saved);
        // What the editor keeps for new instances, as its timer writes it.
        ASSERT_TRUE((UserDefaults{2, 1000, 400}.write()));
    }
    {
        // The project reopened: size and scale as they were.
        TolvaneAudioProcessor processor;
        processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        auto editor = open(processor);
        EXPECT_EQ(editor->getWidth(), 1500);
        EXPECT_EQ(editor->getHeight(), 600);
        EXPECT_EQ(editor->getSpectrumGraph().getBounds(), juce::Rectangle<int>(4, 4, 992, 392));
    }
    {
        // A new instance (a project that saved no size) takes the user's.
        TolvaneAudioProcessor processor;
        auto editor = open(processor);
        EXPECT_EQ(processor.displaySettings->get(DisplayChoice::size), 2);
        EXPECT_EQ(editor->getWidth(), 1500);
        EXPECT_EQ(editor->getHeight(), 600);
    }
    {
        // A project's own size wins over the user's.
        TolvaneAudioProcessor processor;
        processor.displaySettings->editorWidth = 700;
        processor.displaySettings->editorHeight = 300;
        auto editor = open(processor);
        EXPECT_EQ(editor->getWidth(), 700);
        EXPECT_EQ(editor->getHeight(), 300);
    }
    // A damaged or foreign defaults file is ignored: the editor opens as it would without one.
    for (const char* text :
         {"<TolvaneDefaults size=\"99\" width=\"-5\" height=\"1e9\"/>", "<Other size=\"4\"/>", "{"})
    {
        ASSERT_TRUE(UserDefaults::folder().getChildFile("defaults.xml").replaceWithText(text));
        TolvaneAudioProcessor processor;
        auto editor = open(processor);
        EXPECT_EQ(editor->getWidth(), 960) << text;
        EXPECT_EQ(editor->getHeight(), 360) << text;
    }
}

TEST(EditorSize, TheHostsScaleStandsForTheDesktopsAndTheChoiceMultipliesIt)
{
    const OwnSettingsFolder folder;
    TolvaneAudioProcessor processor;
    processor.displaySettings->set(DisplayChoice::size, 1); // 125 %
    auto editor = open(processor);
    editor->setScaleFactor(2.0f); // as a VST3 or LV2 host on a HiDPI screen passes it
    EXPECT_FLOAT_EQ(editor->getContentScale(), 2.5f);
    EXPECT_EQ(editor->getWidth(), 2400);
    EXPECT_EQ(editor->getHeight(), 900);
    EXPECT_EQ(editor->getSpectrumGraph().getBounds(), juce::Rectangle<int>(4, 4, 952, 352));
    editor->setScaleFactor(1.0f);
    EXPECT_EQ(editor->getWidth(), 1200);
}

TEST(EditorSize, OnADesktopAtTwiceTheScaleItOpensAtTwiceTheSize)
{
    const OwnSettingsFolder folder;
    setenv("GDK_SCALE", "2", 1);
    TolvaneAudioProcessor processor;
    auto editor = open(processor);
    unsetenv("GDK_SCALE");
    EXPECT_FLOAT_EQ(editor->getContentScale(), 2.0f);
    EXPECT_EQ(editor->getWidth(), 1920);
    EXPECT_EQ(editor->getHeight(), 720);
    EXPECT_EQ(editor->getSpectrumGraph().getBounds(), juce::Rectangle<int>(4, 4, 952, 352));
}
