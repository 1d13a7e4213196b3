#include "Editor/TolvaneAudioProcessorEditor.h"
#include "Plugin/TolvaneAudioProcessor.h"

#include "GraphFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using Rect = juce::Rectangle<int>;
} // namespace

TEST(UILayer, LayoutAtSeveralSizes)
{
    struct Case
    {
        int width, height;
        Rect logo, title, slider, select;
    };
    const Case cases[] = {
        {960, 360, {756, 12, 192, 48}, {840, 44, 108, 28}, {840, 148, 108, 28}, {840, 184, 108, 28}},
        {960, 200, {756, 12, 192, 48}, {840, 44, 108, 28}, {840, 68, 108, 28}, {840, 104, 108, 28}},
        {960, 150, {756, 12, 192, 48}, {840, 44, 108, 28}, {840, 43, 108, 28}, {840, 79, 108, 11}},
    };
    TolvaneAudioProcessor processor;
    UILayer layer(processor.parameters);
    for (const auto& c : cases)
    {
        layer.setSize(c.width, c.height);
        EXPECT_EQ(layer.getLogo().getBounds(), c.logo) << c.height;
        EXPECT_EQ(layer.getTitleLabel().getBounds(), c.title) << c.height;
        EXPECT_EQ(layer.getRmsSlider().getBounds(), c.slider) << c.height;
        EXPECT_EQ(layer.getOctaveSelect().getBounds(), c.select) << c.height;
    }
    EXPECT_EQ(layer.getModeSelect().getParentComponent(), nullptr);
    EXPECT_TRUE(layer.getModeSelect().getBounds().isEmpty());
    EXPECT_EQ(layer.getTitleLabel().getText(), "TOLVANE");
    EXPECT_EQ(layer.getTitleLabel().getJustificationType(), juce::Justification::topRight);

    layer.setSize(20, 360);
    for (juce::Component* child : {static_cast<juce::Component*>(&layer.getLogo()),
                                   static_cast<juce::Component*>(&layer.getTitleLabel()),
                                   static_cast<juce::Component*>(&layer.getRmsSlider()),
                                   static_cast<juce::Component*>(&layer.getOctaveSelect())})
        EXPECT_EQ(child->getWidth(), 0);
}

TEST(Editor, ShellLayoutAndLifecycle)
{
    TolvaneAudioProcessor processor;
    processor.prepareToPlay(44100, 512);
    ASSERT_TRUE(processor.hasEditor());
    auto* time = processor.parameters.getParameter("time");
    time->setValueNotifyingHost(time->convertTo0to1(200.0f));
    const auto generation = processor.eqProcessor->getLayoutGeneration();
    {
        std::unique_ptr<juce::AudioProcessorEditor> created(processor.createEditor());
        auto* editor = dynamic_cast<TolvaneAudioProcessorEditor*>(created.get());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), 960);
        EXPECT_EQ(editor->getHeight(), 360);
        EXPECT_EQ(editor->getSpectrumGraph().getBounds(), Rect(4, 4, 952, 352));
        EXPECT_EQ(editor->getUILayer().getBounds(), Rect(0, 0, 960, 360));
        EXPECT_TRUE(editor->isResizable());
        EXPECT_EQ(editor->getEQControl().getParentComponent(), nullptr);
        const auto* graphParent = editor->getSpectrumGraph().getParentComponent();
        ASSERT_NE(graphParent, nullptr);
        EXPECT_EQ(graphParent->getIndexOfChildComponent(&editor->getSpectrumGraph()), 0)
            << "the graph lies at the back";
        EXPECT_TRUE(editor->getSpectrumGraph().isOpaque());
        EXPECT_TRUE(dynamic_cast<TolvaneLookAndFeel*>(&editor->getUILayer().getRmsSlider().getLookAndFeel()));
        EXPECT_EQ(dynamic_cast<TolvaneLookAndFeel*>(&juce::Desktop::getInstance().getDefaultLookAndFeel()),
                  nullptr)
            << "the desktop default stays the framework's";

        // Opening changes nothing in the analysis: no rebuild; it runs the parameters' values.
        EXPECT_EQ(processor.eqProcessor->getLayoutGeneration(), generation);
        EXPECT_EQ(processor.eqProcessor->getRmsTime(), 200.0f);

        editor->setSize(700, 300);
        EXPECT_EQ(editor->getSpectrumGraph().getBounds(), Rect(4, 4, 692, 292));
        EXPECT_EQ(editor->getUILayer().getBounds(), Rect(0, 0, 700, 300));

        // The editor shows its own background only in the margin around the opaque graph.
        const auto image = GraphFixture::render(*editor);
        EXPECT_EQ(image.getPixelAt(1, 150).getARGB(), 0xff080808u);
        EXPECT_EQ(image.getPixelAt(698, 298).getARGB(), 0xff080808u);
    }
    EXPECT_EQ(dynamic_cast<TolvaneLookAndFeel*>(&juce::Desktop::getInstance().getDefaultLookAndFeel()),
              nullptr);

    // Nor does any later opening: the levels go on from where they were, and the new graph shows
    // them from its first tick (no blank display while a rebuild refills).
    juce::AudioBuffer<float> noise(2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        const auto samples = GraphFixture::noise(512, 0.5f, static_cast<uint32_t>(block + 1));
        for (int ch = 0; ch < 2; ++ch)
            noise.copyFrom(ch, 0, samples.data(), 512);
        processor.processBlock(noise, midi);
    }
    std::unique_ptr<juce::AudioProcessorEditor> again(processor.createEditor());
    EXPECT_EQ(processor.eqProcessor->getLayoutGeneration(), generation);
    auto* reopened = dynamic_cast<TolvaneAudioProcessorEditor*>(again.get());
    ASSERT_NE(reopened, nullptr);
    reopened->getSpectrumGraph().timerCallback();
    const auto image = GraphFixture::render(reopened->getSpectrumGraph());
    int barPixels = 0;
    for (int x = 60; x < image.getWidth(); ++x)
        barPixels += image.getPixelAt(x, image.getHeight() - 30).getARGB() != 0xff080808u ? 1 : 0;
    EXPECT_GT(barPixels, image.getWidth() / 2) << "bars of noise across the graph at its first tick";
}

