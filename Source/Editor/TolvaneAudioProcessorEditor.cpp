#include "Editor/TolvaneAudioProcessorEditor.h"

#include "Editor/DesktopScale.h"
#include "Editor/UserDefaults.h"
#include "Editor/X11Desktop.h"
#include "Presets/PresetLibrary.h"
#include "Settings/TolvaneParameters.h"

#include <cmath>

TolvaneAudioProcessorEditor::TolvaneAudioProcessorEditor(juce::AudioProcessor& owner,
                                                         juce::AudioProcessorValueTreeState& parameters,
                                                         std::shared_ptr<EQOptimizedProcessor> analysis,
                                                         std::shared_ptr<DisplaySettings> displaySettings,
                                                         std::shared_ptr<StripMeters> stripMeters)
    : juce::AudioProcessorEditor(owner), settings(displaySettings),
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

    // Everything is drawn in the content, at the content's own size, scaled to the window.
    addAndMakeVisible(content);
    content.setInterceptsMouseClicks(false, true);
    content.addAndMakeVisible(spectrumGraph);
    content.addAndMakeVisible(uiLayer);
    content.addChildComponent(loudnessStrip);
    // The strip comes beside the graph: the window grows by its width (and the smallest window
    // with it) and shrinks back when it goes.
    loudnessStrip.onWantedChange = [this]
    {
        const int extra = loudnessStrip.wanted() ? LoudnessStrip::stripWidth : -LoudnessStrip::stripWidth;
        if (settings->editorWidth.load() > 0)
            settings->editorWidth =
                std::max(settings->editorWidth.load() + extra, minimumWidth + stripExtra());
        resizeContent(contentSize().getWidth() + extra, contentSize().getHeight());
    };
    spectrumGraph.toBack();
    // The layer lets the pointer through to the graph (its readout and context menu) wherever it
    // has no control.
    uiLayer.setInterceptsMouseClicks(false, true);

    // The presets: the factory's and the user's files, applied to the parameters and the display.
    SpectrumGraphComponent::Presets handlers;
    handlers.factoryCount = Preset::factory().size();
    handlers.names = []
    {
        std::vector<std::string> names;
        for (const auto& preset : Preset::factory())
            names.push_back(preset.name);
        for (const auto& name : PresetLibrary::userNames())
            names.push_back(name);
        return names;
    };
    handlers.apply = [this, &parameters](size_t index) -> std::optional<std::string>
    {
        const auto& factory = Preset::factory();
        Preset preset;
        if (index < factory.size())
            preset = factory[index];
        else
        {
            const auto names = PresetLibrary::userNames();
            if (index - factory.size() >= names.size())
                return "no such preset";
            auto loaded = PresetLibrary::load(names[index - factory.size()]);
            if (const auto* reason = std::get_if<std::string>(&loaded))
                return *reason;
            preset = std::get<Preset>(loaded);
        }
        applyPreset(preset, parameters);
        return std::nullopt;
    };
    handlers.save = [this, &parameters](const std::string& name)
    {
        Preset preset;
        preset.name = name;
        preset.rmsTimeMs = parameters.getRawParameterValue(TolvaneParameters::rmsTimeId)->load();
        preset.resolution = static_cast<int>(
            std::lround(parameters.getRawParameterValue(TolvaneParameters::resolutionId)->load()));
        preset.display = settings->choices();
        return PresetLibrary::save(preset);
    };
    spectrumGraph.setPresets(std::move(handlers));

    // A project that saved no size takes the user's own for new instances.
    if (settings->get(DisplayChoice::size) == 0 && settings->editorWidth.load() == 0)
        if (const auto defaults = UserDefaults::read())
        {
            settings->set(DisplayChoice::size, defaults->sizeChoice);
            settings->editorWidth = defaults->width;
            settings->editorHeight = defaults->height;
        }
    shownSizeChoice = settings->get(DisplayChoice::size);
    desktopScale = static_cast<float>(DesktopScale::current());
    scale = wantedScale();
    content.setTransform(juce::AffineTransform::scale(scale));

    setResizable(true, true);
    const int width = settings->editorWidth.load() > 0 ? settings->editorWidth.load() : 960 + stripExtra();
    const int height = settings->editorHeight.load() > 0 ? settings->editorHeight.load() : 360;
    resizeContent(std::max(width, minimumWidth + stripExtra()), std::max(height, minimumHeight));
    startTimerHz(5);
}

void TolvaneAudioProcessorEditor::applyPreset(const Preset& preset,
                                              juce::AudioProcessorValueTreeState& parameters)
{
    preset.applyTo(*settings,
                   [&parameters](const char* id, float value)
                   {
                       if (auto* parameter = parameters.getParameter(id))
                           parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
                   });
}

float TolvaneAudioProcessorEditor::wantedScale() const noexcept
{
    const auto& percents = DisplayChoice::sizePercents;
    const int choice = DisplayChoice::of(DisplayChoice::size).valid(settings->get(DisplayChoice::size));
    return hostScale.value_or(desktopScale) * static_cast<float>(percents[static_cast<size_t>(choice)]) /
           100.0f;
}

juce::Rectangle<int> TolvaneAudioProcessorEditor::contentSize() const noexcept
{
    return {juce::roundToInt(static_cast<float>(getWidth()) / scale),
            juce::roundToInt(static_cast<float>(getHeight()) / scale)};
}

void TolvaneAudioProcessorEditor::resizeContent(int width, int height)
{
    const juce::ScopedValueSetter<bool> ours(sizing, true);
    const auto scaled = [this](int size)
    {
        return juce::roundToInt(static_cast<float>(size) * scale);
    };
    setResizeLimits(scaled(minimumWidth + stripExtra()), scaled(minimumHeight), maximumSize, maximumSize);
    setSize(std::min(scaled(width), maximumSize), std::min(scaled(height), maximumSize));
    resized();
}

void TolvaneAudioProcessorEditor::applyScale()
{
    const float wanted = wantedScale();
    if (wanted == scale)
        return;
    const auto size = contentSize();
    scale = wanted;
    content.setTransform(juce::AffineTransform::scale(scale));
    resizeContent(size.getWidth(), size.getHeight());
}

void TolvaneAudioProcessorEditor::setScaleFactor(float newScale)
{
    // The host's scale stands for the desktop's; the editor scales its content itself.
    if (newScale > 0.0f && std::isfinite(newScale))
    {
        hostScale = newScale;
        applyScale();
    }
}

void TolvaneAudioProcessorEditor::timerCallback()
{
    if (const int choice = settings->get(DisplayChoice::size); choice != shownSizeChoice)
    {
        shownSizeChoice = choice;
        applyScale();
        defaultsChanged = true;
    }
    // The user's choices for new instances, kept once the window has stopped changing.
    if (defaultsChanged && !sizeChangedSinceLastTick)
    {
        defaultsChanged = false;
        UserDefaults{shownSizeChoice, settings->editorWidth.load(), settings->editorHeight.load()}.write();
    }
    sizeChangedSinceLastTick = false;
}

TolvaneAudioProcessorEditor::~TolvaneAudioProcessorEditor()
{
    stopTimer();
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
    const auto size = contentSize();
    content.setBounds(size);
    // A size the user (or the host) dragged to is kept with the project and for new instances.
    if (!sizing && size.getWidth() > 0 && size.getHeight() > 0)
    {
        settings->editorWidth = size.getWidth();
        settings->editorHeight = size.getHeight();
        defaultsChanged = true;
        sizeChangedSinceLastTick = true;
    }
    // The strip takes the right edge while chosen; graph and controls keep the rest.
    auto area = size;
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
