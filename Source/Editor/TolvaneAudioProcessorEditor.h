#pragma once

#include "Editor/EQControlComponent.h"
#include "Editor/LoudnessStrip.h"
#include "Editor/SpectrumGraphComponent.h"
#include "Editor/UILayer.h"
#include "Presets/Preset.h"
#include "Style/TolvaneLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <optional>

/** The plug-in window: the spectrum graph with a 4-pixel margin and the control layer over it,
    and the loudness strip at its right while it is chosen; painted through OpenGL, resizable,
    opening at 960 x 360. */
class TolvaneAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    /** The smallest window in which the controls keep their full size and clear of each other, the
        title and the logo (the loudness strip's width more while it is shown); and the largest. */
    static constexpr int minimumWidth = 480;
    static constexpr int minimumHeight = 220;
    static constexpr int maximumSize = 8192;

    /** For the processor that owns it: its parameters (the controls attach to them), the analysis
        the graph shows, the display's choices, which the processor saves, and the meters of the
        loudness strip. */
    TolvaneAudioProcessorEditor(juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& parameters,
                                std::shared_ptr<EQOptimizedProcessor> analysis,
                                std::shared_ptr<DisplaySettings> displaySettings,
                                std::shared_ptr<StripMeters> stripMeters);
    ~TolvaneAudioProcessorEditor() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    /** The host's scale (where the format passes one) stands for the desktop's. */
    void setScaleFactor(float newScale) override;

    /** The scale the content is drawn at: the desktop's (or the host's) times the "Size" choice. */
    float getContentScale() const noexcept { return scale; }

    SpectrumGraphComponent& getSpectrumGraph() noexcept { return spectrumGraph; }
    UILayer& getUILayer() noexcept { return uiLayer; }
    EQControlComponent& getEQControl() noexcept { return eqControl; }
    LoudnessStrip& getLoudnessStrip() noexcept { return loudnessStrip; }
    juce::OpenGLContext& getOpenGLContext() noexcept { return openGLContext; }
    juce::TooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }

private:
    /** Draws nothing itself (the components are drawn by the context); it releases the context on
        the render thread as soon as the context is made. The framework makes a new context current
        there and may end that first frame early (when the editor closes meanwhile) without
        releasing it; a context left current on a thread that then ends is never freed, nor the
        driver's frame buffers of its window (several MB). Each frame makes it current again. */
    struct ContextReleaser final : juce::OpenGLRenderer
    {
        void newOpenGLContextCreated() override;
        void renderOpenGL() override {}
        void openGLContextClosing() override {}
    };

    /** Takes a preset: the two parameters (as a host's change would) and the display's choices. */
    void applyPreset(const Preset& preset, juce::AudioProcessorValueTreeState& parameters);
    /** The width the loudness strip adds while it is chosen. */
    int stripExtra() const noexcept;
    float wantedScale() const noexcept;
    /** The window's size in the content's own pixels. */
    juce::Rectangle<int> contentSize() const noexcept;
    /** Sizes the window for content of this size at the scale (not a size the user dragged). */
    void resizeContent(int width, int height);
    void applyScale();
    /** Follows the "Size" choice and keeps the user's defaults. */
    void timerCallback() override;

    std::shared_ptr<DisplaySettings> settings;
    TolvaneLookAndFeel lookAndFeel;
    ContextReleaser contextReleaser;
    juce::OpenGLContext openGLContext;
    /** Holds what is drawn, scaled to the window (made before what it holds, gone after it). */
    juce::Component content;
    SpectrumGraphComponent spectrumGraph;
    EQControlComponent eqControl;
    UILayer uiLayer;
    LoudnessStrip loudnessStrip;
    float desktopScale = 1.0f, scale = 1.0f;
    std::optional<float> hostScale;
    int shownSizeChoice = 0;
    /** True while the editor sizes itself. */
    bool sizing = false;
    bool defaultsChanged = false, sizeChangedSinceLastTick = false;
    /** Shows the controls' tooltips inside the editor, in its look. */
    juce::TooltipWindow tooltipWindow{this, 700};
    int graphInset = 4;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TolvaneAudioProcessorEditor)
};
