// The presets where the user meets them: the graph's menu takes one whole (the parameters as a
// host's change and the display's choices), saves the display as one, and refuses a damaged file
// with its reason, changing nothing.
#include "Editor/TolvaneAudioProcessorEditor.h"
#include "Plugin/TolvaneAudioProcessor.h"
#include "Presets/PresetLibrary.h"

#include "UserSettingsFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <tuple>

namespace
{
using testfolders::OwnSettingsFolder;

/** The menu's item of the preset of that name; 0 when the menu has none. */
int presetItem(const SpectrumGraphComponent& graph, const juce::String& name)
{
    const auto menu = graph.createContextMenu();
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().text == name && it.getItem().itemID >= GraphMenuItems::firstPresetItem &&
            it.getItem().itemID < GraphMenuItems::firstLinkedItem)
            return it.getItem().itemID;
    return 0;
}

/** A prepared processor with its editor open, in a settings folder of its own. */
struct OpenEditor
{
    OwnSettingsFolder folder;
    TolvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    OpenEditor()
    {
        processor.prepareToPlay(48000.0, 512);
        editor.reset(processor.createEditor());
    }
    SpectrumGraphComponent& graph()
    {
        return dynamic_cast<TolvaneAudioProcessorEditor&>(*editor).getSpectrumGraph();
    }
};

float parameter(TolvaneAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue(id)->load();
}
} // namespace

TEST(EditorPresets, AFactoryPresetIsTakenWholeAndTheUsersAreSavedAndListed)
{
    OpenEditor open;
    auto& processor = open.processor;
    auto& graph = open.graph();
    processor.displaySettings->set(DisplayChoice::size, 1);

    const int measurement = presetItem(graph, "Measurement");
    ASSERT_NE(measurement, 0);
    graph.contextMenuItemChosen(measurement);
    EXPECT_EQ(parameter(processor, "res"), 1.0f);
    EXPECT_NEAR(parameter(processor, "time"), 125.0f, 0.01f);
    EXPECT_EQ(processor.displaySettings->get(DisplayChoice::sharpBands), 1);
    EXPECT_EQ(processor.displaySettings->get(DisplayChoice::colour), 1);
    EXPECT_EQ(processor.displaySettings->get(DisplayChoice::size), 1) << "the window's size stays";

    // Saved under a name: a readable file, in the menu from then on, and taken back whole.
    processor.displaySettings->set(DisplayChoice::noteAxis, 1);
    graph.savePreset("Notes at thirds");
    ASSERT_TRUE(PresetLibrary::folder().getChildFile("Notes at thirds.tolvanepreset").existsAsFile());
    const int mine = presetItem(graph, "Notes at thirds");
    ASSERT_NE(mine, 0);
    graph.contextMenuItemChosen(presetItem(graph, "Mixing"));
    EXPECT_EQ(processor.displaySettings->get(DisplayChoice::noteAxis), 0);
    EXPECT_EQ(parameter(processor, "res"), 2.0f);
    graph.contextMenuItemChosen(presetItem(graph, "Notes at thirds"));
    EXPECT_EQ(processor.displaySettings->get(DisplayChoice::noteAxis), 1);
    EXPECT_EQ(processor.displaySettings->get(DisplayChoice::sharpBands), 1);
    EXPECT_EQ(parameter(processor, "res"), 1.0f);
}

TEST(EditorPresets, ADamagedPresetIsRefusedWithItsReasonAndChangesNothing)
{
    OpenEditor open;
    auto& processor = open.processor;
    auto& graph = open.graph();
    const auto& folder = open.folder;
    juce::StringArray told;
    graph.onPresetRefused = [&told](const juce::String& reason)
    {
        told.add(reason);
    };

    // A file whose first settings are sound and whose last one is not: none of it is taken.
    ASSERT_TRUE(PresetLibrary::folder().createDirectory());
    ASSERT_TRUE(PresetLibrary::folder()
                    .getChildFile("Broken.tolvanepreset")
                    .replaceWithText(R"(<TolvanePreset version="1" name="Broken" time="400" res="6" )"
                                     R"(peakHold="1" tilt="99"/>)"));
    const auto before = processor.displaySettings->choices();
    const int broken = presetItem(graph, "Broken");
    ASSERT_NE(broken, 0);
    graph.contextMenuItemChosen(broken);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("tilt '99' is not one of its values")) << told[0];
    EXPECT_TRUE(told[0].contains("Broken.tolvanepreset")) << "names the file";
    EXPECT_TRUE(processor.displaySettings->choices() == before);
    EXPECT_EQ(parameter(processor, "res"), 1.0f);
    EXPECT_EQ(parameter(processor, "time"), 50.0f);

    // A name no file may have is refused too.
    graph.savePreset("../escape");
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[1].contains("not a name a preset can have")) << told[1];
    EXPECT_FALSE(folder.folder.getFile().getChildFile("Tolvane/escape.tolvanepreset").exists());
}

TEST(EditorLoudnessTarget, TheUsersOwnTargetIsANumberWithinTheScaleAndMarksTheBars)
{
    TolvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> created(processor.createEditor());
    auto& editor = dynamic_cast<TolvaneAudioProcessorEditor&>(*created);
    auto& graph = editor.getSpectrumGraph();
    for (const auto& [text, accepted, value] : {std::tuple{"-18", true, -18.0f},
                                                {" -14,5 ", true, -14.5f},
                                                {"0", true, 0.0f},
                                                {"-70", true, -70.0f},
                                                {"-71", false, 0.0f},
                                                {"3", false, 0.0f},
                                                {"loud", false, 0.0f},
                                                {"", false, 0.0f},
                                                {"-12dB", false, 0.0f}})
    {
        processor.displaySettings->ownTarget = -23.0f;
        EXPECT_EQ(graph.setOwnTarget(text), accepted) << text;
        EXPECT_EQ(processor.displaySettings->ownTarget.load(), accepted ? value : -23.0f) << text;
    }

    // A -6 LUFS tone: amber over the -23 target, green under an own target of -3.
    processor.prepareToPlay(48000.0, 512);
    processor.displaySettings->set(DisplayChoice::loudness, 1);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 400; ++block)
    {
        for (int s = 0; s < 512; ++s)
        {
            const auto x = static_cast<float>(
                0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * (block * 512 + s) / 48000.0));
            buffer.setSample(0, s, x);
            buffer.setSample(1, s, x);
        }
        processor.processBlock(buffer, midi);
    }
    auto& strip = editor.getLoudnessStrip();
    strip.setSize(LoudnessStrip::stripWidth, 352);
    const auto countOf = [&strip](juce::Colour colour)
    {
        strip.refresh();
        juce::Image image(juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true,
                          juce::SoftwareImageType());
        juce::Graphics g(image);
        strip.paintEntireComponent(g, false);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt(x, y) == colour ? 1 : 0;
        return count;
    };
    const juce::Colour amber(0xffc8a040), green(0xff3f8f5f);
    processor.displaySettings->set(DisplayChoice::loudnessTarget, 0);
    EXPECT_GT(countOf(amber), 1000);
    EXPECT_EQ(countOf(green), 0);
    processor.displaySettings->set(DisplayChoice::loudnessTarget,
                                   static_cast<int>(DisplayChoice::loudnessTargets.size()));
    ASSERT_TRUE(graph.setOwnTarget("-3"));
    EXPECT_EQ(countOf(amber), 0);
    EXPECT_GT(countOf(green), 1000);
}
