#include "Editor/SpectrumGraphComponent.h"

#include "Analysis/SmoothedLevels.h"
#include "Instances/LinkedInstances.h"

#include "Editor/GraphLinePainter.h"
#include "Editor/X11Desktop.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const juce::Colour backgroundColour(0xff080808);
using SpectrumGeometry::displayedDecibels;
using SpectrumGeometry::silenceDecibels;
using SpectrumGeometry::tiltedDecibels;
const juce::Colour peakMarkColour(0xffe8e8e8);
const juce::Colour averageLineColour(0xffffd040);
const juce::Colour referenceLineColour(0xff40d0ff);
const juce::Colour compareLineColour(0xffff6ad5);
/** The linked instances' lines, in the order they were linked. */
const juce::uint32 linkedLineColours[] = {0xff80ff80, 0xffffa040, 0xffa0a0ff, 0xffff7070,
                                          0xff70ffff, 0xffffff70, 0xffd070ff, 0xffc0c0c0};
/** The difference view's scale: +24 dB at the top, -24 dB at the bottom. */
const SpectrumGeometry::Scale differenceScale{24.0f, 48.0f};
/** Repaints for falling peak marks when no new levels come (the audio stopped): 50 a second. */
constexpr double peakRepaintInterval = 0.02;
} // namespace

SpectrumGraphComponent::SpectrumGraphComponent(std::shared_ptr<EQOptimizedProcessor> sharedController,
                                               int bandCount, std::shared_ptr<DisplaySettings> sharedSettings)
    : controller(std::move(sharedController)),
      settings(sharedSettings != nullptr ? std::move(sharedSettings) : std::make_shared<DisplaySettings>()),
      clock([] { return juce::Time::getMillisecondCounterHiRes() * 0.001; })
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
    // All on the message thread, as paint, which reads these: nothing to lock.
    {
        // Read the generation first: a rebuild in between makes the next tick refresh again.
        layoutGeneration = controller->getLayoutGeneration();
        const int resolution = controller->getResolution();
        layout = controller->getBandLayout();
        // Before the first prepare there is no rate and no grid: the axis shows the 48 kHz one.
        nominalLayout = BandLayout(resolution);
        if (layout.bands.empty() && layout.sampleRate <= 0.0)
            nominalLayout.computeBands(48000.0);
        levelGain = SpectrumGeometry::levelGainFor(resolution);
        responses.reset();
        toneEnergies.clear();
        levels.assign(static_cast<size_t>(std::max(bandCount, 0)), 0.0f);
        levelChanges.assign(levels.size(), 0.0f);
        liveLevels = levels;
        liveLevelChanges = levelChanges;
        levelUpdatesSeen = 0;
        compareLevels.assign(levels.size(), 0.0f);
        compareChanges.assign(levels.size(), 0.0f);
        compareDecibels.clear();
        comparing = false;
        compareSignal = false;
        comparePeakHold.reset();
    }
    // A new layout: the frozen picture, the average and the peaks belong to the old one.
    frozen = false;
    average.reset();
    averageDecibels.clear();
    refreshTilts();
    refreshReference();
}

void SpectrumGraphComponent::refreshTilts()
{
    bandTilts.clear();
    if (tilt == 0.0f)
        return;
    for (const auto& band : layout.bands)
        bandTilts.push_back(SpectrumGeometry::tiltDecibels(band.centreFrequency, tilt));
}

void SpectrumGraphComponent::refreshAverageLine()
{
    averageDecibels.clear();
    if (!averageShown)
        return;
    for (const float level : average.levels())
        averageDecibels.push_back(displayedDecibels(level, levelGain));
}

void SpectrumGraphComponent::takeCompareLevels(double now)
{
    comparing = controller->getCompareLevels(compareLevels, compareChanges);
    // Without a signal on the compare input (a host that feeds it nothing) it is neither drawn nor
    // read out: its levels would only be silence.
    compareSignal = comparing && controller->compareHasSignal();
    compareDecibels.clear();
    if (!compareSignal)
        return;
    for (const float level : compareLevels)
        compareDecibels.push_back(displayedDecibels(level, levelGain));
    if (peaksShown)
    {
        comparePeakDecibels.resize(compareDecibels.size());
        for (size_t band = 0; band < compareDecibels.size(); ++band)
            comparePeakDecibels[band] = lineDecibels(compareDecibels, band);
        comparePeakHold.update(comparePeakDecibels, now);
    }
}

