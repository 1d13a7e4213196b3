#pragma once

#include "Analysis/EQOptimizedProcessor.h"
#include "Editor/AverageSpectrum.h"
#include "Editor/PeakHold.h"
#include "Editor/PeakLabels.h"
#include "Editor/SpectrumGeometry.h"
#include "Settings/DisplaySettings.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/** What the graph shows, apart from how it is drawn: the bands' levels as the controller measures
    them (or as they were frozen), their levels as drawn (display gain and tilt), the peaks held,
    the average, the reference, the compare input's line and peaks, the linked instances' lines,
    and the display choices that shape them. It takes them up from the controller and the display
    settings on update(); everything on the message thread, nothing painted here. */
class GraphPicture
{
public:
    /** Shares the controller and the display settings (saved by the processor); the clock gives
        seconds, for peaks that hold and fall and for the frozen picture's time. */
    GraphPicture(std::shared_ptr<EQOptimizedProcessor> controller, std::shared_ptr<DisplaySettings> settings,
                 std::function<double()> clock);

    void setClock(std::function<double()> secondsNow) { clock = std::move(secondsNow); }
    double now() const { return clock(); }

    /** What an update found new. */
    struct Changes
    {
        /** Another band count, rate or resolution: every buffer starts empty. */
        bool layout = false;
        /** A choice that changes the picture. */
        bool settings = false;
        /** Another range of the scale. */
        bool scale = false;
        /** The spectrogram switched, or over another span. */
        bool spectrogram = false;
        /** New levels from the controller. */
        bool levels = false;
        /** Peak marks switched on or off. */
        bool peaksSwitched = false;
        /** The clock when the levels were taken. */
        double now = 0.0;
    };
    /** Takes up a new layout (starting from empty buffers), the settings' choices and the newest
        levels (frozen, the picture keeps its levels and the average goes on counting). */
    Changes update();

    /** Refreshes the layout and level gain from the controller and zeroes bandCount levels; the
        frozen picture, the average and the peaks start afresh. */
    void resize(int bandCount);
    /** Takes up the settings' choices (see Changes). */
    Changes takeSettings();

    /** Stops the picture or, unfrozen, takes the newest levels at once; true when it changed. */
    bool setFrozen(bool shouldFreeze);
    bool isFrozen() const noexcept { return frozen; }
    /** The clock when frozen, otherwise now. */
    double pictureTime() const { return frozen ? frozenAt : clock(); }

    /** Shows the spectrogram whatever the settings say, over the given seconds (the analyser's
        picture of a whole input). */
    Changes showWholeSpectrogram(double seconds);
    bool showsWholeSpectrogram() const noexcept { return wholeSpectrogramSeconds.has_value(); }

    void resetPeaks() { peakHold.reset(); }
    void resetAverage();
    /** Keeps the average line (or, without one, the levels) as the reference, in the settings. */
    void captureReference();
    /** True when the settings hold a reference taken in another layout, which is not drawn. */
    bool referenceIsForAnotherLayout() const;
    /** Takes the linked instances' levels (those at this layout) as lines. */
    void takeLinkedLevels();

    /** The picture's levels as a table: a header line, then per band its number (from 1), centre
        in Hz, level in dBFS, level as drawn, average and reference as drawn (empty when not
        shown). Decimal points in every locale. */
    juce::String levelsCsv() const;

    const BandLayout& getLayout() const noexcept { return layout; }
    /** The grid the axis shows before the first prepare (none once there is a rate). */
    const BandLayout& getNominalLayout() const noexcept { return nominalLayout; }
    EQOptimizedProcessor& getController() const noexcept { return *controller; }
    DisplaySettings& getSettings() const noexcept { return *settings; }

    /** The bands' levels (linear RMS) and their changes since the last update. */
    const std::vector<float>& getLevels() const noexcept { return levels; }
    const std::vector<float>& getLevelChanges() const noexcept { return levelChanges; }
    size_t numBands() const noexcept { return levels.size(); }
    float getLevelGain() const noexcept { return levelGain; }
    const SpectrumGeometry::Scale& getScale() const noexcept { return scale; }

    /** A band's level as drawn: display gain and tilt applied. */
    float drawnDecibels(size_t band) const noexcept;
    /** A line's value per band (average, reference, compare or linked) as drawn: tilt added. */
    float lineDecibels(const std::vector<float>& decibels, size_t band) const noexcept;
    /** A band's main level minus its compare level, in dB. */
    float differenceDecibels(size_t band) const noexcept;
    /** The band a one-pixel column draws: the loudest of those that fall on it (drawnBands: the
        bands' drawn levels when worked out already). */
    size_t columnBand(int x, int width, const float* drawnBands = nullptr) const noexcept;
    /** One drawn level per pixel column: the band a bar or column shows there. */
    std::vector<float> columnDecibels(int width) const;

