#include "Editor/GraphPicture.h"

#include "Instances/LinkedInstances.h"

#include <algorithm>
#include <cmath>
#include <limits>

using SpectrumGeometry::displayedDecibels;
using SpectrumGeometry::silenceDecibels;
using SpectrumGeometry::tiltedDecibels;

GraphPicture::GraphPicture(std::shared_ptr<EQOptimizedProcessor> sharedController,
                           std::shared_ptr<DisplaySettings> sharedSettings,
                           std::function<double()> secondsNow)
    : controller(std::move(sharedController)), settings(std::move(sharedSettings)),
      clock(std::move(secondsNow))
{
}

void GraphPicture::resize(int bandCount)
{
    // Read the generation first: a rebuild in between makes the next update refresh again.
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
    compareOn = false;
    compareSignal = false;
    comparePeakHold.reset();
    // A new layout: the frozen picture, the average and the peaks belong to the old one.
    frozen = false;
    average.reset();
    averageDecibels.clear();
    refreshTilts();
    refreshReference();
}

GraphPicture::Changes GraphPicture::update()
{
    Changes changes;
    changes.layout =
        controller->getLayoutGeneration() != layoutGeneration || controller->getNumBands() != levels.size();
    if (changes.layout)
        resize(static_cast<int>(controller->getNumBands()));
    const auto settingsChanges = takeSettings();
    changes.settings = settingsChanges.settings;
    changes.scale = settingsChanges.scale;
    changes.spectrogram = settingsChanges.spectrogram;

    // Peak marks start afresh whenever they are switched on and with every new layout.
    const bool wantPeaks = settings->peakHold.load();
    changes.peaksSwitched = wantPeaks != peaksOn;
    if (changes.peaksSwitched || changes.layout)
    {
        peakHold.reset();
        comparePeakHold.reset();
    }
    peaksOn = wantPeaks;

    const auto updates = controller->getNumLevelUpdates();
    changes.levels = updates != levelUpdatesSeen;
    changes.now = clock();
    if (!changes.levels)
        return changes;
    auto& into = frozen ? liveLevels : levels;
    controller->getLevels(into, frozen ? liveLevelChanges : levelChanges);
    levelUpdatesSeen = updates;
    if (averageShown)
        average.add(into);
    if (!frozen)
    {
        if (averageShown)
            refreshAverageLine();
        if (peaksOn)
            takePeaks(changes.now);
        averageToneEnergies();
        takeCompareLevels(changes.now);
        takeLinkedLevels();
        // The band correlation of a stereo input, while chosen.
        if (settings->get(DisplayChoice::bandCorrelation) == 0 || settings->inputChannels.load() < 2 ||
            !controller->getBandCorrelation(bandCorrelation))
            bandCorrelation.clear();
    }
    return changes;
}

GraphPicture::Changes GraphPicture::takeSettings()
{
    Changes changes;
    const auto range = DisplaySettings::rangeAt(settings->range.load());
    const SpectrumGeometry::Scale newScale{range.top, range.top - range.bottom};
    if (newScale.top != scale.top || newScale.range != scale.range)
    {
        scale = newScale;
        changes.scale = true;
    }
    if (const float newTilt = DisplaySettings::tiltAt(settings->tilt.load()); newTilt != tilt)
    {
        // Peak marks were taken at the old tilt: they start again.
        tilt = newTilt;
        refreshTilts();
        peakHold.reset();
        changes.settings = true;
    }
    const auto take = [&changes](auto& held, auto wanted)
    {
        if (wanted != held)
        {
            held = wanted;
            changes.settings = true;
        }
    };
    take(steady, settings->steadyColour.load());
    take(labelCount, DisplaySettings::peakLabelCountAt(settings->peakLabels.load()));
    take(notes, settings->noteAxis.load());
    take(correlationColour, settings->get(DisplayChoice::correlationStyle) != 0);
    take(differenceChosen, settings->difference.load());
    const bool wantSpectrogram = wholeSpectrogramSeconds || settings->spectrogram.load();
    const double seconds = wholeSpectrogramSeconds
                               ? *wholeSpectrogramSeconds
                               : DisplaySettings::spectrogramSecondsAt(settings->spectrogramSpan.load());
    if (wantSpectrogram != spectrogramOn || seconds != spectrogramSpan)
    {
        spectrogramOn = wantSpectrogram;
        spectrogramSpan = seconds;
        changes.spectrogram = true;
    }
    if (const bool wantAverage = settings->average.load(); wantAverage != averageShown)
    {
        // Switched on, the average starts from the next update.
        averageShown = wantAverage;
        resetAverage();
        changes.settings = true;
    }
    if (settings->getReferenceGeneration() != referenceGenerationSeen)
    {
        refreshReference();
        changes.settings = true;
    }
    changes.settings = changes.settings || changes.scale || changes.spectrogram;
    return changes;
}