void SpectrumGraphComponent::takeLinkedLevels()
{
    linkedNames.clear();
    linkedDecibels.clear();
    auto links = settings->getLinked();
    bool resolved = false;
    for (auto& link : links)
    {
        const auto other = LinkedInstances::shared().find(link);
        if (!other)
            continue;
        if (link.identity.empty())
        {
            // A link saved by name alone keeps the instance it found by its identity from now on.
            link = {other->identity, {}};
            resolved = true;
        }
        const auto analysis = other->analysis.lock();
        if (analysis == nullptr || analysis == controller || analysis->getResolution() != layout.resolution ||
            analysis->getNumBands() != levels.size() || levels.empty())
            continue;
        std::vector<float> otherLevels(levels.size()), otherChanges(levels.size());
        analysis->getLevels(otherLevels, otherChanges);
        std::vector<float> decibels;
        decibels.reserve(otherLevels.size());
        for (const float level : otherLevels)
            decibels.push_back(displayedDecibels(level, levelGain));
        linkedNames.push_back(other->name);
        linkedDecibels.push_back(std::move(decibels));
    }
    if (resolved)
        settings->setLinked(links);
}

void SpectrumGraphComponent::renameInstance(const std::string& name)
{
    const auto given = LinkedInstances::shared().rename(settings->instanceId.load(), name);
    settings->setInstanceName(given);
}

void SpectrumGraphComponent::askForInstanceName()
{
    auto* dialog = new juce::AlertWindow(
        "Rename this instance",
        "Other instances list this one by this name:", juce::MessageBoxIconType::NoIcon, this);
    dialog->addTextEditor("name",
                          juce::String(LinkedInstances::shared().nameOf(settings->instanceId.load())));
    dialog->addButton("Rename", 1, juce::KeyPress(juce::KeyPress::returnKey));
    dialog->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    juce::Component::SafePointer<SpectrumGraphComponent> graph(this);
    dialog->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [graph, dialog](int result)
                                {
                                    const auto name = dialog->getTextEditorContents("name").trim();
                                    if (result == 1 && graph != nullptr && name.isNotEmpty())
                                        graph->renameInstance(name.toStdString());
                                }),
                            true);
}

void SpectrumGraphComponent::refreshReference()
{
    referenceGenerationSeen = settings->getReferenceGeneration();
    auto reference = settings->getReference();
    if (!levels.empty() && reference.resolution == layout.resolution &&
        reference.decibels.size() == levels.size())
        referenceDecibels = std::move(reference.decibels);
    else
        referenceDecibels.clear();
}

bool SpectrumGraphComponent::referenceIsForAnotherLayout() const
{
    return referenceDecibels.empty() && !settings->getReference().decibels.empty();
}

void SpectrumGraphComponent::captureReference()
{
    if (levels.empty())
        return;
    DisplaySettings::Reference reference;
    reference.resolution = layout.resolution;
    if (!averageDecibels.empty())
        reference.decibels = averageDecibels;
    else
        for (const float level : levels)
            reference.decibels.push_back(displayedDecibels(level, levelGain));
    settings->setReference(std::move(reference));
    refreshReference();
}

bool SpectrumGraphComponent::takeSettings()
{
    bool changed = false;
    const auto range = DisplaySettings::rangeAt(settings->range.load());
    const SpectrumGeometry::Scale newScale{range.top, range.top - range.bottom};
    if (newScale.top != scale.top || newScale.range != scale.range)
    {
        scale = newScale;
        spectrogram.recolour(scale);
        changed = true;
    }
    if (const float newTilt = DisplaySettings::tiltAt(settings->tilt.load()); newTilt != tilt)
    {
        // Peak marks were taken at the old tilt: they start again.
        tilt = newTilt;
        refreshTilts();
        peakHold.reset();
        changed = true;
    }
    if (const bool steady = settings->steadyColour.load(); steady != steadyColour)
    {
        steadyColour = steady;
        changed = true;
    }
    if (const int count = DisplaySettings::peakLabelCountAt(settings->peakLabels.load());
        count != peakLabelCount)
    {
        peakLabelCount = count;
        changed = true;
    }
    if (const bool notes = settings->noteAxis.load(); notes != noteAxis)
    {
        noteAxis = notes;
        changed = true;
    }
    if (const bool wantDifference = settings->difference.load(); wantDifference != differenceShown)
    {
        differenceShown = wantDifference;
        changed = true;
    }
    const bool wantSpectrogram = wholeSpectrogramSeconds || settings->spectrogram.load();
    const double seconds = wholeSpectrogramSeconds
                               ? *wholeSpectrogramSeconds
                               : DisplaySettings::spectrogramSecondsAt(settings->spectrogramSpan.load());
    if (wantSpectrogram != spectrogramShown || seconds != spectrogramSeconds)
    {
        spectrogramShown = wantSpectrogram;
        spectrogramSeconds = seconds;
        resetSpectrogram(true);
        changed = true;
    }
    if (const bool wantAverage = settings->average.load(); wantAverage != averageShown)
    {
        // Switched on, the average starts from the next update.
        averageShown = wantAverage;
        average.reset();
        refreshAverageLine();
        changed = true;
    }
    if (settings->getReferenceGeneration() != referenceGenerationSeen)
    {
        refreshReference();
        changed = true;
    }
    return changed;
}

