#include "Editor/GraphMenu.h"

juce::PopupMenu GraphMenu::create(const DisplaySettings& settings, const State& state)
{
    juce::PopupMenu menu;
    menu.addItem(peakHoldItem, "Peak hold", true, settings.peakHold.load());
    menu.addItem(resetPeaksItem, "Reset peaks", settings.peakHold.load());
    menu.addSeparator();

    juce::PopupMenu ranges;
    for (size_t index = 0; index < DisplaySettings::ranges.size(); ++index)
    {
        const auto range = DisplaySettings::ranges[index];
        const auto decibels = [](float value)
        {
            return (value > 0.0f ? "+" : "") + juce::String(static_cast<int>(value));
        };
        ranges.addItem(firstRangeItem + static_cast<int>(index),
                       decibels(range.top) + " to " + decibels(range.bottom) + " dB", true,
                       settings.range.load() == static_cast<int>(index));
    }
    menu.addSubMenu("Range", ranges);

    juce::PopupMenu tilts;
    for (size_t index = 0; index < DisplaySettings::tilts.size(); ++index)
    {
        const float value = DisplaySettings::tilts[index];
        tilts.addItem(firstTiltItem + static_cast<int>(index),
                      value == 0.0f ? juce::String("None") : juce::String(value, 1) + " dB per octave", true,
                      settings.tilt.load() == static_cast<int>(index));
    }
    menu.addSubMenu("Tilt", tilts);

    juce::PopupMenu channels;
    const bool stereo = settings.inputChannels.load() >= 2;
    const auto channel = settings.channel.load();
    const std::pair<ChannelView, const char*> views[] = {{ChannelView::mid, "Mid"},
                                                         {ChannelView::left, "Left"},
                                                         {ChannelView::right, "Right"},
                                                         {ChannelView::side, "Side"}};
    for (const auto& [view, name] : views)
        channels.addItem(firstChannelItem + static_cast<int>(view), name, stereo || view == ChannelView::mid,
                         channel == view);
    menu.addSubMenu("Channel", channels);
    menu.addItem(sharpBandsItem, "Sharp bands", true, settings.sharpBands.load());

    juce::PopupMenu colours;
    colours.addItem(firstColourItem, "By change", true, !settings.steadyColour.load());
    colours.addItem(firstColourItem + 1, "Steady", true, settings.steadyColour.load());
    menu.addSubMenu("Colour", colours);

    juce::PopupMenu peakLabels;
    for (size_t index = 0; index < DisplaySettings::peakLabelCounts.size(); ++index)
    {
        const int count = DisplaySettings::peakLabelCounts[index];
        peakLabels.addItem(firstPeakLabelsItem + static_cast<int>(index),
                           count == 0 ? juce::String("Off") : juce::String(count), true,
                           settings.peakLabels.load() == static_cast<int>(index));
    }
    menu.addSubMenu("Peak labels", peakLabels);
    menu.addItem(noteAxisItem, "Note axis", true, settings.noteAxis.load());
    menu.addItem(spectrogramItem, "Spectrogram", true, settings.spectrogram.load());
    menu.addItem(differenceItem, state.comparing ? "Difference" : "Difference (no compare input)",
                 state.comparing, settings.difference.load());
    juce::PopupMenu spans;
    for (size_t index = 0; index < DisplaySettings::spectrogramSpans.size(); ++index)
        spans.addItem(firstSpectrogramSpanItem + static_cast<int>(index),
                      juce::String(DisplaySettings::spectrogramSpans[index]) + " s", true,
                      settings.spectrogramSpan.load() == static_cast<int>(index));
    menu.addSubMenu("Spectrogram time", spans);
    menu.addSeparator();

    menu.addItem(freezeItem, "Freeze", true, state.frozen);
    menu.addItem(averageItem, "Average", true, settings.average.load());
    menu.addItem(resetAverageItem, "Reset average", settings.average.load());
    menu.addItem(captureReferenceItem, "Capture reference", state.hasLevels);
    if (state.referenceElsewhere)
        menu.addItem(clearReferenceItem, "Clear reference (taken at another resolution, not shown)");
    else
        menu.addItem(clearReferenceItem, "Clear reference", state.hasReference);
    menu.addItem(copyLevelsItem, "Copy levels", state.hasLevels);
    menu.addSeparator();

    // Other instances of this process, up to DisplaySettings::maxLinked drawn as lines.
    juce::PopupMenu instances;
    size_t linked = 0;
    for (const auto& instance : state.instances)
        linked += instance.linked ? 1 : 0;
    for (size_t index = 0; index < state.instances.size(); ++index)
    {
        const auto& instance = state.instances[index];
        const auto name =
            juce::String(instance.name) +
            (instance.drawable ? juce::String() : juce::String(" (other resolution or rate: not drawn)"));
        instances.addItem(firstLinkedItem + static_cast<int>(index), name,
                          instance.linked || linked < DisplaySettings::maxLinked, instance.linked);
    }
    if (state.instances.empty())
        instances.addItem(firstLinkedItem - 1, "No other instance", false, false);
    menu.addSubMenu("Linked instances", instances);
    menu.addItem(renameItem, "Rename this instance...");
    return menu;
}
