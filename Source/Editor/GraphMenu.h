#pragma once

#include "Settings/DisplaySettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

/** The graph's context menu items. Ranges, tilts, channels, colours and peak labels are numbered
    from their first item by their index in DisplaySettings (channels by ChannelView, colours 0 by
    change and 1 steady). */
struct GraphMenuItems
{
    enum MenuItem
    {
        peakHoldItem = 1,
        resetPeaksItem,
        freezeItem,
        averageItem,
        resetAverageItem,
        captureReferenceItem,
        clearReferenceItem,
        copyLevelsItem,
        sharpBandsItem,
        noteAxisItem,
        spectrogramItem,
        differenceItem,
        renameItem,
        firstRangeItem = 100,
        firstTiltItem = 200,
        firstChannelItem = 300,
        firstColourItem = 400,
        firstPeakLabelsItem = 500,
        firstSpectrogramSpanItem = 600,
        firstLinkedItem = 700,
    };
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
    };

    static juce::PopupMenu create(const DisplaySettings& settings, const State& state);
};