void SpectrumGraphComponent::setFrozen(bool shouldFreeze)
{
    if (shouldFreeze == frozen)
        return;
    frozen = shouldFreeze;
    if (frozen)
    {
        frozenAt = clock();
        liveLevels = levels;
        liveLevelChanges = levelChanges;
    }
    else
    {
        // The newest levels at once, not at the next update.
        levels = liveLevels;
        levelChanges = liveLevelChanges;
        refreshAverageLine();
        if (peaksShown)
            takePeaks(clock());
    }
    ++repaintRequests;
    repaint();
}

double SpectrumGraphComponent::pictureTime() const
{
    return frozen ? frozenAt : clock();
}

void SpectrumGraphComponent::setClock(std::function<double()> secondsNow)
{
    clock = std::move(secondsNow);
}

void SpectrumGraphComponent::takePeaks(double now)
{
    peakDecibels.resize(levels.size());
    for (size_t band = 0; band < levels.size(); ++band)
        peakDecibels[band] = drawnDecibels(band);
    peakHold.update(peakDecibels, now);
}

void SpectrumGraphComponent::timerCallback()
{
    // Repaint only for something new: a new layout (other band count, rate or resolution), which
    // starts from empty buffers, or a level update of the controller (one every 10 ms or more).
    const bool newLayout =
        controller->getLayoutGeneration() != layoutGeneration || controller->getNumBands() != levels.size();
    if (newLayout)
        resizeBuffers(static_cast<int>(controller->getNumBands()));
    const bool newSettings = takeSettings();

    // Peak marks start afresh whenever they are switched on and with every new layout.
    const bool wantPeaks = settings->peakHold.load();
    const bool peaksSwitched = wantPeaks != peaksShown;
    if (peaksSwitched || newLayout)
    {
        peakHold.reset();
        comparePeakHold.reset();
    }
    peaksShown = wantPeaks;

    const auto updates = controller->getNumLevelUpdates();
    const bool newLevels = updates != levelUpdatesSeen;
    const double now = clock();
    if (newLayout)
        resetSpectrogram(true);
    if (newLevels)
    {
        // Frozen, the picture keeps its levels; the average goes on counting.
        auto& into = frozen ? liveLevels : levels;
        controller->getLevels(into, frozen ? liveLevelChanges : levelChanges);
        levelUpdatesSeen = updates;
        if (averageShown)
            average.add(into);
        if (!frozen)
        {
            if (averageShown)
                refreshAverageLine();
            if (peaksShown)
                takePeaks(now);
            averageToneEnergies();
            takeCompareLevels(now);
            takeLinkedLevels();
            if (spectrogramShown)
                addSpectrogramRows(now);
        }
    }
    dropReadoutIfPointerLeft(now);
    const bool peaksMove =
        peaksShown && !frozen && now - lastPeakRepaint >= peakRepaintInterval && peakHold.isMoving(now);
    if (newLayout || newSettings || (newLevels && !frozen) || peaksSwitched || peaksMove)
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
    GraphMenu::State state{
        frozen, !levels.empty(), referenceIsForAnotherLayout(), !referenceDecibels.empty(), comparing, {}};
    const auto linked = settings->getLinked();
    menuIdentities.clear();
    for (const auto& other : LinkedInstances::shared().others(settings->instanceId.load()))
    {
        const auto analysis = other.analysis.lock();
        const bool drawable = analysis != nullptr && analysis->getResolution() == layout.resolution &&
                              analysis->getNumBands() == levels.size();
        const bool isLinked = std::any_of(linked.begin(), linked.end(),
                                          [&](const DisplaySettings::Link& link) {
                                              return link.identity == other.identity ||
                                                     (link.identity.empty() && link.name == other.name);
                                          });
        state.instances.push_back({other.name, isLinked, drawable});
        menuIdentities.push_back(other.identity);
    }
    menuInstances = state.instances;
    return GraphMenu::create(*settings, state);
}