GraphPicture::Changes GraphPicture::showWholeSpectrogram(double seconds)
{
    wholeSpectrogramSeconds = seconds > 0.0 ? seconds : 0.01;
    return takeSettings();
}

bool GraphPicture::setFrozen(bool shouldFreeze)
{
    if (shouldFreeze == frozen)
        return false;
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
        if (peaksOn)
            takePeaks(clock());
    }
    return true;
}

void GraphPicture::refreshTilts()
{
    bandTilts.clear();
    if (tilt == 0.0f)
        return;
    for (const auto& band : layout.bands)
        bandTilts.push_back(SpectrumGeometry::tiltDecibels(band.centreFrequency, tilt));
}

void GraphPicture::resetAverage()
{
    average.reset();
    refreshAverageLine();
}

void GraphPicture::refreshAverageLine()
{
    averageDecibels.clear();
    if (!averageShown)
        return;
    for (const float level : average.levels())
        averageDecibels.push_back(displayedDecibels(level, levelGain));
}

void GraphPicture::takePeaks(double now)
{
    peakDecibels.resize(levels.size());
    for (size_t band = 0; band < levels.size(); ++band)
        peakDecibels[band] = drawnDecibels(band);
    peakHold.update(peakDecibels, now);
}

void GraphPicture::takeCompareLevels(double now)
{
    compareOn = controller->getCompareLevels(compareLevels, compareChanges);
    // Without a signal on the compare input (a host that feeds it nothing) it is neither drawn nor
    // read out: its levels would only be silence.
    compareSignal = compareOn && controller->compareHasSignal();
    compareDecibels.clear();
    if (!compareSignal)
        return;
    for (const float level : compareLevels)
        compareDecibels.push_back(displayedDecibels(level, levelGain));
    if (peaksOn)
    {
        comparePeakDecibels.resize(compareDecibels.size());
        for (size_t band = 0; band < compareDecibels.size(); ++band)
            comparePeakDecibels[band] = lineDecibels(compareDecibels, band);
        comparePeakHold.update(comparePeakDecibels, now);
    }
}

void GraphPicture::takeLinkedLevels()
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

void GraphPicture::refreshReference()
{
    referenceGenerationSeen = settings->getReferenceGeneration();
    auto reference = settings->getReference();
    if (!levels.empty() && reference.resolution == layout.resolution &&
        reference.decibels.size() == levels.size())
        referenceDecibels = std::move(reference.decibels);
    else
        referenceDecibels.clear();
}

bool GraphPicture::referenceIsForAnotherLayout() const
{
    return referenceDecibels.empty() && !settings->getReference().decibels.empty();
}

void GraphPicture::captureReference()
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

juce::String GraphPicture::levelsCsv() const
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

float GraphPicture::drawnDecibels(size_t band) const noexcept
{
    return tiltedDecibels(displayedDecibels(levels[band], levelGain), bandTilt(band));
}

float GraphPicture::lineDecibels(const std::vector<float>& decibels, size_t band) const noexcept
{
    return tiltedDecibels(decibels[band], bandTilt(band));
}

float GraphPicture::bandTilt(size_t band) const noexcept
{
    return band < bandTilts.size() ? bandTilts[band] : 0.0f;
}

bool GraphPicture::showsDifference() const noexcept
{
    return differenceChosen && compareOn && compareDecibels.size() == levels.size() && !levels.empty();
}

float GraphPicture::differenceDecibels(size_t band) const noexcept
{
    // Tilt and display gain apply to both alike, so they cancel; silence against silence is 0.
    return displayedDecibels(levels[band], levelGain) - compareDecibels[band];
}

size_t GraphPicture::columnBand(int x, int width, const float* drawnBands) const noexcept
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

std::vector<float> GraphPicture::columnDecibels(int width) const
{
    const auto shape = SpectrumGeometry::barsFor(width, levels.size());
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

void GraphPicture::averageToneEnergies()
{
    if (labelCount <= 0)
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

const BandResponses& GraphPicture::bandResponses() const
{
    if (!responses)
        responses.emplace(layout, controller->getSharpBands());
    return *responses;
}

std::vector<GraphPicture::LabelledPeak> GraphPicture::labelledPeaks() const
{
    const size_t n = std::min(levels.size(), layout.bands.size());
    if (labelCount <= 0 || n == 0)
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
         PeakLabels::strongestPeaks(drawn, static_cast<size_t>(labelCount), scale.bottom()))
    {
        const double frequency = PeakLabels::toneFrequency(measured, centres, bandResponses(), band);
        const float level =
            levels[band] > 0.0f ? 20.0f * std::log10(levels[band]) : -std::numeric_limits<float>::infinity();
        peaks.push_back({band, frequency, SpectrumGeometry::nearestNote(frequency), level});
    }
    return peaks;
}
