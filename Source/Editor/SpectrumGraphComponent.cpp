#include "Editor/SpectrumGraphComponent.h"

#include "Editor/BarsPainter.h"
#include "Editor/DifferencePainter.h"
#include "Editor/X11Desktop.h"
#include "Instances/LinkedInstances.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace
{
const juce::Colour backgroundColour(0xff080808);
/** Repaints for falling peak marks when no new levels come (the audio stopped): 50 a second. */
constexpr double peakRepaintInterval = 0.02;
} // namespace

SpectrumGraphComponent::SpectrumGraphComponent(std::shared_ptr<EQOptimizedProcessor> controller,
                                               int bandCount, std::shared_ptr<DisplaySettings> sharedSettings)
    : settings(sharedSettings != nullptr ? std::move(sharedSettings) : std::make_shared<DisplaySettings>()),
      picture(std::move(controller), settings,
              [] { return juce::Time::getMillisecondCounterHiRes() * 0.001; })
{
    resizeBuffers(bandCount);
    setOpaque(true);
    startTimer(5);
}

SpectrumGraphComponent::~SpectrumGraphComponent()
{
    stopTimer();
}

void SpectrumGraphComponent::resizeBuffers(int bandCount)
{
    // All on the message thread, as paint, which reads the picture: nothing to lock.
    picture.resize(bandCount);
}

void SpectrumGraphComponent::setClock(std::function<double()> secondsNow)
{
    picture.setClock(std::move(secondsNow));
}

void SpectrumGraphComponent::setFrozen(bool shouldFreeze)
{
    if (!picture.setFrozen(shouldFreeze))
        return;
    ++repaintRequests;
    repaint();
}

void SpectrumGraphComponent::followChanges(const GraphPicture::Changes& changes)
{
    if (changes.scale)
        spectrogramView.recolour(picture);
    if (changes.spectrogram || changes.layout)
        spectrogramView.reset(picture, getWidth(), getHeight(), true);
}

void SpectrumGraphComponent::timerCallback()
{
    // Repaint only for something new: a new layout (other band count, rate or resolution), which
    // starts from empty buffers, or a level update of the controller (one every 10 ms or more).
    const auto changes = picture.update();
    followChanges(changes);
    const double now = changes.now;
    const bool frozen = picture.isFrozen();
    if (changes.levels && !frozen && picture.spectrogramShown())
        spectrogramView.addRows(picture, now);
    dropReadoutIfPointerLeft(now);
    const bool peaksMove = picture.peaksShown() && !frozen && now - lastPeakRepaint >= peakRepaintInterval &&
                           picture.getPeakHold().isMoving(now);
    if (changes.layout || changes.settings || (changes.levels && !frozen) || changes.peaksSwitched ||
        peaksMove)
    {
        lastPeakRepaint = now;
        ++repaintRequests;
        repaint();
    }
}

void SpectrumGraphComponent::dropReadoutIfPointerLeft(double now)
{
    // An X server sends no exit to a window the pointer leaves in one jump, or the framework
    // misses it; the pointer's real place tells. Asked 20 times a second while the readout shows.
    constexpr double pointerCheckInterval = 0.05;
    const bool foreground = juce::Process::isForegroundProcess();
    const bool focusLost = wasForeground && !foreground;
    wasForeground = foreground;
    if (!pointer || !isShowing() || (!focusLost && now - lastPointerCheck < pointerCheckInterval))
        return;
    lastPointerCheck = now;
    const auto at = X11Desktop::pointerPosition();
    if (focusLost || (at && !getScreenBounds().toFloat().contains(*at)))
    {
        pointer.reset();
        repaint();
    }
}

juce::PopupMenu SpectrumGraphComponent::createContextMenu() const
{
    auto state = GraphMenu::stateOf(picture, menuListed);
    listedPresets = presets.names ? presets.names() : std::vector<std::string>{};
    state.presets = listedPresets;
    state.factoryPresets = presets.factoryCount;
    return GraphMenu::create(*settings, state);
}

void SpectrumGraphComponent::contextMenuItemChosen(int itemId)
{
    if (itemId >= firstPresetItem && itemId < firstLinkedItem)
    {
        const auto index = static_cast<size_t>(itemId - firstPresetItem);
        if (index < listedPresets.size() && presets.apply)
            if (const auto refused = presets.apply(index))
                refusePreset(juce::String(*refused));
        timerCallback();
        repaint();
        return;
    }
    if (itemId == savePresetItem)
    {
        askForPresetName();
        return;
    }
    const auto outcome = GraphMenu::carryOut(picture, itemId, menuListed);
    if (outcome == GraphMenu::Outcome::askForName)
        askForInstanceName();
    if (outcome == GraphMenu::Outcome::askForTarget)
        askForOwnTarget();
    if (outcome != GraphMenu::Outcome::done)
        return;
    timerCallback();
    ++repaintRequests;
    repaint();
}