void SpectrumGraphComponent::contextMenuItemChosen(int itemId)
{
    if (GraphMenu::choose(*settings, itemId))
    {
        // Choices the processor applies (channel, sharp bands) it takes up on its timer.
    }
    else if (itemId == resetPeaksItem)
        peakHold.reset();
    else if (itemId >= firstLinkedItem && itemId < firstLinkedItem + static_cast<int>(menuInstances.size()))
    {
        const auto index = static_cast<size_t>(itemId - firstLinkedItem);
        const auto& name = menuInstances[index].name;
        const auto& identity = menuIdentities[index];
        auto linked = settings->getLinked();
        const auto it =
            std::find_if(linked.begin(), linked.end(),
                         [&](const DisplaySettings::Link& link) {
                             return link.identity == identity || (link.identity.empty() && link.name == name);
                         });
        if (it != linked.end())
            linked.erase(it);
        else if (linked.size() < DisplaySettings::maxLinked)
            linked.push_back({identity, {}});
        settings->setLinked(linked);
        takeLinkedLevels();
    }
    else if (itemId == renameItem)
        askForInstanceName();
    else if (itemId == freezeItem)
        setFrozen(!frozen);
    else if (itemId == resetAverageItem)
    {
        average.reset();
        refreshAverageLine();
    }
    else if (itemId == captureReferenceItem)
        captureReference();
    else if (itemId == clearReferenceItem)
        settings->setReference({});
    else if (itemId == copyLevelsItem)
        juce::SystemClipboard::copyTextToClipboard(levelsCsv());
    else
        return;
    timerCallback();
    repaint();
}

