#pragma once

#include "Analysis/EQOptimizedProcessor.h"
#include "Editor/GraphMenu.h"
#include "Editor/GraphPicture.h"
#include "Editor/GraphReadout.h"
#include "Editor/GraphTextPainter.h"
#include "Editor/SpectrogramView.h"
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
    input, its levels as a second line (with its own peak marks) or the difference view.

    What is shown is the GraphPicture's; each view has its painter (BarsPainter, DifferencePainter,
    SpectrogramView) and the menu carries out its own items (GraphMenu). The component keeps the
    timing, the pointer and the layout. */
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

    /** What the menu's presets do, given by the editor (which holds the parameters): their
        names (the factory's first, then the user's), taking one by its place (the reason when it
        is refused, and nothing changed), saving the display as one of a name. */
    struct Presets
    {
        std::function<std::vector<std::string>()> names;
        size_t factoryCount = 0;
        std::function<std::optional<std::string>(size_t)> apply;
        std::function<std::optional<std::string>(const std::string&)> save;
    };
    void setPresets(Presets handlers) { presets = std::move(handlers); }
    /** Tells the user why a preset was not taken or saved (or a target not set): a message box
        unless replaced. */
    std::function<void(const juce::String&)> onPresetRefused;

    juce::PopupMenu createContextMenu() const;
    /** Carries out a context menu choice (0: none). */
    void contextMenuItemChosen(int itemId);
    /** Saves the display as a preset of this name (as "Save as preset..." does once named). */
    void savePreset(const std::string& name);
    /** Takes the user's own loudness target from its text ("-18", "-18.5", "-18,5"); false (and
        the target as it was) for anything not within -70 to 0 LUFS. */
    bool setOwnTarget(const juce::String& text);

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
    bool isFrozen() const noexcept { return picture.isFrozen(); }

    /** The picture's levels as a table: a header line, then per band its number (from 1), centre
        in Hz, level in dBFS, level as drawn, average and reference as drawn (empty when not
        shown). Decimal points in every locale. */
    juce::String levelsCsv() const { return picture.levelsCsv(); }

    /** Keeps the average line (or, without one, the levels) as the reference, in the display
        settings. */
    void captureReference() { picture.captureReference(); }

    /** True when the settings hold a reference taken in another layout, which is not drawn. */
    bool referenceIsForAnotherLayout() const { return picture.referenceIsForAnotherLayout(); }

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
    const std::vector<std::string>& getLinkedLines() const noexcept { return picture.getLinkedNames(); }
    /** Their levels in dB as drawn without tilt, one vector per line. */
    const std::vector<std::vector<float>>& getLinkedDecibels() const noexcept
    {
        return picture.getLinkedDecibels();
    }

    /** Gives this instance a name among the linked ones (kept in the display settings, saved). */
    void renameInstance(const std::string& name);

    /** The spectrogram view's picture (empty while the bars show). */
    const Spectrogram& getSpectrogram() const noexcept { return spectrogramView.getSpectrogram(); }

    using LabelledPeak = GraphPicture::LabelledPeak;
    /** The peaks the labels are for (see GraphPicture::labelledPeaks). */
    std::vector<LabelledPeak> labelledPeaks() const { return picture.labelledPeaks(); }

    /** The peak labels the last paint drew, strongest first. */
    std::vector<PeakLabels::Box> getPeakLabels() const { return text.getPeakLabels(); }

    /** Where the last paint put text on the picture (the frequency and dB labels, the range's
        ends and the status text): each on an opaque backing of the background's colour, drawn
        after everything else, so no bar, mark or line runs through it. */
    std::vector<juce::Rectangle<float>> getTextBackings() const { return text.getBackings(); }

    /** The choices that change what the bars mean and are not at their default, as the graph
        names them in its status text ("Frozen", "Tilt 3 dB/oct", "Left", "Sharp bands"). */
    juce::StringArray statusWords() const;

    /** What the graph shows. */
    const GraphPicture& getPicture() const noexcept { return picture; }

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
    std::optional<size_t> bandAt(float x) const noexcept;
    /** Asks for this instance's new name in a dialog and gives it. */
    void askForInstanceName();
    /** Follows what the picture found new: the spectrogram recoloured or started afresh. */
    void followChanges(const GraphPicture::Changes&);

    std::shared_ptr<DisplaySettings> settings;
    GraphPicture picture;
    SpectrogramView spectrogramView;
    GraphTextPainter text;
    /** The instances the last menu listed, for its choices. */
    mutable GraphMenu::Listed menuListed;
    Presets presets;
    /** The presets the menu last listed, its items' meaning. */
    mutable std::vector<std::string> listedPresets;
    void askForPresetName();
    void askForOwnTarget();
    /** A dialog asking for one line of text; then gets the graph and the text (trimmed, not
        empty) when the user confirms and the graph is still there. */
    void askForText(const juce::String& title, const juce::String& message, const juce::String& initial,
                    const juce::String& button,
                    std::function<void(SpectrumGraphComponent&, const juce::String&)> then);
    void refusePreset(const juce::String& reason);
    uint64_t repaintRequests = 0;
    int contextMenusOpened = 0;
    double lastPeakRepaint = 0.0;
    std::optional<juce::Point<float>> pointer;
    double lastPointerCheck = 0.0;
    bool wasForeground = false;

    /** Drops the readout when the pointer is no longer over the graph though no exit came (the
        pointer left the window in one jump) or when the window lost the focus. */
    void dropReadoutIfPointerLeft(double now);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SpectrumGraphComponent)
};