TEST(Editor, EachEditorKeepsItsLookWhenAnotherCloses)
{
    // Two editors open; closing either leaves the other drawing its slider fill white (the
    // framework's stock look draws it from white to dark grey).
    TolvaneAudioProcessor processor;
    const auto sliderFill = [](juce::AudioProcessorEditor& created)
    {
        auto& editor = dynamic_cast<TolvaneAudioProcessorEditor&>(created);
        const auto slider = editor.getUILayer().getRmsSlider().getBounds();
        const auto image = GraphFixture::render(editor);
        return image.getPixelAt(slider.getX() + 5, slider.getCentreY() + 6).getARGB();
    };
    for (const bool closeFirst : {true, false})
    {
        auto first = std::unique_ptr<juce::AudioProcessorEditor>(processor.createEditor());
        auto second = std::unique_ptr<juce::AudioProcessorEditor>(processor.createEditor());
        ASSERT_EQ(sliderFill(*first), 0xffffffffu);
        ASSERT_EQ(sliderFill(*second), 0xffffffffu);
        auto& remaining = closeFirst ? second : first;
        (closeFirst ? first : second).reset();
        EXPECT_EQ(sliderFill(*remaining), 0xffffffffu) << (closeFirst ? "first closed" : "second closed");
        EXPECT_EQ(dynamic_cast<TolvaneLookAndFeel*>(&juce::Desktop::getInstance().getDefaultLookAndFeel()),
                  nullptr);
    }
}

TEST(Editor, OpeningAndClosingWhileAudioRuns)
{
    TolvaneAudioProcessor processor;
    processor.prepareToPlay(48000, 256);
    std::atomic<bool> running{true};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            size_t position = 0;
            while (running)
            {
                const auto tone = testsignals::sine(1000, 48000, 256, 0.5f, position);
                position += 256;
                buffer.copyFrom(0, 0, tone.data(), 256);
                buffer.copyFrom(1, 0, tone.data(), 256);
                processor.processBlock(buffer, midi);
            }
        });

    for (int i = 0; i < 30; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        auto& editorRef = dynamic_cast<TolvaneAudioProcessorEditor&>(*editor);
        auto& select = editorRef.getUILayer().getOctaveSelect().getComboBox();
        select.setSelectedId(1 + i % 4, juce::sendNotificationSync);
        editorRef.getSpectrumGraph().timerCallback();
        const auto image = GraphFixture::render(*editor);
        EXPECT_EQ(image.getPixelAt(1, 1).getARGB(), 0xff080808u);
    }
    running = false;
    audio.join();
    EXPECT_EQ(dynamic_cast<TolvaneLookAndFeel*>(&juce::Desktop::getInstance().getDefaultLookAndFeel()),
              nullptr);
}