void SpectrumGraphComponent::refusePreset(const juce::String& reason)
{
    if (onPresetRefused)
        onPresetRefused(reason);
    else
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Preset", reason, "OK",
                                               this);
}

void SpectrumGraphComponent::savePreset(const std::string& name)
{
    if (presets.save)
        if (const auto refused = presets.save(name))
            refusePreset(juce::String(*refused));
}

bool SpectrumGraphComponent::setOwnTarget(const juce::String& typed)
{
    const auto trimmed = typed.trim().replaceCharacter(',', '.').toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size() ||
        !(value >= DisplaySettings::ownTargetLowest && value <= DisplaySettings::ownTargetHighest))
        return false;
    settings->ownTarget = static_cast<float>(value);
    return true;
}

void SpectrumGraphComponent::askForText(
    const juce::String& title, const juce::String& message, const juce::String& initial,
    const juce::String& button, std::function<void(SpectrumGraphComponent&, const juce::String&)> then)
{
    auto* dialog = new juce::AlertWindow(title, message, juce::MessageBoxIconType::NoIcon, this);
    dialog->addTextEditor("text", initial);
    dialog->addButton(button, 1, juce::KeyPress(juce::KeyPress::returnKey));
    dialog->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    juce::Component::SafePointer<SpectrumGraphComponent> graph(this);
    dialog->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [graph, dialog, then = std::move(then)](int result)
                                {
                                    const auto typed = dialog->getTextEditorContents("text").trim();
                                    if (result == 1 && graph != nullptr && typed.isNotEmpty())
                                        then(*graph, typed);
                                }),
                            true);
}

void SpectrumGraphComponent::askForOwnTarget()
{
    askForText("Loudness target",
               "Your own target in LUFS (-70 to 0):", juce::String(settings->ownTarget.load(), 1), "Set",
               [](SpectrumGraphComponent& graph, const juce::String& typed)
               {
                   if (!graph.setOwnTarget(typed))
                       graph.refusePreset("Not a loudness from -70 to 0 LUFS: the target stays " +
                                          juce::String(graph.settings->ownTarget.load(), 1) + " LUFS");
               });
}

void SpectrumGraphComponent::askForPresetName()
{
    askForText("Save as preset", "The display's choices, the time and the resolution as:", {}, "Save",
               [](SpectrumGraphComponent& graph, const juce::String& name)
               { graph.savePreset(name.toStdString()); });
}

void SpectrumGraphComponent::renameInstance(const std::string& name)
{
    const auto given = LinkedInstances::shared().rename(settings->instanceId.load(), name);
    settings->setInstanceName(given);
}

void SpectrumGraphComponent::askForInstanceName()
{
    askForText("Rename this instance", "Other instances list this one by this name:",
               juce::String(LinkedInstances::shared().nameOf(settings->instanceId.load())), "Rename",
               [](SpectrumGraphComponent& graph, const juce::String& name)
               { graph.renameInstance(name.toStdString()); });
}

void SpectrumGraphComponent::mouseDown(const juce::MouseEvent& event)
{
    if (!event.mods.isPopupMenu())
        return;
    openingPress =
        OpeningPress{event.getScreenPosition().toFloat(), juce::Time::getMillisecondCounterHiRes()};
    showContextMenu(event.getScreenPosition().toFloat());
}

void SpectrumGraphComponent::mouseUp(const juce::MouseEvent& event)
{
    if (!openingPress)
        return;
    const auto press = *openingPress;
    openingPress.reset();
    // The release of the press that opened the menu chooses nothing. The framework's menu takes
    // the item under the pointer at a release 250 ms or more after it appeared, and where it
    // cannot open beside the pointer (the screen too small below it) it opens over it: a slow
    // click would choose. Held that long without moving (moving onto an item and releasing there
    // chooses it), the menu is opened afresh where it was, before it sees the release.
    constexpr float stillPixels = 4.0f;
    constexpr double slowMilliseconds = 200.0;
    const bool moved = event.getScreenPosition().toFloat().getDistanceFrom(press.position) > stillPixels;
    const bool slow = juce::Time::getMillisecondCounterHiRes() - press.milliseconds >= slowMilliseconds;
    if (!moved && slow && juce::PopupMenu::dismissAllActiveMenus())
        showContextMenu(press.position);
}

void SpectrumGraphComponent::showContextMenu(juce::Point<float> pointerOnScreen)
{
    juce::Component::SafePointer<SpectrumGraphComponent> graph(this);
    // Beside the pointer, not under it, where it fits (see mouseUp).
    const auto at = pointerOnScreen.roundToInt();
    ++contextMenusOpened;
    createContextMenu().showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(juce::Rectangle<int>(
            at.x - menuClearance, at.y - menuClearance, 2 * menuClearance + 1, 2 * menuClearance + 1)),
        [graph](int itemId)
        {
            if (graph != nullptr)
                graph->contextMenuItemChosen(itemId);
        });
}

void SpectrumGraphComponent::mouseMove(const juce::MouseEvent& event)
{
    pointer = event.position;
    repaint();
}

