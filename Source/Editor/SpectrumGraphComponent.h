#pragma once

#include "Analysis/EQOptimizedProcessor.h"
#include "Editor/AverageSpectrum.h"
#include "Editor/GraphMenu.h"
#include "Editor/GraphReadout.h"
#include "Editor/GraphTextPainter.h"
#include "Editor/PeakHold.h"
#include "Editor/Spectrogram.h"
#include "Editor/SpectrumGeometry.h"
#include "Settings/DisplaySettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The live spectrum: one bar per band (or one-pixel columns when bands are narrower than 4 pixels)
    on a +10 to -70 dB scale, hue by band, saturation and brightness by level change, with
    frequency labels along the bottom and a dB scale on the left. A 5 ms timer looks for new levels
    and repaints only when there are some (or a new layout).

    Beyond that picture, on request from the context menu (each choice kept in the display
    settings, which the processor saves): a readout of the band under the pointer, peak marks,
    another range of the scale, a tilt, another channel, brightness by level, an average line, a
    reference line, a frozen picture, and the drawn levels copied as CSV text. With a compare
    input, its levels as a second line (with its own peak marks) or the difference view. */
class SpectrumGraphComponent : public juce::Component, public GraphMenuItems, private juce::Timer
{
public:
    /** Shares the controller; bandCount sizes the level buffers (the controller's band count).
        The display settings are shared with the processor that saves them; without, the graph
        keeps its own. */
    SpectrumGraphComponent(std::shared_ptr<EQOptimizedProcessor> controller, int bandCount,
                           std::shared_ptr<DisplaySettings> settings = nullptr);
    ~SpectrumGraphComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    /** A right click (or the platform's pop-up gesture) opens the context menu. */
    void mouseDown(const juce::MouseEvent&) override;
    /** The release of that press chooses nothing from the menu (see the source). */
    void mouseUp(const juce::MouseEvent&) override;
    /** How many times a click has opened the context menu. */
    int getContextMenusOpened() const noexcept { return contextMenusOpened; }

    /** Seconds on the clock the peak marks hold and fall by: the system's unless replaced (tests
        and the command-line picture run on simulated time). */
    void setClock(std::function<double()> secondsNow);

    juce::PopupMenu createContextMenu() const;
    /** Carries out a context menu choice (0: none). */
    void contextMenuItemChosen(int itemId);

    using Readout = GraphReadout::Readout;
    /** The readout for the pointer's last place over the graph; nothing when it is elsewhere. Its
        lines: frequency, drawn level (tilt included), dBFS (without the display gain and tilt),
        note, then the channel analysed when it is not the mean, and the average and the reference
        as drawn when they are shown. */
    std::optional<Readout> getReadout() const;

    /** A frequency for the readout: rounded to the hertz, with one decimal below 100 Hz. */
    static juce::String readoutFrequency(double frequency) { return GraphReadout::frequencyText(frequency); }

    /** The nearest equal-tempered note (A4 = 440 Hz) and the cents from it: "C#5 -14 cents". */
    static juce::String noteName(double frequency) { return GraphReadout::noteName(frequency); }

    /** Refreshes the layout copy and level gain from the controller and zeroes bandCount levels;
        the timer repaints. */
    void resizeBuffers(int bandCount);

    /** Takes up a new layout (starting from empty buffers) or the newest levels from the
        controller, and asks for a repaint only when there was either. Painting itself changes
        nothing. */
    void timerCallback() override;

    /** Stops the picture (the analysis goes on, and the average keeps counting) or, unfrozen,
        shows the newest levels at once. A new layout unfreezes. */
    void setFrozen(bool shouldFreeze);
    bool isFrozen() const noexcept { return frozen; }

    /** The picture's levels as a table: a header line, then per band its number (from 1), centre
        in Hz, level in dBFS, level as drawn, average and reference as drawn (empty when not
        shown). Decimal points in every locale. */
    juce::String levelsCsv() const;

    /** Keeps the average line (or, without one, the levels) as the reference, in the display
        settings. */
    void captureReference();

    /** True when the settings hold a reference taken in another layout, which is not drawn. */
    bool referenceIsForAnotherLayout() const;

    /** How many repaints the graph has asked for. */
    uint64_t getRepaintRequests() const noexcept { return repaintRequests; }

    using LabelBox = SpectrumGeometry::LabelBox;

    /** The label boxes for the wanted labels (see SpectrumGeometry::placeLabels), measured in the
        graph's label font. */
    static std::vector<LabelBox> placeLabels(const std::vector<std::pair<double, float>>& wanted, int width)
    {
        return GraphTextPainter::placeLabels(wanted, width);
    }

