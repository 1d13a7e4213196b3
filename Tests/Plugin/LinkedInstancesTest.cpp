// Instances in one process finding each other, and a graph drawing other instances' levels.
#include "Settings/LinkedInstances.h"
#include "Editor/SpectrumGraphComponent.h"
#include "Plugin/TolvaneAudioProcessor.h"

#include "LayoutHelpers.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace
{
/** A processor fed a steady tone at the centre of the band nearest the frequency, mono 48 kHz. */
void feedTone(TolvaneAudioProcessor& processor, double frequency)
{
    const auto layout = processor.eqProcessor->getBandLayout();
    const auto band = layouthelpers::bandNearest(layout, frequency);
    const auto tone = testsignals::sine(layout.bands[band].centreFrequency, 48000, 24000, 0.5f);
    juce::MidiBuffer midi;
    for (size_t start = 0; start + 480 <= tone.size(); start += 480)
    {
        juce::AudioBuffer<float> buffer(2, 480);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, tone.data() + start, 480);
        processor.processBlock(buffer, midi);
    }
}
} // namespace

TEST(LinkedInstances, EveryInstanceSeesTheOthersLevelsUnderTheirNames)
{
    // Two, then eight processors: each named "Tolvane N" (the lowest number free), the host's
    // track name or the user's name replacing it; the first one's graph, linked to the seven others
    // through its menu, draws a line for each, loudest in its own tone's band.
    std::vector<std::unique_ptr<TolvaneAudioProcessor>> processors;
    for (int n = 0; n < 8; ++n)
    {
        processors.push_back(std::make_unique<TolvaneAudioProcessor>());
        processors.back()->prepareToPlay(48000, 480);
    }
    auto& registry = LinkedInstances::shared();
    const auto nameOf = [&](size_t index)
    {
        return registry.nameOf(processors[index]->displaySettings->instanceId.load());
    };
    for (size_t index = 0; index < processors.size(); ++index)
        EXPECT_EQ(nameOf(index), "Tolvane " + std::to_string(index + 1));
    EXPECT_EQ(registry.others(processors[0]->displaySettings->instanceId.load()).size(), 7u);

    juce::AudioProcessor::TrackProperties track;
    track.name = "Bass";
    processors[1]->updateTrackProperties(track);
    EXPECT_EQ(nameOf(1), "Bass");
    processors[2]->updateTrackProperties(track);
    EXPECT_EQ(nameOf(2), "Bass (2)") << "two tracks of one name stay apart";

    const double tones[] = {100.0, 200.0, 400.0, 800.0, 1600.0, 3200.0, 6400.0, 12800.0};
    for (size_t index = 0; index < processors.size(); ++index)
        feedTone(*processors[index], tones[index]);

    SpectrumGraphComponent graph(processors[0]->eqProcessor,
                                 static_cast<int>(processors[0]->eqProcessor->getNumBands()),
                                 processors[0]->displaySettings);
    graph.setSize(952, 352);
    graph.timerCallback();
    const auto menu = graph.createContextMenu();
    int linkedItems = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().itemID >= SpectrumGraphComponent::firstLinkedItem && it.getItem().itemID < 800)
        {
            graph.contextMenuItemChosen(it.getItem().itemID);
            ++linkedItems;
        }
    EXPECT_EQ(linkedItems, 7);
    feedTone(*processors[0], tones[0]);
    graph.timerCallback();
    ASSERT_EQ(graph.getLinkedLines().size(), 7u);
    const auto layout = processors[0]->eqProcessor->getBandLayout();
    for (size_t line = 0; line < 7; ++line)
    {
        const auto& decibels = graph.getLinkedDecibels()[line];
        const auto loudest =
            static_cast<size_t>(std::max_element(decibels.begin(), decibels.end()) - decibels.begin());
        EXPECT_EQ(loudest, layouthelpers::bandNearest(layout, tones[line + 1]))
            << graph.getLinkedLines()[line];
    }

    // An instance at another resolution is listed but not drawn.
    processors[3]->eqProcessor->setResolution(4);
    graph.timerCallback();
    feedTone(*processors[0], tones[0]);
    graph.timerCallback();
    EXPECT_EQ(graph.getLinkedLines().size(), 6u);
}

TEST(LinkedInstances, LinksAreSavedByNameAndAnInstanceThatGoesLeavesNothingBehind)
{
    // A graph drawing another instance while a second thread destroys and makes instances of that
    // name again and again: no dangling reference (run in the address- and thread-sanitizer
    // builds); the links and this instance's own name come back with the project.
    auto own = std::make_unique<TolvaneAudioProcessor>();
    own->prepareToPlay(48000, 480);
    auto other = std::make_unique<TolvaneAudioProcessor>();
    const auto otherName = LinkedInstances::shared().nameOf(other->displaySettings->instanceId.load());
    own->displaySettings->setLinked({otherName, "Nobody"});
    SpectrumGraphComponent graph(own->eqProcessor, static_cast<int>(own->eqProcessor->getNumBands()),
                                 own->displaySettings);
    graph.setSize(480, 200);
    graph.renameInstance("Mix bus");
    EXPECT_EQ(LinkedInstances::shared().nameOf(own->displaySettings->instanceId.load()), "Mix bus");

    std::atomic<bool> running{true};
    std::thread churn(
        [&]
        {
            for (int round = 0; round < 200 && running; ++round)
            {
                other.reset();
                other = std::make_unique<TolvaneAudioProcessor>();
                other->prepareToPlay(48000, 480);
                feedTone(*other, 1000.0);
            }
        });
    juce::Image image(juce::Image::RGB, 480, 200, true, juce::SoftwareImageType());
    for (int frame = 0; frame < 300; ++frame)
    {
        feedTone(*own, 440.0);
        graph.timerCallback();
        juce::Graphics g(image);
        graph.paintEntireComponent(g, false);
        EXPECT_LE(graph.getLinkedLines().size(), 1u);
    }
    running = false;
    churn.join();

    juce::MemoryBlock saved;
    own->getStateInformation(saved);
    TolvaneAudioProcessor restored;
    restored.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_EQ(restored.displaySettings->getLinked(), (std::vector<std::string>{otherName, "Nobody"}));
    EXPECT_EQ(restored.displaySettings->getInstanceName(), "Mix bus");
    EXPECT_EQ(LinkedInstances::shared().nameOf(restored.displaySettings->instanceId.load()), "Mix bus (2)")
        << "the original is still there";
}