TEST(Editor, ResizeLimitsKeepTheControlsWholeAndApart)
{
    // Sizes a user may drag to, the too-small ones among them: the window stays at least the
    // minimum, the selector and slider keep 28 px and touch neither each other, the title nor the
    // logo; with the loudness strip chosen too, which takes the right edge beside them.
    for (const bool strip : {false, true})
    {
        TolvaneAudioProcessor processor;
        processor.displaySettings->set(DisplayChoice::loudness, strip ? 1 : 0);
        std::unique_ptr<juce::AudioProcessorEditor> created(processor.createEditor());
        auto& editor = dynamic_cast<TolvaneAudioProcessorEditor&>(*created);
        const std::pair<int, int> sizes[] = {{960, 360}, {600, 150}, {600, 110},  {168, 94},
                                             {480, 220}, {700, 230}, {1920, 1080}};
        for (const auto& [width, height] : sizes)
        {
            editor.setBoundsConstrained({0, 0, width, height});
            EXPECT_GE(editor.getWidth(),
                      TolvaneAudioProcessorEditor::minimumWidth + (strip ? LoudnessStrip::stripWidth : 0))
                << width << "x" << height;
            EXPECT_GE(editor.getHeight(), TolvaneAudioProcessorEditor::minimumHeight)
                << width << "x" << height;

            auto& layer = editor.getUILayer();
            const auto select = layer.getOctaveSelect().getBounds();
            const auto slider = layer.getRmsSlider().getBounds();
            const auto title = layer.getTitleLabel().getBounds();
            const auto logo = layer.getLogo().getBounds();
            EXPECT_GE(select.getHeight(), 20) << width << "x" << height;
            EXPECT_GE(slider.getHeight(), 20) << width << "x" << height;
            EXPECT_EQ(logo.getWidth(), 192) << width << "x" << height;
            for (const auto& [name, other] : {std::pair{"title", title}, std::pair{"logo", logo}})
            {
                EXPECT_FALSE(select.intersects(other))
                    << "selector and " << name << " at " << width << "x" << height;
                EXPECT_FALSE(slider.intersects(other))
                    << "slider and " << name << " at " << width << "x" << height;
            }
            EXPECT_FALSE(select.intersects(slider)) << width << "x" << height;
            EXPECT_TRUE(layer.getLocalBounds().contains(select.getUnion(slider))) << width << "x" << height;

            const auto& meters = editor.getLoudnessStrip();
            EXPECT_EQ(meters.isVisible(), strip);
            if (strip)
            {
                EXPECT_EQ(meters.getRight(), editor.getWidth()) << width << "x" << height;
                EXPECT_EQ(meters.getWidth(), LoudnessStrip::stripWidth);
                EXPECT_FALSE(meters.getBounds().intersects(layer.getBounds())) << width << "x" << height;
                EXPECT_FALSE(meters.getBounds().intersects(editor.getSpectrumGraph().getBounds()));
            }
            else
            {
                EXPECT_EQ(layer.getWidth(), editor.getWidth());
            }
        }
    }
}

TEST(Editor, ControlsCarryTooltipsShownInTheEditor)
{
    TolvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> created(processor.createEditor());
    auto& editor = dynamic_cast<TolvaneAudioProcessorEditor&>(*created);
    auto& layer = editor.getUILayer();
    EXPECT_EQ(layer.getRmsSlider().getSlider().getTooltip(), "RMS averaging time");
    EXPECT_EQ(layer.getOctaveSelect().getComboBox().getTooltip(), "Band resolution");
    EXPECT_EQ(editor.getTooltipWindow().getParentComponent(), &editor);
    EXPECT_TRUE(dynamic_cast<TolvaneLookAndFeel*>(&editor.getTooltipWindow().getLookAndFeel()));
}