    /** The labels the last paint drew. */
    std::vector<LabelBox> getLabelBoxes() const { return text.getLabels(); }

    /** Shows the spectrogram whatever the settings say, over the given seconds ending at the
        picture's time, its time axis labelled in seconds from the start (the analyser's picture of
        a whole input). */
    void showWholeSpectrogram(double seconds);

    /** Places of the graph other components cover (the editor's logo, title and controls), in the
        graph's coordinates: its texts (the colour bar, the status text, the peak labels) keep clear
        of them. */
    void setCoveredAreas(std::vector<juce::Rectangle<float>> areas);
    /** The spectrogram's colour bar as the last paint drew it (empty: none). */
    juce::Rectangle<float> getColourBar() const noexcept { return text.getColourBar(); }

    /** The names of the linked instances whose lines the graph draws now. */
    const std::vector<std::string>& getLinkedLines() const noexcept { return linkedNames; }
    /** Their levels in dB as drawn without tilt, one vector per line. */
    const std::vector<std::vector<float>>& getLinkedDecibels() const noexcept { return linkedDecibels; }

    /** Gives this instance a name among the linked ones (kept in the display settings, saved). */
    void renameInstance(const std::string& name);

    /** The spectrogram view's picture (empty while the bars show). */
    const Spectrogram& getSpectrogram() const noexcept { return spectrogram; }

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

    /** The peak labels the last paint drew, strongest first. */
    std::vector<PeakLabels::Box> getPeakLabels() const { return text.getPeakLabels(); }

    /** Where the last paint put text on the picture (the frequency and dB labels, the range's
        ends and the status text): each on an opaque backing of the background's colour, drawn
        after everything else, so no bar, mark or line runs through it. */
    std::vector<juce::Rectangle<float>> getTextBackings() const { return text.getBackings(); }

    /** The choices that change what the bars mean and are not at their default, as the graph
        names them in its status text ("Frozen", "Tilt 3 dB/oct", "Left", "Sharp bands"). */
    juce::StringArray statusWords() const;

private:
    /** Pixels between the pointer and the context menu it opens. */
    static constexpr int menuClearance = 3;
    /** The press that opened the context menu, until its release. */
    struct OpeningPress
    {
        juce::Point<float> position;
        double milliseconds = 0.0;
    };
    std::optional<OpeningPress> openingPress;
    void showContextMenu(juce::Point<float> pointerOnScreen);
    SpectrumGeometry::Bars geometry(int width) const noexcept;
    /** The band a column draws: the loudest of those that fall on it (drawnBands: the bands'
        drawn levels when worked out already). */
    size_t columnBand(int x, int width, const float* drawnBands = nullptr) const noexcept;
    std::optional<size_t> bandAt(float x) const noexcept;
    void takePeaks(double now);
    void paintPeakMarks(juce::Graphics&, const SpectrumGeometry::Bars&, int width, float pxPerDb) const;
    void paintBars(juce::Graphics&, float gap, float barWidth, float bottom, float pxPerDb) const;
    void paintColumns(juce::Graphics&, int width, float bottom, float pxPerDb) const;
    juce::Colour bandColour(size_t band) const;
    float barTop(size_t band, float pxPerDb) const;
    /** Band's level as drawn: display gain and tilt applied. */
    float drawnDecibels(size_t band) const noexcept;
    /** The tilt added to a band's drawn level (none without tilt). */
    float bandTilt(size_t band) const noexcept;
    /** A line's value per band (average or reference) as drawn; silence for none. */
    float lineDecibels(const std::vector<float>& decibels, size_t band) const noexcept;
    void paintLine(juce::Graphics&, const std::vector<float>& decibels, juce::Colour colour,
                   const SpectrumGeometry::Bars&, int width, float pxPerDb) const;
    /** The x of a fractional band position: a bar's centre, or its column. */
    static float bandX(double position, const SpectrumGeometry::Bars&, int width, size_t numBands) noexcept;
    /** Takes the linked instances' levels (those at this layout) as lines. */
    void takeLinkedLevels();
    /** Asks for this instance's new name in a dialog and gives it. */
    void askForInstanceName();
    /** Takes the compare bank's levels (when there is one) as a line, and its peaks. */
    void takeCompareLevels(double now);
    /** True when the difference view is chosen and there is a compare input to subtract. */
    bool showsDifference() const noexcept;
    /** A band's main level minus its compare level, in dB. */
    float differenceDecibels(size_t band) const noexcept;
    /** The difference view: main minus compare per band, bars from a 0 dB line on a ±24 dB scale. */
    void paintDifference(juce::Graphics&, int width, int height);
    /** The spectrogram view: rows over time above the frequency axis. */
    void paintSpectrogram(juce::Graphics&, int width, int height);
    /** Starts the spectrogram afresh for the graph's size when it differs (or asked to). */
    void resetSpectrogram(bool always);
    /** Adds the levels just taken as rows of the spectrogram, for the time since the last. */
    void addSpectrogramRows(double now);
    /** One drawn level per pixel column: the band a bar or column shows there. */
    std::vector<float> columnDecibels(int width) const;
    /** The frequency axis under the bars: hertz, or the notes C1 to C9 when chosen. */
    void paintAxis(juce::Graphics&, const BandLayout& axisLayout, const SpectrumGeometry::Bars&, int width,
                   int height);
    void paintPeakLabels(juce::Graphics&, const SpectrumGeometry::Bars&, int width, int height,
                         float pxPerDb);

