#include "Editor/GraphMenu.h"

#include "Instances/LinkedInstances.h"

#include <algorithm>

namespace
{
/** A choice's items: a ticked item for a toggle, a sub-menu of its values for a list. */
void addChoice(juce::PopupMenu& menu, const DisplayChoice& choice, const DisplaySettings& settings,
               const GraphMenu::State& state)
{
    const int value = choice.valid(settings.get(choice.id));
    const bool stereo = settings.inputChannels.load() >= 2;
    if (choice.kind == DisplayChoice::Kind::toggle)
    {
        const bool possible = !choice.needsCompare || state.comparing;
        const auto text =
            juce::String(choice.menuText) +
            (possible || !choice.needsCompare ? juce::String() : juce::String(" (no compare input)"));
        menu.addItem(GraphMenuItems::choiceItem(choice.id), text, possible, value != 0);
        return;
    }
    juce::PopupMenu values;
    for (size_t index = 0; index < choice.values.size(); ++index)
        values.addItem(GraphMenuItems::choiceItem(choice.id, static_cast<int>(index)),
                       juce::String(choice.values[index].menu), !choice.needsStereo || stereo || index == 0,
                       value == static_cast<int>(index));
    menu.addSubMenu(choice.menuText, values);
}

void addSection(juce::PopupMenu& menu, DisplayChoice::Section section, const DisplaySettings& settings,
                const GraphMenu::State& state)
{
    for (const auto& choice : DisplayChoice::table())
        if (choice.section == section)
        {
            addChoice(menu, choice, settings, state);
            // The actions that belong to a choice follow it.
            if (choice.id == DisplayChoice::peakHold)
                menu.addItem(GraphMenuItems::resetPeaksItem, "Reset peaks", settings.peakHold.load() != 0);
            if (choice.id == DisplayChoice::average)
                menu.addItem(GraphMenuItems::resetAverageItem, "Reset average", settings.average.load() != 0);
        }
}
} // namespace