TEST(Editor, PointerReachesTheGraphWhereThereIsNoControlAndPeakHoldFollowsTheProcessor)
{
    TolvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> created(processor.createEditor());
    auto& editor = dynamic_cast<TolvaneAudioProcessorEditor&>(*created);
    auto& graph = editor.getSpectrumGraph();
    auto& layer = editor.getUILayer();
    editor.setVisible(true);
    // Open graph area: the graph gets the pointer (readout, context menu); the controls keep theirs.
    for (const auto point :
         {juce::Point<int>(300, 200), juce::Point<int>(40, 300), juce::Point<int>(700, 60)})
        EXPECT_EQ(editor.getComponentAt(point), &graph) << point.toString();
    for (juce::Component* control : {static_cast<juce::Component*>(&layer.getRmsSlider()),
                                     static_cast<juce::Component*>(&layer.getOctaveSelect())})
    {
        auto* hit = editor.getComponentAt(control->getBounds().getCentre());
        EXPECT_TRUE(hit == control || control->isParentOf(hit)) << control->getBounds().toString();
    }

    // The graph's menu switches the processor's setting, which every editor of it shows.
    std::unique_ptr<juce::AudioProcessorEditor> other(processor.createEditor());
    const auto ticked = [](SpectrumGraphComponent& g)
    {
        const auto menu = g.createContextMenu();
        juce::PopupMenu::MenuItemIterator it(menu);
        return it.next() && it.getItem().isTicked;
    };
    graph.contextMenuItemChosen(SpectrumGraphComponent::peakHoldItem);
    EXPECT_TRUE(processor.displaySettings->peakHold.load());
    EXPECT_TRUE(ticked(dynamic_cast<TolvaneAudioProcessorEditor&>(*other).getSpectrumGraph()));
}

TEST(Editor, NoTextOfTheGraphRunsUnderTheLogoTheTitleOrTheControls)
{
    // Pink noise on the main and (6 dB lower) the compare input, at the editor's smallest, first
    // and a large size, in the bars view (five peak labels, peak marks, a long status text), the
    // spectrogram and the difference view: no text of the graph (its labels, scale, status, time
    // axis, peak labels) and not the spectrogram's colour bar lies under the logo, the title or
    // a control, and no text over another. The colour bar ran under the logo, and in the
    // difference view the "-24 dB" end covered the "-20 dB" label.
    for (const auto& [width, height] : {std::pair{480, 220}, std::pair{960, 360}, std::pair{1904, 704}})
        for (int view = 0; view < 3; ++view)
        {
            SCOPED_TRACE(::testing::Message() << width << " x " << height << ", view " << view);
            TolvaneAudioProcessor processor;
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add(juce::AudioChannelSet::stereo());
            layout.inputBuses.add(juce::AudioChannelSet::stereo());
            layout.outputBuses.add(juce::AudioChannelSet::stereo());
            ASSERT_TRUE(processor.setBusesLayout(layout));
            processor.prepareToPlay(48000, 480);
            auto& settings = *processor.displaySettings;
            settings.spectrogram = view == 1;
            settings.difference = view == 2;
            settings.peakLabels = 2;
            settings.peakHold = true;
            settings.tilt = 3;
            settings.sharpBands = true;
            settings.setChannel(ChannelView::side);
            processor.applyParameters();
            std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
            auto& shell = dynamic_cast<TolvaneAudioProcessorEditor&>(*editor);
            editor->setSize(width, height);
            auto& graph = shell.getSpectrumGraph();
            double now = 0.0;
            graph.setClock([&now] { return now; });
            const auto noise = testsignals::pinkNoise(48000 * 2, 3);
            juce::MidiBuffer midi;
            for (size_t start = 0; start + 480 <= noise.size(); start += 480)
            {
                juce::AudioBuffer<float> buffer(4, 480);
                for (int ch = 0; ch < 4; ++ch)
                    buffer.copyFrom(ch, 0, noise.data() + start, 480,
                                    ch < 2 ? (ch == 0 ? 1.0f : -1.0f) : 0.5f);
                processor.processBlock(buffer, midi);
                now += 0.01;
                graph.timerCallback();
            }
            juce::Image image(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
            juce::Graphics g(image);
            editor->paintEntireComponent(g, false);

            std::vector<juce::Rectangle<float>> texts;
            for (const auto& backing : graph.getTextBackings())
                texts.push_back(
                    backing.translated(static_cast<float>(graph.getX()), static_cast<float>(graph.getY())));
            if (view == 1)
            {
                ASSERT_FALSE(graph.getColourBar().isEmpty()) << "the colour bar is drawn";
                texts.push_back(graph.getColourBar().translated(static_cast<float>(graph.getX()),
                                                                static_cast<float>(graph.getY())));
            }
            ASSERT_GE(texts.size(), 4u);
            for (const auto& covered : shell.getUILayer().coveredAreas())
                for (const auto& text : texts)
                    EXPECT_FALSE(text.reduced(0.5f).intersects(covered.toFloat()))
                        << text.toString() << " under " << covered.toString();
            for (size_t a = 0; a < texts.size(); ++a)
                for (size_t b = a + 1; b < texts.size(); ++b)
                    EXPECT_FALSE(texts[a].reduced(0.5f).intersects(texts[b].reduced(0.5f)))
                        << texts[a].toString() << " and " << texts[b].toString();
        }
}
