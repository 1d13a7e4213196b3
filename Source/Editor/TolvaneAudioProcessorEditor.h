#pragma once

#include "Editor/EQControlComponent.h"
#include "Editor/SpectrumGraphComponent.h"
#include "Editor/UILayer.h"
#include "Style/TolvaneLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

class TolvaneAudioProcessor;

/** The plug-in window: the spectrum graph with a 4-pixel margin and the control layer over it,
    painted through OpenGL, resizable, opening at 960 x 360. */
class TolvaneAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    /** The smallest window in which the controls keep their full size and clear of each other, the
        title and the logo; and the largest. */
    static constexpr int minimumWidth = 480;
    static constexpr int minimumHeight = 220;
    static constexpr int maximumSize = 8192;

    explicit TolvaneAudioProcessorEditor(TolvaneAudioProcessor& owner);
    ~TolvaneAudioProcessorEditor() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    SpectrumGraphComponent& getSpectrumGraph() noexcept { return spectrumGraph; }
    UILayer& getUILayer() noexcept { return uiLayer; }
    EQControlComponent& getEQControl() noexcept { return eqControl; }
    juce::OpenGLContext& getOpenGLContext() noexcept { return openGLContext; }
    juce::TooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }

    /** How long the editor shows before it draws through OpenGL; until then the framework's
        software renderer draws it. */
    static constexpr int openGLDelayMs = 150;

private:
    /** Attaches the OpenGL context once the editor has been showing for openGLDelayMs. */
    void timerCallback() override;

    juce::TolvaneLookAndFeel lookAndFeel;
    juce::OpenGLContext openGLContext;
    SpectrumGraphComponent spectrumGraph;
    EQControlComponent eqControl;
    UILayer uiLayer;
    /** Shows the controls' tooltips inside the editor, in its look. */
    juce::TooltipWindow tooltipWindow{this, 700};
    int graphInset = 4;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TolvaneAudioProcessorEditor)
};
