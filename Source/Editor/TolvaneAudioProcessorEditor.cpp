#include "Editor/TolvaneAudioProcessorEditor.h"

#include "Editor/X11Desktop.h"

TolvaneAudioProcessorEditor::TolvaneAudioProcessorEditor(juce::AudioProcessor& owner,
                                                         juce::AudioProcessorValueTreeState& parameters,
                                                         std::shared_ptr<EQOptimizedProcessor> analysis,
                                                         std::shared_ptr<DisplaySettings> displaySettings)
    : juce::AudioProcessorEditor(owner),
      spectrumGraph(analysis, static_cast<int>(analysis->getNumBands()), std::move(displaySettings)),
      uiLayer(parameters)
{
    // Before any window of the editor exists: no request for a missing window-manager atom.
    X11Desktop::ensureWindowManagerAtoms();
    lookAndFeel.setColourScheme(TolvaneLookAndFeel::getEditorColourScheme());
    // The editor's own look and feel, which its children and their pop-up menus take from it; the
    // desktop default stays the framework's, so one editor closing never changes another and the
    // host's (or the Standalone's) own windows keep their look.
    setLookAndFeel(&lookAndFeel);

    // The framework takes the pixel format and multisampling only before the context is attached.
    openGLContext.setMultisamplingEnabled(true);
    juce::OpenGLPixelFormat pixelFormat(8, 8, 16, 0);
    pixelFormat.multisamplingLevel = 4;
    openGLContext.setPixelFormat(pixelFormat);
    openGLContext.setRenderer(&contextReleaser);
    openGLContext.attachTo(*this);

    addAndMakeVisible(spectrumGraph);
    addAndMakeVisible(uiLayer);
    spectrumGraph.toBack();
    // The layer lets the pointer through to the graph (its readout and context menu) wherever it
    // has no control.
    uiLayer.setInterceptsMouseClicks(false, true);

    setResizable(true, true);
    setResizeLimits(minimumWidth, minimumHeight, maximumSize, maximumSize);
    setSize(960, 360);
}

TolvaneAudioProcessorEditor::~TolvaneAudioProcessorEditor()
{
    openGLContext.detach();
    setLookAndFeel(nullptr);
}

void TolvaneAudioProcessorEditor::ContextReleaser::newOpenGLContextCreated()
{
    juce::OpenGLContext::deactivateCurrentContext();
}

void TolvaneAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff080808));
}

void TolvaneAudioProcessorEditor::resized()
{
    spectrumGraph.setBounds(graphInset, graphInset, getWidth() - 2 * graphInset,
                            getHeight() - 2 * graphInset);
    uiLayer.setBounds(0, 0, getWidth(), getHeight());
    // The graph's texts keep clear of the logo, the title and the controls over it.
    std::vector<juce::Rectangle<float>> covered;
    for (const auto& area : uiLayer.coveredAreas())
        covered.push_back(area.translated(-spectrumGraph.getX(), -spectrumGraph.getY()).toFloat());
    spectrumGraph.setCoveredAreas(std::move(covered));
}