juce::String SpectrumGraphComponent::levelsCsv() const
{
    juce::String csv = "band,centre_hz,dbfs,drawn_db,average_db,reference_db\n";
    const auto decibels = [](float value)
    {
        return value > silenceDecibels ? juce::String(value, 2) : juce::String();
    };
    for (size_t band = 0; band < levels.size() && band < layout.bands.size(); ++band)
    {
        const float level = levels[band];
        csv << juce::String(band + 1) << "," << juce::String(layout.bands[band].centreFrequency, 3) << ","
            << (level > 0.0f ? juce::String(20.0 * std::log10(static_cast<double>(level)), 2)
                             : juce::String("-inf"))
            << "," << decibels(drawnDecibels(band)) << ","
            << (averageDecibels.empty() ? juce::String() : decibels(lineDecibels(averageDecibels, band)))
            << ","
            << (referenceDecibels.empty() ? juce::String() : decibels(lineDecibels(referenceDecibels, band)))
            << "\n";
    }
    return csv;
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

SpectrumGeometry::Bars SpectrumGraphComponent::geometry(int width) const noexcept
{
    return SpectrumGeometry::barsFor(width, levels.size());
}

size_t SpectrumGraphComponent::columnBand(int x, int width, const float* drawnBands) const noexcept
{
    // The highest as drawn (tilt included); of equal ones the strongest level, then the first.
    const auto [first, end] = SpectrumGeometry::columnBands(x, width, levels.size());
    const auto drawnAt = [&](size_t band)
    {
        return drawnBands != nullptr ? drawnBands[band] : drawnDecibels(band);
    };
    size_t band = first;
    float highest = drawnAt(first);
    for (size_t candidate = first + 1; candidate < end; ++candidate)
    {
        const float drawn = drawnAt(candidate);
        if (drawn > highest || (drawn == highest && levels[candidate] > levels[band]))
        {
            band = candidate;
            highest = drawn;
        }
    }
    return band;
}

std::optional<size_t> SpectrumGraphComponent::bandAt(float x) const noexcept
{
    const int width = getWidth();
    if (levels.empty() || width <= 0 || x < 0.0f || x >= static_cast<float>(width))
        return std::nullopt;
    const auto shape = geometry(width);
    if (shape.columns)
        return columnBand(static_cast<int>(x), width);
    return std::min(static_cast<size_t>(x / (shape.barWidth + shape.gap)), levels.size() - 1);
}

std::optional<SpectrumGraphComponent::Readout> SpectrumGraphComponent::getReadout() const
{
    if (!pointer || pointer->y < 0.0f || pointer->y >= static_cast<float>(getHeight()))
        return std::nullopt;
    const auto band = bandAt(pointer->x);
    if (!band || *band >= layout.bands.size())
        return std::nullopt;

    Readout readout;
    readout.band = *band;
    const double centre = layout.bands[*band].centreFrequency;
    if (spectrogramShown)
    {
        // The band, how long ago and the level there.
        const auto value =
            spectrogram.valueAt(static_cast<int>(pointer->x), static_cast<int>(std::floor(pointer->y)));
        if (!value)
            return std::nullopt;
        readout.lines.add(GraphReadout::frequencyText(centre));
        readout.lines.add(juce::String(value->second, 1) + " s ago");
        readout.lines.add(value->first > SpectrumGeometry::silenceDecibels
                              ? juce::String(value->first, 1) + " dB"
                              : juce::String("silence"));
        readout.lines.add(GraphReadout::noteName(centre));
        readout.box = GraphReadout::boxFor(readout.lines, *pointer, static_cast<float>(getWidth()),
                                           static_cast<float>(getHeight()));
        return readout;
    }
    const float level = levels[*band];
    readout.lines.add(GraphReadout::frequencyText(centre));
    readout.lines.add(juce::String(drawnDecibels(*band), 1) + " dB");
    readout.lines.add(level > 0.0f ? juce::String(20.0 * std::log10(static_cast<double>(level)), 1) + " dBFS"
                                   : juce::String("-inf dBFS"));
    readout.lines.add(GraphReadout::noteName(centre));
    const std::pair<ChannelView, const char*> channelNames[] = {{ChannelView::left, "Left channel"},
                                                                {ChannelView::right, "Right channel"},
                                                                {ChannelView::side, "Side"}};
    for (const auto& [view, name] : channelNames)
        if (view == controller->getChannelView() && settings->inputChannels.load() >= 2) // mono: the mean
            readout.lines.add(name);
    if (!averageDecibels.empty())
        readout.lines.add("average " + juce::String(lineDecibels(averageDecibels, *band), 1) + " dB");
    if (!referenceDecibels.empty())
        readout.lines.add("reference " + juce::String(lineDecibels(referenceDecibels, *band), 1) + " dB");
    if (compareDecibels.size() == levels.size() && !compareDecibels.empty())
    {
        readout.lines.add("compare " + juce::String(lineDecibels(compareDecibels, *band), 1) + " dB");
        readout.lines.add("difference " + juce::String(differenceDecibels(*band), 1) + " dB");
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
    resetSpectrogram(false);
}

void SpectrumGraphComponent::showWholeSpectrogram(double seconds)
{
    wholeSpectrogramSeconds = seconds > 0.0 ? seconds : 0.01;
    takeSettings();
}

void SpectrumGraphComponent::resetSpectrogram(bool always)
{
    const int width = spectrogramShown ? getWidth() : 0;
    const int height = spectrogramShown ? std::max(getHeight() - GraphTextPainter::axisHeight, 0) : 0;
    if (always || width != spectrogram.getWidth() || height != spectrogram.getHeight())
    {
        spectrogram.reset(width, height, spectrogramSeconds, scale);
        lastSpectrogramTime = -1.0;
    }
}

void SpectrumGraphComponent::addSpectrogramRows(double now)
{
    // The time since the last levels, a level update's at the start; a long pause (the audio
    // stopped) counts as a quarter of a second, so the picture does not fill with one row's levels.
    constexpr double firstInterval = static_cast<double>(SmoothedLevels::updateIntervalMs) / 1000.0;
    const double elapsed =
        lastSpectrogramTime < 0.0 ? firstInterval : std::min(now - lastSpectrogramTime, 0.25);
    lastSpectrogramTime = now;
    if (spectrogram.getWidth() > 0 && levels.size() == layout.bands.size() && !levels.empty())
    {
        // The levels are worked out into columns only for an update that makes a row (a row
        // spans many updates when the picture covers a long time).
        if (spectrogram.wouldAddRow(elapsed))
            spectrogram.add(columnDecibels(spectrogram.getWidth()), elapsed, scale);
        else
            spectrogram.addTime(elapsed);
    }
}

std::vector<float> SpectrumGraphComponent::columnDecibels(int width) const
{
    const auto shape = geometry(width);
    const float pitch = shape.barWidth + shape.gap;
    // Each band's drawn level once (a logarithm each), not once per column it covers.
    std::vector<float> drawn(levels.size());
    for (size_t band = 0; band < levels.size(); ++band)
        drawn[band] = drawnDecibels(band);
    std::vector<float> decibels(static_cast<size_t>(std::max(width, 0)));
    for (int x = 0; x < width; ++x)
    {
        const size_t band =
            shape.columns ? columnBand(x, width, drawn.data())
                          : std::min(static_cast<size_t>(static_cast<float>(x) / pitch), levels.size() - 1);
        decibels[static_cast<size_t>(x)] = drawn[band];
    }
    return decibels;
}

bool SpectrumGraphComponent::showsDifference() const noexcept
{
    return differenceShown && comparing && compareDecibels.size() == levels.size() && !levels.empty();
}

float SpectrumGraphComponent::differenceDecibels(size_t band) const noexcept
{
    // Tilt and display gain apply to both alike, so they cancel; silence against silence is 0.
    return displayedDecibels(levels[band], levelGain) - compareDecibels[band];
}

void SpectrumGraphComponent::paintDifference(juce::Graphics& g, int width, int height)
{
    const float pxPerDb = differenceScale.pixelsPerDecibel(height);
    const float zero = differenceScale.y(0.0f, pxPerDb);
    const auto shape = geometry(width);
    const auto span = [&](size_t band)
    {
        const float y = differenceScale.y(
            std::clamp(differenceDecibels(band), differenceScale.bottom(), differenceScale.top), pxPerDb);
        return std::make_pair(std::min(y, zero), std::max(std::abs(y - zero), 1.0f));
    };
    if (shape.columns)
        for (int x = 0; x < width; ++x)
        {
            const size_t band = columnBand(x, width);
            const auto [top, extent] = span(band);
            g.setColour(bandColour(band));
            g.fillRect(juce::Rectangle<float>(static_cast<float>(x), top, 1.0f, extent));
        }
    else
        for (size_t band = 0; band < levels.size(); ++band)
        {
            const auto [top, extent] = span(band);
            g.setColour(bandColour(band));
            g.fillRect(juce::Rectangle<float>(static_cast<float>(band) * (shape.barWidth + shape.gap), top,
                                              shape.barWidth, extent));
        }
    g.setColour(juce::Colours::white.withAlpha(0.6f));
    g.fillRect(juce::Rectangle<float>(0.0f, static_cast<float>(static_cast<int>(zero)),
                                      static_cast<float>(width), 1.0f));
    paintAxis(g, layout, shape, width, height);
    text.paintDecibelScale(g, differenceScale, pxPerDb, height);
    text.paintStatus(g, statusWords(), width);
    if (const auto readout = getReadout())
        GraphReadout::paint(g, *readout);
}

void SpectrumGraphComponent::paintSpectrogram(juce::Graphics& g, int width, int height)
{
    const int areaHeight = std::max(height - GraphTextPainter::axisHeight, 0);
    spectrogram.paint(g, {0, 0});
    if (!levels.empty())
        paintAxis(g, layout, geometry(width), width, height);
    else if (!nominalLayout.bands.empty())
        paintAxis(g, nominalLayout, SpectrumGeometry::barsFor(width, nominalLayout.bands.size()), width,
                  height);
    else
        text.forgetLabels();
    // The analyser's whole input: seconds from its start, the picture's time at the top.
    text.paintTimeAxis(g, spectrogramSeconds, areaHeight,
                       wholeSpectrogramSeconds ? std::optional<double>(lastSpectrogramTime) : std::nullopt);
    text.paintColourBar(g, scale, width, areaHeight);
    text.paintStatus(g, statusWords(), width);
    if (const auto readout = getReadout())
        GraphReadout::paint(g, *readout);
}

juce::Colour SpectrumGraphComponent::bandColour(size_t band) const
{
    const auto colour =
        steadyColour ? SpectrumGeometry::steadyBandColour(band, levels.size(), drawnDecibels(band), scale)
                     : SpectrumGeometry::bandColour(band, levels.size(), levelChanges[band]);
    return juce::Colour(colour.hue, colour.saturation, colour.brightness, static_cast<juce::uint8>(255));
}

float SpectrumGraphComponent::drawnDecibels(size_t band) const noexcept
{
    return tiltedDecibels(displayedDecibels(levels[band], levelGain), bandTilt(band));
}

float SpectrumGraphComponent::lineDecibels(const std::vector<float>& decibels, size_t band) const noexcept
{
    return tiltedDecibels(decibels[band], bandTilt(band));
}

float SpectrumGraphComponent::bandTilt(size_t band) const noexcept
{
    return band < bandTilts.size() ? bandTilts[band] : 0.0f;
}

float SpectrumGraphComponent::barTop(size_t band, float pxPerDb) const
{
    return scale.y(drawnDecibels(band), pxPerDb);
}

void SpectrumGraphComponent::paint(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    g.fillAll(backgroundColour);

    const float bottom = static_cast<float>(std::max(height, 2));
    const float pxPerDb = scale.pixelsPerDecibel(height);
    text.begin();
    if (spectrogramShown && width > 0)
    {
        paintSpectrogram(g, width, height);
        return;
    }
    if (showsDifference() && width > 0)
    {
        paintDifference(g, width, height);
        return;
    }

    if (!levels.empty() && width > 0)
    {
        const auto shape = geometry(width);
        if (shape.columns)
            paintColumns(g, width, bottom, pxPerDb);
        else
            paintBars(g, shape.gap, shape.barWidth, bottom, pxPerDb);
        if (peaksShown && peakHold.size() == levels.size())
            paintPeakMarks(g, shape, width, pxPerDb);
        if (averageDecibels.size() == levels.size())
            paintLine(g, averageDecibels, averageLineColour, shape, width, pxPerDb);
        if (referenceDecibels.size() == levels.size())
            paintLine(g, referenceDecibels, referenceLineColour, shape, width, pxPerDb);
        for (size_t line = 0; line < linkedDecibels.size(); ++line)
            if (linkedDecibels[line].size() == levels.size())
                paintLine(g, linkedDecibels[line],
                          juce::Colour(linkedLineColours[line % std::size(linkedLineColours)]), shape, width,
                          pxPerDb);
        if (compareDecibels.size() == levels.size())
        {
            paintLine(g, compareDecibels, compareLineColour, shape, width, pxPerDb);
            if (peaksShown && comparePeakHold.size() == levels.size())
            {
                const double now = pictureTime();
                g.setColour(compareLineColour);
                GraphLinePainter::paintMarks(g, shape, width, levels.size(), scale, pxPerDb,
                                             [&](size_t band) { return comparePeakHold.markAt(band, now); });
            }
        }
        // The axis and labels over everything drawn, so they stay readable.
        paintAxis(g, layout, shape, width, height);
    }

    if (levels.empty() && width > 0 && !nominalLayout.bands.empty())
    {
        // No audio yet (the host has not started it): the frequency axis of the grid as it would
        // be at 48 kHz, so the graph is never blank.
        paintAxis(g, nominalLayout, SpectrumGeometry::barsFor(width, nominalLayout.bands.size()), width,
                  height);
    }
    else if (levels.empty() || width <= 0)
        text.forgetLabels();
    text.paintDecibelScale(g, scale, pxPerDb, height);
    text.paintStatus(g, statusWords(), width);
    // Peak labels last, clear of every other text.
    if (peakLabelCount > 0 && !levels.empty() && width > 0)
        paintPeakLabels(g, geometry(width), width, height, pxPerDb);
    if (const auto readout = getReadout())
        GraphReadout::paint(g, *readout);
}

float SpectrumGraphComponent::bandX(double position, const SpectrumGeometry::Bars& shape, int width,
                                    size_t numBands) noexcept
{
    if (shape.columns)
        return static_cast<float>((position + 0.5) * static_cast<double>(width) /
                                  static_cast<double>(numBands));
    return static_cast<float>(position) * (shape.barWidth + shape.gap) + shape.barWidth * 0.5f;
}

void SpectrumGraphComponent::paintAxis(juce::Graphics& g, const BandLayout& axisLayout,
                                       const SpectrumGeometry::Bars& shape, int width, int height)
{
    if (noteAxis && !axisLayout.bands.empty())
    {
        std::vector<double> centres;
        centres.reserve(axisLayout.bands.size());
        for (const auto& band : axisLayout.bands)
            centres.push_back(band.centreFrequency);
        std::vector<std::pair<std::string, float>> notes;
        for (const auto& [name, frequency] : SpectrumGeometry::noteAxisNotes(centres.front(), centres.back()))
            if (const auto position = SpectrumGeometry::bandPosition(centres, frequency))
                notes.emplace_back(name, bandX(*position, shape, width, centres.size()));
        text.paintNoteAxis(g, notes, width, height);
    }
    else if (shape.columns)
        text.paintColumnsAxis(g, axisLayout, width, height);
    else
        text.paintBarsAxis(g, axisLayout, width, height, shape.gap, shape.barWidth);
}

void SpectrumGraphComponent::averageToneEnergies()
{
    if (peakLabelCount <= 0)
    {
        toneEnergies.clear();
        return;
    }
    // An exponential average over 25 updates (a quarter of a second of 10 ms updates).
    constexpr double weight = 1.0 / 25.0;
    const bool first = toneEnergies.size() != levels.size();
    toneEnergies.resize(levels.size());
    for (size_t band = 0; band < levels.size(); ++band)
    {
        const double energy = static_cast<double>(levels[band]) * static_cast<double>(levels[band]);
        toneEnergies[band] = first ? energy : toneEnergies[band] + weight * (energy - toneEnergies[band]);
    }
}

const BandResponses& SpectrumGraphComponent::bandResponses() const
{
    if (!responses)
        responses.emplace(layout, controller->getSharpBands());
    return *responses;
}

std::vector<SpectrumGraphComponent::LabelledPeak> SpectrumGraphComponent::labelledPeaks() const
{
    const size_t n = std::min(levels.size(), layout.bands.size());
    if (peakLabelCount <= 0 || n == 0)
        return {};
    // Peaks as drawn (tilt included); their tones' frequencies from the levels as measured.
    std::vector<float> drawn(n), measured(n);
    std::vector<double> centres(n);
    for (size_t band = 0; band < n; ++band)
    {
        drawn[band] = drawnDecibels(band);
        const double energy = band < toneEnergies.size()
                                  ? toneEnergies[band]
                                  : static_cast<double>(levels[band]) * static_cast<double>(levels[band]);
        measured[band] = energy > 0.0 ? static_cast<float>(10.0 * std::log10(energy))
                                      : -std::numeric_limits<float>::infinity();
        centres[band] = layout.bands[band].centreFrequency;
    }
    std::vector<LabelledPeak> peaks;
    for (const size_t band :
         PeakLabels::strongestPeaks(drawn, static_cast<size_t>(peakLabelCount), scale.bottom()))
    {
        const double frequency = PeakLabels::toneFrequency(measured, centres, bandResponses(), band);
        const float level =
            levels[band] > 0.0f ? 20.0f * std::log10(levels[band]) : -std::numeric_limits<float>::infinity();
        peaks.push_back({band, frequency, SpectrumGeometry::nearestNote(frequency), level});
    }
    return peaks;
}

void SpectrumGraphComponent::paintPeakLabels(juce::Graphics& g, const SpectrumGeometry::Bars& shape,
                                             int width, int height, float pxPerDb)
{
    const size_t n = std::min(levels.size(), layout.bands.size());
    std::vector<PeakLabels::Wanted> wanted;
    for (const auto& peak : labelledPeaks())
        wanted.push_back(
            {PeakLabels::text(peak.frequency, GraphReadout::frequencyText(peak.frequency).toStdString()),
             bandX(static_cast<double>(peak.band), shape, width, n), barTop(peak.band, pxPerDb)});
    const juce::Font font(GraphTextPainter::labelFontHeight);
    std::vector<PeakLabels::Box> obstacles;
    for (const auto& backing : text.getBackings())
        obstacles.push_back({{}, backing.getX(), backing.getY(), backing.getWidth(), backing.getHeight()});
    for (const auto& area : text.getCovered())
        obstacles.push_back({{}, area.getX(), area.getY(), area.getWidth(), area.getHeight()});
    text.paintPeakLabels(
        g, PeakLabels::place(
               wanted, static_cast<float>(width), 0.0f, static_cast<float>(height), font.getHeight(),
               [&font](const std::string& label) { return font.getStringWidthFloat(juce::String(label)); },
               obstacles));
}

void SpectrumGraphComponent::paintPeakMarks(juce::Graphics& g, const SpectrumGeometry::Bars& shape, int width,
                                            float pxPerDb) const
{
    // None for a band that has shown nothing above silence.
    const double now = pictureTime();
    g.setColour(peakMarkColour);
    GraphLinePainter::paintMarks(g, shape, width, levels.size(), scale, pxPerDb,
                                 [&](size_t band) { return peakHold.markAt(band, now); });
}

void SpectrumGraphComponent::paintBars(juce::Graphics& g, float gap, float barWidth, float bottom,
                                       float pxPerDb) const
{
    const float pitch = barWidth + gap;
    const size_t n = levels.size();
    for (size_t i = 0; i < n; ++i)
    {
        const float top = barTop(i, pxPerDb);
        const float barHeight = std::max(bottom - top, 0.0f);
        g.setColour(bandColour(i));
        g.fillRect(juce::Rectangle<float>(static_cast<float>(i) * pitch, top, barWidth, barHeight));
    }
}

juce::StringArray SpectrumGraphComponent::statusWords() const
{
    juce::StringArray words;
    if (frozen)
        words.add("Frozen");
    words.addArray(GraphMenu::statusWords(*settings));
    if (showsDifference())
        words.add("Main minus compare");
    else if (differenceShown && comparing && !compareSignal)
        words.add("compare: no signal");
    return words;
}

void SpectrumGraphComponent::paintColumns(juce::Graphics& g, int width, float bottom, float pxPerDb) const
{
    for (int x = 0; x < width; ++x)
    {
        // The loudest of the bands that fall on this column, so a tone reads the same wherever
        // it falls; its colour is that band's.
        const size_t band = columnBand(x, width);
        const float top = barTop(band, pxPerDb);
        g.setColour(bandColour(band));
        if (top < bottom)
            g.fillRect(juce::Rectangle<float>(static_cast<float>(x), top, 1.0f, bottom - top));
    }
}

void SpectrumGraphComponent::paintLine(juce::Graphics& g, const std::vector<float>& decibels,
                                       juce::Colour colour, const SpectrumGeometry::Bars& shape, int width,
                                       float pxPerDb) const
{
    g.setColour(colour);
    GraphLinePainter::paintLine(g, shape, width, levels.size(), scale, pxPerDb,
                                [&](size_t band) { return lineDecibels(decibels, band); });
}
