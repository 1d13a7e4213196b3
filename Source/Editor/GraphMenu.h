#pragma once

#include "Editor/GraphPicture.h"
#include "Settings/DisplaySettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

/** The graph's context menu items: the display's choices by their row of DisplayChoice's table
    (a toggle's item, or a list's item for each value), and the actions. */
struct GraphMenuItems
{
    /** A choice's item: its value's (a toggle's is value 0, which switches it). */
    static constexpr int choiceItem(DisplayChoice::Id choice, int value = 0) noexcept
    {
        return firstChoiceItem + 100 * static_cast<int>(choice) + value;
    }
    /** The choice and value an item is, when it is a choice's. */
    static bool isChoiceItem(int itemId) noexcept
    {
        return itemId >= firstChoiceItem && itemId < firstChoiceItem + 100 * DisplayChoice::count;
    }

    enum MenuItem
    {
        resetPeaksItem = 2,
        freezeItem,
        resetAverageItem = 5,
        captureReferenceItem,
        clearReferenceItem,
        copyLevelsItem,
        renameItem = 13,
        savePresetItem = 14,
        /** The presets as the menu lists them: the factory's, then the user's. */
        firstPresetItem = 500,
        firstLinkedItem = 700,
        firstChoiceItem = 1000,
    };
    /** The choices' items by name. */
    static constexpr int peakHoldItem = firstChoiceItem + 100 * DisplayChoice::peakHold;
    static constexpr int firstRangeItem = firstChoiceItem + 100 * DisplayChoice::range;
    static constexpr int firstTiltItem = firstChoiceItem + 100 * DisplayChoice::tilt;
    static constexpr int firstChannelItem = firstChoiceItem + 100 * DisplayChoice::channel;
    static constexpr int firstColourItem = firstChoiceItem + 100 * DisplayChoice::colour;
    static constexpr int averageItem = firstChoiceItem + 100 * DisplayChoice::average;
    static constexpr int sharpBandsItem = firstChoiceItem + 100 * DisplayChoice::sharpBands;
    static constexpr int firstPeakLabelsItem = firstChoiceItem + 100 * DisplayChoice::peakLabels;
    static constexpr int noteAxisItem = firstChoiceItem + 100 * DisplayChoice::noteAxis;
    static constexpr int spectrogramItem = firstChoiceItem + 100 * DisplayChoice::spectrogram;
    static constexpr int differenceItem = firstChoiceItem + 100 * DisplayChoice::difference;
    static constexpr int firstSpectrogramSpanItem = firstChoiceItem + 100 * DisplayChoice::spectrogramSpan;
};

/** The graph's context menu as the display's choices and the picture stand: every choice ticked
    where it is on, and what cannot be done now greyed. */
class GraphMenu : public GraphMenuItems
{
public:
    /** What the menu needs of the picture beyond the settings. */
    struct State
    {
        bool frozen = false;
        /** Levels to capture or copy. */
        bool hasLevels = false;
        /** A reference taken at another resolution, kept but not drawn. */
        bool referenceElsewhere = false;
        bool hasReference = false;
        /** A compare input is analysed. */
        bool comparing = false;
        /** The other instances of this process, as the menu lists them. */
        struct Instance
        {
            std::string name;
            bool linked = false;
            /** At this graph's resolution and band count, so its levels can be drawn here. */
            bool drawable = true;
        };
        std::vector<Instance> instances;
        /** The presets offered (none: no presets item), the factory's first. */
        std::vector<std::string> presets;
        size_t factoryPresets = 0;
    };

    static juce::PopupMenu create(const DisplaySettings& settings, const State& state);

    /** The instances a menu listed, in its order, with their identities: its link items' meaning. */
    struct Listed
    {
        std::vector<State::Instance> instances;
        std::vector<std::string> identities;
    };
    /** The menu's state as the picture stands; the other instances of this process go into
        listed. */
    static State stateOf(const GraphPicture& picture, Listed& listed);

    enum class Outcome
    {
        /** The item is none of the menu's. */
        none,
        done,
        /** The rename item: the graph asks for the name. */
        askForName,
        /** The loudness target "Your own...": the graph asks for the number. */
        askForTarget,
    };
    /** Carries out an item: a choice in the settings (see choose), a listed instance linked or
        unlinked, or an action on the picture: reset the peaks or the average, freeze or unfreeze,
        capture or clear the reference, copy the levels as CSV text to the clipboard. */
    static Outcome carryOut(GraphPicture& picture, int itemId, const Listed& listed);

    /** Carries out a choice's item in the settings: a toggle switched (and the choice it excludes
        switched off), a list's value taken. False when the item is no choice's. */
    static bool choose(DisplaySettings& settings, int itemId);

    /** The status text's words of the choices as they stand (the channel's only with a stereo
        input), in the table's order. */
    static juce::StringArray statusWords(const DisplaySettings& settings);
};
