// Instances in one process finding each other, and a graph drawing other instances' levels.
#include "Instances/LinkedInstances.h"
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
    // Hosts send the same properties again and again: nothing changes (it went "Bass (3)",
    // "Bass (2)", ... and a link to it was lost every other call).
    for (int repeat = 0; repeat < 4; ++repeat)
    {
        processors[2]->updateTrackProperties(track);
        processors[1]->updateTrackProperties(track);
        EXPECT_EQ(nameOf(2), "Bass (2)") << repeat;
        EXPECT_EQ(nameOf(1), "Bass") << repeat;
    }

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

TEST(LinkedInstances, LinksAreSavedByIdentityAndAnInstanceThatGoesLeavesNothingBehind)
{
    // A graph drawing another instance while a second thread destroys and makes instances again
    // and again: no dangling reference (run in the address- and thread-sanitizer builds); the
    // links and this instance's own name come back with the project.
    auto own = std::make_unique<TolvaneAudioProcessor>();
    own->prepareToPlay(48000, 480);
    auto other = std::make_unique<TolvaneAudioProcessor>();
    const auto otherIdentity =
        LinkedInstances::shared().identityOf(other->displaySettings->instanceId.load());
    const std::vector<DisplaySettings::Link> links{{otherIdentity, {}}, {{}, "Nobody"}};
    own->displaySettings->setLinked(links);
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
    EXPECT_EQ(restored.displaySettings->getLinked(), links);
    EXPECT_EQ(restored.displaySettings->getInstanceName(), "Mix bus");
    EXPECT_EQ(LinkedInstances::shared().nameOf(restored.displaySettings->instanceId.load()), "Mix bus (2)")
        << "the original is still there";
}

namespace
{
juce::MemoryBlock stateOf(TolvaneAudioProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    return saved;
}

/** The saved block's XML text (after the magic and the length). */
juce::String xmlOf(const juce::MemoryBlock& saved)
{
    return juce::String::fromUTF8(static_cast<const char*>(saved.getData()) + 8,
                                  static_cast<int>(saved.getSize()) - 9);
}

std::unique_ptr<TolvaneAudioProcessor> restoredFrom(const juce::MemoryBlock& saved)
{
    auto processor = std::make_unique<TolvaneAudioProcessor>();
    processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    processor->prepareToPlay(48000, 480);
    return processor;
}

/** The names of the instances a processor's graph draws. */
std::vector<std::string> drawnBy(TolvaneAudioProcessor& processor)
{
    SpectrumGraphComponent graph(processor.eqProcessor,
                                 static_cast<int>(processor.eqProcessor->getNumBands()),
                                 processor.displaySettings);
    graph.setSize(480, 200);
    feedTone(processor, 440.0);
    graph.timerCallback();
    return graph.getLinkedLines();
}
} // namespace

