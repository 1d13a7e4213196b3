#pragma once

#include "Analysis/EQOptimizedProcessor.h"
#include "Loudness/StripMeters.h"
#include "Settings/DisplaySettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/** One instance of the plug-in: passes the audio through untouched, hands every block to the
    analysis controller, owns the "time" and "res" parameters and saves and restores them. The
    analysis follows the parameters whoever sets them (the host, a generic view, the editor): a
    change made on the message thread is applied at once, one made on another thread (hosts set
    parameters from their own threads) by a timer on the message thread; never on the audio thread. */
class TolvaneAudioProcessor final : public juce::AudioProcessor,
                                    private juce::AudioProcessorValueTreeState::Listener,
                                    private juce::Timer
{
public:
    TolvaneAudioProcessor();
    ~TolvaneAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    /** Saves "time" and "res" as XML in the framework's binary wrapping, and each display choice
        that is not at its default. */
    void getStateInformation(juce::MemoryBlock& destData) override;
    /** Adopts the parameters of a saved block and re-applies both to the analysis. A block that is
        refused (see SettingsBlock) leaves the parameters as they were; what a block holds beyond
        the two parameters and the display choices is dropped, so the next save is always
        clean. */
    void setStateInformation(const void* data, int sizeInBytes) override;

    /** Applies "res", "time" and the display's channel to the analysis where they differ from what
        it runs. Called on the
        message thread by the processor itself; public for tests that change parameters from other
        threads and cannot wait for its timer. */
    void applyParameters();

    /** The analysis controller, shared with every open editor. */
    std::shared_ptr<EQOptimizedProcessor> eqProcessor;
    juce::AudioProcessorValueTreeState parameters;
    /** What the editors show beyond the spectrum (peak marks, range, tilt, channel, colour,
        average, reference), saved with the parameters. */
    std::shared_ptr<DisplaySettings> displaySettings = std::make_shared<DisplaySettings>();

    /** Loudness, true peak and correlation for the strip beside the graph: measured on the audio
        thread while the strip is chosen (a display choice), read from any thread. Starts afresh
        on its reset and when the host's transport starts from the top. */
    std::shared_ptr<StripMeters> stripMeters = std::make_shared<StripMeters>();

    /** The host's track name names the instance among the linked ones (see LinkedInstances). */
    void updateTrackProperties(const TrackProperties& properties) override;

private:
    /** The buses for the format the plug-in is loaded as: main input and output, and (except in
        VST2) an optional stereo or mono "Compare" input, the second signal the analysis measures. */
    static BusesProperties busesFor(WrapperType wrapper);
    /** Channels of the compare input as the host has it now; 0 when disabled or absent. */
    int compareChannels() const;

    void parameterChanged(const juce::String& parameterId, float newValue) override;
    void timerCallback() override;

    /** Set by a parameter change on a thread other than the message thread; the timer applies it. */
    std::atomic<bool> parametersPending{false};
    /** Whether the host's transport was playing at the last block (audio thread only). */
    bool transportWasPlaying = false;
    /** True while a saved state is adopted: it rebuilds the analysis once itself. */
    std::atomic<bool> restoringState{false};

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    /** The state tree of the settings: our type with one PARAM child per parameter, in parameter
        order. */
    static juce::ValueTree settingsTree(float rmsTimeMs, int resolution);
    float currentRmsTime() const;
    int currentResolution() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TolvaneAudioProcessor)
};