void SpectrumGraphComponent::mouseDrag(const juce::MouseEvent& event)
{
    mouseMove(event);
}

void SpectrumGraphComponent::mouseExit(const juce::MouseEvent&)
{
    pointer.reset();
    repaint();
}

std::optional<size_t> SpectrumGraphComponent::bandAt(float x) const noexcept
{
    const int width = getWidth();
    const size_t n = picture.numBands();
    if (n == 0 || width <= 0 || x < 0.0f || x >= static_cast<float>(width))
        return std::nullopt;
    const auto shape = SpectrumGeometry::barsFor(width, n);
    if (shape.columns)
        return picture.columnBand(static_cast<int>(x), width);
    return std::min(static_cast<size_t>(x / (shape.barWidth + shape.gap)), n - 1);
}

std::optional<SpectrumGraphComponent::Readout> SpectrumGraphComponent::getReadout() const
{
    if (!pointer || pointer->y < 0.0f || pointer->y >= static_cast<float>(getHeight()))
        return std::nullopt;
    const auto band = bandAt(pointer->x);
    const auto& layout = picture.getLayout();
    if (!band || *band >= layout.bands.size())
        return std::nullopt;

    Readout readout;
    readout.band = *band;
    const double centre = layout.bands[*band].centreFrequency;
    readout.lines.add(GraphReadout::frequencyText(centre));
    if (picture.spectrogramShown())
    {
        // The band, how long ago and the level there.
        const auto value = spectrogramView.getSpectrogram().valueAt(static_cast<int>(pointer->x),
                                                                    static_cast<int>(std::floor(pointer->y)));
        if (!value)
            return std::nullopt;
        readout.lines.add(juce::String(value->second, 1) + " s ago");
        readout.lines.add(value->first > SpectrumGeometry::silenceDecibels
                              ? juce::String(value->first, 1) + " dB"
                              : juce::String("silence"));
        readout.lines.add(GraphReadout::noteName(centre));
    }
    else
    {
        const float level = picture.getLevels()[*band];
        readout.lines.add(juce::String(picture.drawnDecibels(*band), 1) + " dB");
        readout.lines.add(level > 0.0f
                              ? juce::String(20.0 * std::log10(static_cast<double>(level)), 1) + " dBFS"
                              : juce::String("-inf dBFS"));
        readout.lines.add(GraphReadout::noteName(centre));
        const std::pair<ChannelView, const char*> channelNames[] = {{ChannelView::left, "Left channel"},
                                                                    {ChannelView::right, "Right channel"},
                                                                    {ChannelView::side, "Side"}};
        for (const auto& [view, name] : channelNames)
            if (view == picture.getController().getChannelView() &&
                settings->inputChannels.load() >= 2) // mono: the mean
                readout.lines.add(name);
        const auto addLine = [&](const char* name, const std::vector<float>& decibels)
        {
            if (decibels.size() == picture.numBands() && !decibels.empty())
                readout.lines.add(juce::String(name) + " " +
                                  juce::String(picture.lineDecibels(decibels, *band), 1) + " dB");
        };
        addLine("average", picture.getAverageDecibels());
        addLine("reference", picture.getReferenceDecibels());
        addLine("compare", picture.getCompareDecibels());
        if (!picture.getCompareDecibels().empty() &&
            picture.getCompareDecibels().size() == picture.numBands())
            readout.lines.add("difference " + juce::String(picture.differenceDecibels(*band), 1) + " dB");
    }
    readout.box = GraphReadout::boxFor(readout.lines, *pointer, static_cast<float>(getWidth()),
                                       static_cast<float>(getHeight()));
    return readout;
}

void SpectrumGraphComponent::setCoveredAreas(std::vector<juce::Rectangle<float>> areas)
{
    text.setCovered(std::move(areas));
    repaint();
}

void SpectrumGraphComponent::resized()
{
    spectrogramView.reset(picture, getWidth(), getHeight(), false);
}

void SpectrumGraphComponent::showWholeSpectrogram(double seconds)
{
    followChanges(picture.showWholeSpectrogram(seconds));
}

juce::StringArray SpectrumGraphComponent::statusWords() const
{
    juce::StringArray words;
    if (picture.isFrozen())
        words.add("Frozen");
    words.addArray(GraphMenu::statusWords(*settings));
    if (picture.showsDifference())
        words.add("Main minus compare");
    else if (picture.differenceWithoutSignal())
        words.add("compare: no signal");
    return words;
}

void SpectrumGraphComponent::paint(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    g.fillAll(backgroundColour);
    text.begin();
    if (picture.spectrogramShown() && width > 0)
        spectrogramView.paint(g, picture, text, width, height, statusWords());
    else if (picture.showsDifference() && width > 0)
        DifferencePainter::paint(g, picture, text, width, height, statusWords());
    else
        BarsPainter::paint(g, picture, text, width, height, statusWords());
    if (const auto readout = getReadout())
        GraphReadout::paint(g, *readout);
}
