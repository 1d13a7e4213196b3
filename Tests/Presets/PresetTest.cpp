// Presets as files a user keeps, shares and damages: the factory's and the user's own round-trip
// whole, and a damaged or foreign file is refused with its reason and never taken in part.
#include "Presets/Preset.h"
#include "Presets/PresetLibrary.h"

#include "UserSettingsFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using testfolders::OwnSettingsFolder;

std::string refusal(const std::string& text)
{
    const auto result = Preset::fromText(text);
    return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : std::string();
}
} // namespace

TEST(Preset, TheFactorysAndAnyOtherRoundTripWhole)
{
    std::vector<std::string> names;
    for (const auto& preset : Preset::factory())
    {
        names.push_back(preset.name);
        const auto text = preset.toText();
        const auto back = Preset::fromText(text);
        ASSERT_TRUE(std::holds_alternative<Preset>(back)) << preset.name << ": " << refusal(text);
        EXPECT_EQ(std::get<Preset>(back), preset) << text;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Mixing", "Mastering", "Room tuning", "Measurement"}));

    // Every choice at its last value, an odd time: all of it comes back.
    Preset everything;
    everything.name = "Everything – ünïcode";
    everything.rmsTimeMs = 37.5f;
    everything.resolution = 7;
    for (const auto& choice : DisplayChoice::table())
        if (choice.inPresets)
            everything.display[choice.id] = static_cast<int>(choice.values.size()) - 1;
    const auto back = Preset::fromText(everything.toText());
    ASSERT_TRUE(std::holds_alternative<Preset>(back)) << refusal(everything.toText());
    EXPECT_EQ(std::get<Preset>(back), everything);
    // The window's size is no part of a preset.
    EXPECT_EQ(juce::String(everything.toText()).contains("size="), false);
}

TEST(Preset, ADamagedOrForeignTextIsRefusedWithItsReason)
{
    const std::string good = R"(<TolvanePreset version="1" name="Mine" time="100" res="2")";
    const std::pair<std::string, std::string> cases[] = {
        {"", "no XML"},
        // Cut short: the framework's reader takes the start of the tag, which lacks the rest.
        {"<TolvanePreset version=\"1\" name=\"x\"", "time ''"},
        {"<Preset version=\"1\" name=\"x\" time=\"50\" res=\"1\"/>", "not a Tolvane preset"},
        {R"(<TolvanePreset version="2" name="x" time="50" res="1"/>)", "another version"},
        {good + " extra=\"1\"/>", "unknown setting 'extra'"},
        {good + " tilt=\"7\"/>", "tilt '7' is not one of its values"},
        {good + " peakHold=\"\"/>", "peakHold '' is not one of its values"},
        {R"(<TolvanePreset version="1" name="x" time="5" res="1"/>)", "time '5'"},
        {R"(<TolvanePreset version="1" name="x" time="nan" res="1"/>)", "time 'nan'"},
        {R"(<TolvanePreset version="1" name="x" time="50" res="8"/>)", "res '8'"},
        {R"(<TolvanePreset version="1" name="x" time="50" res="1.0"/>)", "res '1.0'"},
        {R"(<TolvanePreset version="1" name="../up" time="50" res="1"/>)", "its name"},
        {R"(<TolvanePreset version="1" name="" time="50" res="1"/>)", "its name"},
        {good + "><Child/></TolvanePreset>", "no elements"},
        {good + " size=\"200\"/>", "unknown setting 'size'"},
    };
    for (const auto& [text, reason] : cases)
        EXPECT_TRUE(juce::String(refusal(text)).contains(juce::String(reason)))
            << text << " -> " << refusal(text);
    EXPECT_EQ(refusal(good + " peakHold=\"1\"/>"), "");
}

TEST(PresetLibrary, TheUsersPresetsAreFilesOfTheirNames)
{
    const OwnSettingsFolder folder;
    EXPECT_TRUE(PresetLibrary::userNames().empty());
    Preset mine = Preset::factory()[1];
    mine.name = "Late night";
    ASSERT_EQ(PresetLibrary::save(mine), std::nullopt);
    mine.name = "Another";
    ASSERT_EQ(PresetLibrary::save(mine), std::nullopt);
    EXPECT_EQ(PresetLibrary::userNames(), (std::vector<std::string>{"Another", "Late night"}));
    const auto loaded = PresetLibrary::load("Late night");
    ASSERT_TRUE(std::holds_alternative<Preset>(loaded));
    EXPECT_EQ(std::get<Preset>(loaded).display, Preset::factory()[1].display);
    EXPECT_TRUE(PresetLibrary::folder()
                    .getChildFile("Late night.tolvanepreset")
                    .loadFileAsString()
                    .contains("name=\"Late night\""))
        << "readable";

    // Names no file may have, files no preset is.
    for (const char* bad : {"", "a/b", ".hidden", "tab\there"})
    {
        mine.name = bad;
        EXPECT_NE(PresetLibrary::save(mine), std::nullopt) << bad;
    }
    const auto file = [](const char* name)
    {
        return PresetLibrary::folder().getChildFile(name);
    };
    ASSERT_TRUE(file("Big.tolvanepreset").replaceWithText(juce::String::repeatedString("x", 70000)));
    ASSERT_TRUE(file("Other.tolvanepreset").replaceWithText(juce::String(Preset::factory()[0].toText())));
    ASSERT_TRUE(file("Cut.tolvanepreset").replaceWithText("<TolvanePreset version=\"1\" name=\"Cut\" ti"));
    for (const auto& [name, reason] : {std::pair{"Big", "64 KB"},
                                       {"Other", "names another preset (Mixing)"},
                                       {"Cut", "no XML"},
                                       {"Missing", "no such preset"}})
    {
        const auto result = PresetLibrary::load(name);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << name;
        EXPECT_TRUE(juce::String(std::get<std::string>(result)).contains(reason))
            << std::get<std::string>(result);
    }
}
