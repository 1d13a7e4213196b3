#include "Editor/TolvaneAudioProcessorEditor.h"

#include "Editor/X11Desktop.h"

TolvaneAudioProcessorEditor::TolvaneAudioProcessorEditor(juce::AudioProcessor& owner,
                                                         juce::AudioProcessorValueTreeState& parameters,
                                                         std::shared_ptr<EQOptimizedProcessor> analysis,
                                                         std::shared_ptr<DisplaySettings> displaySettings,
                                                         std::shared_ptr<StripMeters> stripMeters)
    : juce::AudioProcessorEditor(owner),
      spectrumGraph(analysis, static_cast<int>(analysis->getNumBands()), displaySettings),
      uiLayer(parameters), loudnessStrip(std::move(stripMeters), std::move(displaySettings))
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
    addChildComponent(loudnessStrip);
    // The strip comes beside the graph: the window grows by its width (and the smallest window
    // with it) and shrinks back when it goes.
    loudnessStrip.onWantedChange = [this]
    {
        const int extra = loudnessStrip.wanted() ? LoudnessStrip::stripWidth : -LoudnessStrip::stripWidth;
        setResizeLimits(minimumWidth + stripExtra(), minimumHeight, maximumSize, maximumSize);
        setSize(getWidth() + extra, getHeight());
        resized();
    };
    spectrumGraph.toBack();
    // The layer lets the pointer through to the graph (its readout and context menu) wherever it
    // has no control.
    uiLayer.setInterceptsMouseClicks(false, true);

    setResizable(true, true);
    setResizeLimits(minimumWidth + stripExtra(), minimumHeight, maximumSize, maximumSize);
    setSize(960 + stripExtra(), 360);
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

int TolvaneAudioProcessorEditor::stripExtra() const noexcept
{
    return loudnessStrip.wanted() ? LoudnessStrip::stripWidth : 0;
}

void TolvaneAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff080808));
}

void TolvaneAudioProcessorEditor::resized()
{
    // The strip takes the right edge while chosen; graph and controls keep the rest.
    auto area = getLocalBounds();
    const bool strip = loudnessStrip.wanted();
    loudnessStrip.setVisible(strip);
    if (strip)
        loudnessStrip.setBounds(area.removeFromRight(LoudnessStrip::stripWidth).reduced(0, graphInset));
    spectrumGraph.setBounds(area.reduced(graphInset));
    uiLayer.setBounds(area);
    // The graph's texts keep clear of the logo, the title and the controls over it.
    std::vector<juce::Rectangle<float>> covered;
    for (const auto& coveredArea : uiLayer.coveredAreas())
        covered.push_back(coveredArea.translated(-spectrumGraph.getX(), -spectrumGraph.getY()).toFloat());
    spectrumGraph.setCoveredAreas(std::move(covered));
}