TEST(LinkedInstances, AReopenedProjectDrawsTheInstancesItLinked)
{
    // Three tracks A, B and C ("Tolvane 1" to "3" by number); C draws B. B's track is deleted and
    // another added (D, which takes the free "Tolvane 2"); the project is saved and opened again:
    // C draws nothing (the link by name drew D). Opened with B: C draws B again, whatever names
    // the instances get on the way. Only B's state carries an identity: nobody links to the others.
    auto a = std::make_unique<TolvaneAudioProcessor>();
    auto b = std::make_unique<TolvaneAudioProcessor>();
    auto c = std::make_unique<TolvaneAudioProcessor>();
    for (auto* processor : {a.get(), b.get(), c.get()})
        processor->prepareToPlay(48000, 480);
    const auto bIdentity = LinkedInstances::shared().identityOf(b->displaySettings->instanceId.load());
    c->displaySettings->setLinked({{bIdentity, {}}});
    ASSERT_EQ(drawnBy(*c), std::vector<std::string>{
                               LinkedInstances::shared().nameOf(b->displaySettings->instanceId.load())});
    const auto savedA = stateOf(*a), savedB = stateOf(*b), savedC = stateOf(*c);
    EXPECT_TRUE(xmlOf(savedB).contains("identity=\"" + bIdentity + "\""));
    EXPECT_FALSE(xmlOf(savedA).contains("identity=")) << "nobody links to A: its state is as it was";

    b.reset();
    auto d = std::make_unique<TolvaneAudioProcessor>();
    d->prepareToPlay(48000, 480);
    const auto savedD = stateOf(*d);
    a.reset();
    c.reset();
    d.reset();

    {
        // Opened without B: nothing drawn, the link kept for when B comes back.
        auto a2 = restoredFrom(savedA), d2 = restoredFrom(savedD), c2 = restoredFrom(savedC);
        EXPECT_TRUE(drawnBy(*c2).empty());
        EXPECT_EQ(c2->displaySettings->getLinked(), (std::vector<DisplaySettings::Link>{{bIdentity, {}}}));
    }
    {
        // Opened with B, C restored first and B last, B's track named by the host.
        auto c2 = restoredFrom(savedC), a2 = restoredFrom(savedA), b2 = restoredFrom(savedB);
        juce::AudioProcessor::TrackProperties track;
        track.name = "Bass";
        b2->updateTrackProperties(track);
        EXPECT_EQ(drawnBy(*c2), std::vector<std::string>{"Bass"});
        // A copy of B's track (the same state twice) is another instance: B keeps its identity.
        auto copy = restoredFrom(savedB);
        EXPECT_NE(LinkedInstances::shared().identityOf(copy->displaySettings->instanceId.load()), bIdentity);
        EXPECT_EQ(drawnBy(*c2), std::vector<std::string>{"Bass"});
    }
}

TEST(LinkedInstances, LinksSavedByNameNamesWithControlCharactersAndLinksTwice)
{
    // A state saved before instances had identities links by name: it draws the instance of that
    // name and from then on holds it by its identity. Names lose control characters (a name with a
    // line break became two links), and a link listed twice is one.
    auto bass = std::make_unique<TolvaneAudioProcessor>();
    bass->prepareToPlay(48000, 480);
    bass->displaySettings->setInstanceName("Bass\n\tDI\x1b[31m");
    EXPECT_EQ(bass->displaySettings->getInstanceName(), "BassDI[31m");
    LinkedInstances::shared().rename(bass->displaySettings->instanceId.load(), "Bass\r\nDI");
    EXPECT_EQ(LinkedInstances::shared().nameOf(bass->displaySettings->instanceId.load()), "BassDI");

    const auto xml =
        juce::String("<TolvaneSettings linked=\"BassDI&#10;BassDI&#10;Gone\" name=\"Mix&#10;bus\">"
                     "<PARAM id=\"time\" value=\"50.0\"/><PARAM id=\"res\" value=\"1\"/>"
                     "</TolvaneSettings>");
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(xml.getNumBytesAsUTF8() + 1));
    out.write(xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte(0);
    out.flush();
    auto mix = restoredFrom(block);
    EXPECT_EQ(mix->displaySettings->getInstanceName(), "Mixbus");
    EXPECT_EQ(mix->displaySettings->getLinked(),
              (std::vector<DisplaySettings::Link>{{{}, "BassDI"}, {{}, "Gone"}}));
    EXPECT_EQ(drawnBy(*mix), std::vector<std::string>{"BassDI"});
    const auto bassIdentity = LinkedInstances::shared().identityOf(bass->displaySettings->instanceId.load());
    EXPECT_EQ(mix->displaySettings->getLinked(),
              (std::vector<DisplaySettings::Link>{{bassIdentity, {}}, {{}, "Gone"}}));
    const auto saved = xmlOf(stateOf(*mix));
    EXPECT_TRUE(saved.contains("links=\"" + bassIdentity + "\"")) << saved;
    EXPECT_TRUE(saved.contains("linked=\"Gone\"")) << saved;
}
