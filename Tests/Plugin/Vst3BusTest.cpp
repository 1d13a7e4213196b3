// The compare input as a VST3 host sees it, through the plain VST3 interfaces.
#include "Vst3Harness.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Steinberg;

TEST(Vst3CompareBus, AnInactiveAuxiliaryInputThatNeverReachesTheOutput)
{
    // Two input buses: the main one, and "Compare", auxiliary and off by default; the layouts
    // offered (mono or stereo main, no, mono or stereo compare) are accepted and others refused;
    // with the compare bus active and carrying other noise, or inactive and given no buffers, the
    // output is the main input bit for bit.
    vst3harness::Vst3Plugin plugin(512);
    ASSERT_NE(plugin.processor, nullptr);
    ASSERT_EQ(plugin.component->getBusCount(Vst::kAudio, Vst::kInput), 2);
    Vst::BusInfo info{};
    ASSERT_EQ(plugin.component->getBusInfo(Vst::kAudio, Vst::kInput, 1, info), kResultOk);
    EXPECT_EQ(info.busType, Vst::kAux);
    EXPECT_EQ(info.flags & Vst::BusInfo::kDefaultActive, 0u);
    EXPECT_EQ(info.channelCount, 2);
    ASSERT_EQ(plugin.component->getBusInfo(Vst::kAudio, Vst::kInput, 0, info), kResultOk);
    EXPECT_EQ(info.busType, Vst::kMain);

    struct Case
    {
        Vst::SpeakerArrangement main, compare;
        bool accepted;
    };
    const Case cases[] = {
        {Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, true},
        {Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono, true},
        {Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo, true},
        {Vst::SpeakerArr::kStereo, Vst::SpeakerArr::k51, false},
        {Vst::SpeakerArr::k51, Vst::SpeakerArr::kStereo, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plugin.arrange(c.main, c.compare) == kResultTrue, c.accepted)
            << std::hex << c.main << " " << c.compare;

    std::mt19937 random(11);
    std::uniform_real_distribution<float> amplitude(-1.0f, 1.0f);
    // Active and carrying other noise; then inactive (unconnected), the host handing the main bus
    // only or the compare bus with no channels.
    for (const bool connected : {true, false})
    {
        ASSERT_EQ(plugin.arrange(Vst::SpeakerArr::kStereo, connected ? Vst::SpeakerArr::kStereo : 0),
                  kResultTrue);
        for (int block = 0; block < 20; ++block)
        {
            std::vector<std::vector<float>> channels(6, std::vector<float>(512));
            for (auto& channel : channels)
                for (auto& sample : channel)
                    sample = amplitude(random);
            const auto expected = channels;
            float* in[] = {channels[0].data(), channels[1].data()};
            float* compare[] = {channels[2].data(), channels[3].data()};
            float* out[] = {channels[4].data(), channels[5].data()};
            const auto result = connected        ? plugin.process(in, out, 512, compare, 2)
                                : block % 2 == 0 ? plugin.process(in, out, 512)
                                                 : plugin.process(in, out, 512, compare, 0);
            ASSERT_EQ(result, kResultOk) << block;
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ(channels[static_cast<size_t>(4 + ch)], expected[static_cast<size_t>(ch)])
                    << (connected ? "connected" : "unconnected") << ", block " << block << ", channel " << ch;
        }
    }
}

TEST(Vst3CompareBus, AHostThatBreaksTheBusRulesStillHearsTheMainInput)
{
    // The compare bus active (stereo), and a host that then gives it less: the bus left out,
    // no channels, null channel pointers, one channel. The main output is the main input bit for
    // bit every time (it was silence, process() returning OK).
    vst3harness::Vst3Plugin plugin(512);
    ASSERT_NE(plugin.processor, nullptr);
    ASSERT_EQ(plugin.arrange(Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo), kResultTrue);
    std::mt19937 random(12);
    std::uniform_real_distribution<float> amplitude(-1.0f, 1.0f);
    enum class Given
    {
        leftOut,
        noChannels,
        nullPointers,
        oneChannel
    };
    for (const auto given : {Given::leftOut, Given::noChannels, Given::nullPointers, Given::oneChannel})
        for (int block = 0; block < 5; ++block)
        {
            std::vector<std::vector<float>> channels(5, std::vector<float>(512));
            for (auto& channel : channels)
                for (auto& sample : channel)
                    sample = amplitude(random);
            const auto expected = channels;
            float* in[] = {channels[0].data(), channels[1].data()};
            float* out[] = {channels[3].data(), channels[4].data()};
            float* compare[] = {channels[2].data(), channels[2].data()};
            float* none[] = {nullptr, nullptr};
            const auto result = given == Given::leftOut        ? plugin.process(in, out, 512)
                                : given == Given::noChannels   ? plugin.process(in, out, 512, compare, 0)
                                : given == Given::nullPointers ? plugin.process(in, out, 512, none, 2)
                                                               : plugin.process(in, out, 512, compare, 1);
            ASSERT_EQ(result, kResultOk);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ(channels[static_cast<size_t>(3 + ch)], expected[static_cast<size_t>(ch)])
                    << "case " << static_cast<int>(given) << ", block " << block << ", channel " << ch;
        }
}
