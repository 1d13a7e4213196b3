#pragma once

#include "Loudness/StripMeters.h"
#include "Settings/DisplaySettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The strip beside the graph while the "Loudness strip" choice is on: momentary, short-term and
    integrated loudness on a scale with the chosen target marked, their maxima, the loudness range,
    the true peak, the stereo correlation (-1 to +1) and a reset button. Reads the processor's
    meters ten times a second; tells the editor when the choice turns it on or off. */
class LoudnessStrip final : public juce::Component, private juce::Timer
{
public:
    static constexpr int stripWidth = 148;

    LoudnessStrip(std::shared_ptr<StripMeters> meters, std::shared_ptr<DisplaySettings> settings);
    ~LoudnessStrip() override;

    /** Whether the choice asks for the strip. */
    bool wanted() const noexcept;
    /** Called when wanted() changes. */
    std::function<void()> onWantedChange;

    void paint(juce::Graphics&) override;
    void resized() override;
    /** Takes the meters' newest figures to show (the timer does, ten times a second). */
    void refresh();

    /** The figures shown, as text ("-23.0"; "--" for none), for the tests and the readout. */
    static juce::String loudnessText(float lufs);

private:
    void timerCallback() override;
    /** The y of a loudness on the bars' scale (-60 to 0 LUFS) in the area. */
    static float yOf(float lufs, juce::Rectangle<float> area) noexcept;

    std::shared_ptr<StripMeters> meters;
    std::shared_ptr<DisplaySettings> settings;
    juce::TextButton resetButton{"Reset"};
    StripMeters::Figures shown{};
    bool wasWanted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LoudnessStrip)
};