juce::PopupMenu GraphMenu::create(const DisplaySettings& settings, const State& state)
{
    juce::PopupMenu menu;
    addSection(menu, DisplayChoice::Section::peaks, settings, state);
    menu.addSeparator();
    addSection(menu, DisplayChoice::Section::picture, settings, state);
    menu.addSeparator();

    menu.addItem(freezeItem, "Freeze", true, state.frozen);
    addSection(menu, DisplayChoice::Section::lines, settings, state);
    menu.addItem(captureReferenceItem, "Capture reference", state.hasLevels);
    if (state.referenceElsewhere)
        menu.addItem(clearReferenceItem, "Clear reference (taken at another resolution, not shown)");
    else
        menu.addItem(clearReferenceItem, "Clear reference", state.hasReference);
    menu.addItem(copyLevelsItem, "Copy levels", state.hasLevels);
    menu.addSeparator();
    addSection(menu, DisplayChoice::Section::meters, settings, state);
    if (!state.presets.empty())
    {
        // The factory's presets, then the user's, then saving the display as one.
        juce::PopupMenu presets;
        const auto count = std::min<size_t>(state.presets.size(), firstLinkedItem - firstPresetItem);
        for (size_t index = 0; index < count; ++index)
        {
            if (index == state.factoryPresets)
                presets.addSeparator();
            presets.addItem(firstPresetItem + static_cast<int>(index), juce::String(state.presets[index]));
        }
        presets.addSeparator();
        presets.addItem(savePresetItem, "Save as preset...");
        menu.addSubMenu("Presets", presets);
    }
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

bool GraphMenu::choose(DisplaySettings& settings, int itemId)
{
    if (!isChoiceItem(itemId))
        return false;
    const auto id = static_cast<DisplayChoice::Id>((itemId - firstChoiceItem) / 100);
    const int value = (itemId - firstChoiceItem) % 100;
    const auto& choice = DisplayChoice::of(id);
    if (static_cast<size_t>(value) >= choice.values.size())
        return false;
    if (choice.kind == DisplayChoice::Kind::toggle)
        settings.set(id, settings.get(id) != 0 ? 0 : 1);
    else
        settings.set(id, value);
    // One view at a time: switching one on switches the other off.
    if (choice.excludes >= 0 && settings.get(id) != 0)
        settings.set(static_cast<DisplayChoice::Id>(choice.excludes), 0);
    return true;
}

juce::StringArray GraphMenu::statusWords(const DisplaySettings& settings)
{
    juce::StringArray words;
    const bool stereo = settings.inputChannels.load() >= 2;
    for (const auto& choice : DisplayChoice::table())
    {
        const auto& word = choice.values[static_cast<size_t>(choice.valid(settings.get(choice.id)))].status;
        if (!word.empty() && (!choice.needsStereo || stereo))
            words.add(word);
    }
    return words;
}

GraphMenu::State GraphMenu::stateOf(const GraphPicture& picture, Listed& listed)
{
    State state{picture.isFrozen(),
                picture.numBands() > 0,
                picture.referenceIsForAnotherLayout(),
                picture.hasReference(),
                picture.comparing(),
                {},
                {},
                0};
    const auto& settings = picture.getSettings();
    const auto linked = settings.getLinked();
    listed.identities.clear();
    for (const auto& other : LinkedInstances::shared().others(settings.instanceId.load()))
    {
        const auto analysis = other.analysis.lock();
        const bool drawable = analysis != nullptr &&
                              analysis->getResolution() == picture.getLayout().resolution &&
                              analysis->getNumBands() == picture.numBands();
        const bool isLinked = std::any_of(linked.begin(), linked.end(),
                                          [&](const DisplaySettings::Link& link) {
                                              return link.identity == other.identity ||
                                                     (link.identity.empty() && link.name == other.name);
                                          });
        state.instances.push_back({other.name, isLinked, drawable});
        listed.identities.push_back(other.identity);
    }
    listed.instances = state.instances;
    return state;
}

GraphMenu::Outcome GraphMenu::carryOut(GraphPicture& picture, int itemId, const Listed& listed)
{
    auto& settings = picture.getSettings();
    if (choose(settings, itemId))
    {
        // Choices the processor applies (channel, sharp bands) it takes up on its timer; the
        // user's own target needs its number.
        if (itemId == firstChoiceItem + 100 * DisplayChoice::loudnessTarget +
                          static_cast<int>(DisplayChoice::loudnessTargets.size()))
            return Outcome::askForTarget;
    }
    else if (itemId == resetPeaksItem)
        picture.resetPeaks();
    else if (itemId >= firstLinkedItem &&
             itemId < firstLinkedItem + static_cast<int>(listed.instances.size()) &&
             listed.identities.size() == listed.instances.size())
    {
        const auto index = static_cast<size_t>(itemId - firstLinkedItem);
        const auto& name = listed.instances[index].name;
        const auto& identity = listed.identities[index];
        auto linked = settings.getLinked();
        const auto it =
            std::find_if(linked.begin(), linked.end(),
                         [&](const DisplaySettings::Link& link) {
                             return link.identity == identity || (link.identity.empty() && link.name == name);
                         });
        if (it != linked.end())
            linked.erase(it);
        else if (linked.size() < DisplaySettings::maxLinked)
            linked.push_back({identity, {}});
        settings.setLinked(linked);
        picture.takeLinkedLevels();
    }
    else if (itemId == renameItem)
        return Outcome::askForName;
    else if (itemId == freezeItem)
        picture.setFrozen(!picture.isFrozen());
    else if (itemId == resetAverageItem)
        picture.resetAverage();
    else if (itemId == captureReferenceItem)
        picture.captureReference();
    else if (itemId == clearReferenceItem)
        settings.setReference({});
    else if (itemId == copyLevelsItem)
        juce::SystemClipboard::copyTextToClipboard(picture.levelsCsv());
    else
        return Outcome::none;
    return Outcome::done;
}