    /** Takes up the display settings' choices; true when the picture changes. */
    bool takeSettings();
    void refreshTilts();
    void refreshAverageLine();
    /** The reference as drawn without tilt per band, when the settings hold one for this layout. */
    void refreshReference();
    double pictureTime() const;

    /** The bands' responses for the tone frequencies of the peak labels, made when first needed
        for a layout (the sharp bands' design takes a while). */
    const BandResponses& bandResponses() const;

    std::shared_ptr<EQOptimizedProcessor> controller;
    BandLayout layout;
    mutable std::optional<BandResponses> responses;
    /** Per band, the level's square averaged over about a quarter of a second while peak labels
        show: a low tone's levels ripple from update to update (its period is not a whole number of
        10 ms updates), and the tone's frequency is read from the average. */
    std::vector<double> toneEnergies;
    /** Takes the newest levels into toneEnergies. */
    void averageToneEnergies();
    std::vector<float> levels;
    std::vector<float> levelChanges;
    float levelGain = 0.0f;
    uint64_t layoutGeneration = 0;
    uint64_t levelUpdatesSeen = 0;
    uint64_t repaintRequests = 0;
    GraphTextPainter text;
    int contextMenusOpened = 0;

    std::shared_ptr<DisplaySettings> settings;
    SpectrumGeometry::Scale scale;
    float tilt = 0.0f;
    /** Per band: the tilt added to its drawn level. Empty without tilt. */
    std::vector<float> bandTilts;
    bool steadyColour = false;
    /** How many peaks are labelled (0: none). */
    int peakLabelCount = 0;
    bool noteAxis = false;
    /** The compare bank's levels, their drawn dB (without tilt; empty when not comparing) and peaks. */
    std::vector<float> compareLevels, compareChanges, compareDecibels, comparePeakDecibels;
    bool comparing = false;
    /** The compare input carries a signal (see CompareGate): only then is it drawn. */
    bool compareSignal = false;
    PeakHold comparePeakHold;
    /** The linked instances drawn: their names and drawn dB (without tilt). */
    std::vector<std::string> linkedNames;
    std::vector<std::vector<float>> linkedDecibels;
    /** The instances the last menu listed, for its choices. */
    mutable std::vector<GraphMenu::State::Instance> menuInstances;
    /** Their identities, in the same order. */
    mutable std::vector<std::string> menuIdentities;
    bool differenceShown = false;
    Spectrogram spectrogram;
    bool spectrogramShown = false;
    double spectrogramSeconds = 10.0;
    /** Set for the analyser's picture of a whole input: its length in seconds. */
    std::optional<double> wholeSpectrogramSeconds;
    /** The clock when the spectrogram last took levels; negative before any. */
    double lastSpectrogramTime = -1.0;
    /** Levels as they come while the picture is frozen (levels keep the frozen ones). */
    std::vector<float> liveLevels, liveLevelChanges;
    bool frozen = false;
    double frozenAt = 0.0;
    AverageSpectrum average;
    bool averageShown = false;
    /** The average line in dB as drawn without tilt; empty when not shown. */
    std::vector<float> averageDecibels;
    uint64_t referenceGenerationSeen = ~uint64_t{0};
    /** The reference in dB as drawn without tilt; empty when none is drawn. */
    std::vector<float> referenceDecibels;
    std::function<double()> clock;
    PeakHold peakHold;
    std::vector<float> peakDecibels; // the levels as drawn, kept between updates
    bool peaksShown = false;
    double lastPeakRepaint = 0.0;
    std::optional<juce::Point<float>> pointer;
    /** The grid the axis shows before the first prepare (none once there is a rate). */
    BandLayout nominalLayout{0};
    double lastPointerCheck = 0.0;
    bool wasForeground = false;

    /** Drops the readout when the pointer is no longer over the graph though no exit came (the
        pointer left the window in one jump) or when the window lost the focus. */
    void dropReadoutIfPointerLeft(double now);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SpectrumGraphComponent)
};