    /** The average line, the reference, the compare line, in dB as drawn without tilt: empty when
        not shown. */
    const std::vector<float>& getAverageDecibels() const noexcept { return averageDecibels; }
    const std::vector<float>& getReferenceDecibels() const noexcept { return referenceDecibels; }
    const std::vector<float>& getCompareDecibels() const noexcept { return compareDecibels; }
    /** Each band's correlation of left and right (-1 to +1, NaN for none) while the band
        correlation is chosen and the input is stereo; else empty. */
    const std::vector<float>& getBandCorrelation() const noexcept { return bandCorrelation; }
    /** The band correlation drawn as the bars' colour rather than as a line. */
    bool correlationAsColour() const noexcept { return correlationColour; }
    /** The linked instances drawn: their names and their levels in dB as drawn without tilt. */
    const std::vector<std::string>& getLinkedNames() const noexcept { return linkedNames; }
    const std::vector<std::vector<float>>& getLinkedDecibels() const noexcept { return linkedDecibels; }

    bool peaksShown() const noexcept { return peaksOn; }
    const PeakHold& getPeakHold() const noexcept { return peakHold; }
    const PeakHold& getComparePeakHold() const noexcept { return comparePeakHold; }

    bool steadyColour() const noexcept { return steady; }
    bool noteAxis() const noexcept { return notes; }
    /** How many peaks are labelled (0: none). */
    int peakLabelCount() const noexcept { return labelCount; }
    bool spectrogramShown() const noexcept { return spectrogramOn; }
    double spectrogramSeconds() const noexcept { return spectrogramSpan; }
    bool hasReference() const noexcept { return !referenceDecibels.empty(); }
    /** A compare input is analysed. */
    bool comparing() const noexcept { return compareOn; }
    /** True when the difference view is chosen and there is a compare input to subtract. */
    bool showsDifference() const noexcept;
    /** The difference view is chosen, the compare input is analysed but carries no signal. */
    bool differenceWithoutSignal() const noexcept { return differenceChosen && compareOn && !compareSignal; }

    /** A peak the labels name: its band, the frequency of the pure tone it would be (see
        PeakLabels::toneFrequency), that frequency's nearest note and cents, and the band's level
        in dBFS. */
    struct LabelledPeak
    {
        size_t band = 0;
        double frequency = 0.0;
        SpectrumGeometry::Note note;
        float levelDbfs = 0.0f;
    };
    /** The peaks the labels are for (see PeakLabels::strongestPeaks, as many as the choice asks),
        strongest first; none while peak labels are off. */
    std::vector<LabelledPeak> labelledPeaks() const;

private:
    void refreshTilts();
    void refreshAverageLine();
    /** The reference as drawn without tilt per band, when the settings hold one for this layout. */
    void refreshReference();
    void takePeaks(double now);
    /** Takes the compare bank's levels (when there is one) as a line, and its peaks. */
    void takeCompareLevels(double now);
    /** Takes the newest levels into toneEnergies. */
    void averageToneEnergies();
    /** The tilt added to a band's drawn level (none without tilt). */
    float bandTilt(size_t band) const noexcept;
    /** The bands' responses for the tone frequencies of the peak labels, made when first needed
        for a layout (the sharp bands' design takes a while). */
    const BandResponses& bandResponses() const;

    std::shared_ptr<EQOptimizedProcessor> controller;
    std::shared_ptr<DisplaySettings> settings;
    std::function<double()> clock;
    BandLayout layout;
    BandLayout nominalLayout{0};
    mutable std::optional<BandResponses> responses;
    /** Per band, the level's square averaged over about a quarter of a second while peak labels
        show: a low tone's levels ripple from update to update (its period is not a whole number of
        10 ms updates), and the tone's frequency is read from the average. */
    std::vector<double> toneEnergies;
    std::vector<float> levels;
    std::vector<float> levelChanges;
    float levelGain = 0.0f;
    uint64_t layoutGeneration = 0;
    uint64_t levelUpdatesSeen = 0;

    SpectrumGeometry::Scale scale;
    float tilt = 0.0f;
    /** Per band: the tilt added to its drawn level. Empty without tilt. */
    std::vector<float> bandTilts;
    bool steady = false;
    int labelCount = 0;
    bool notes = false;
    /** The compare bank's levels, their drawn dB (without tilt; empty when not drawn) and peaks. */
    std::vector<float> compareLevels, compareChanges, compareDecibels, comparePeakDecibels;
    std::vector<float> bandCorrelation;
    bool correlationColour = false;
    bool compareOn = false;
    /** The compare input carries a signal (see CompareGate): only then is it drawn. */
    bool compareSignal = false;
    PeakHold comparePeakHold;
    std::vector<std::string> linkedNames;
    std::vector<std::vector<float>> linkedDecibels;
    bool differenceChosen = false;
    bool spectrogramOn = false;
    double spectrogramSpan = 10.0;
    std::optional<double> wholeSpectrogramSeconds;
    /** Levels as they come while the picture is frozen (levels keep the frozen ones). */
    std::vector<float> liveLevels, liveLevelChanges;
    bool frozen = false;
    double frozenAt = 0.0;
    AverageSpectrum average;
    bool averageShown = false;
    std::vector<float> averageDecibels;
    uint64_t referenceGenerationSeen = ~uint64_t{0};
    std::vector<float> referenceDecibels;
    PeakHold peakHold;
    std::vector<float> peakDecibels; // the levels as drawn, kept between updates
    bool peaksOn = false;
};
