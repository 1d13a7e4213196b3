// Loads the VST2 build with dlopen and talks to it through the plain VST 2.4 interface, as a VST2
// host does, to check what such a host sees of the plug-in's identity.
#include "Vst2Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
using vst2harness::Vst2Plugin;

constexpr int fourCharCode(const char (&code)[5])
{
    return (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
}
} // namespace

TEST(Vst2Interface, IdentityAsAHostSeesIt)
{
    Vst2Plugin plugin;
    ASSERT_NE(plugin.library, nullptr) << dlerror();
    ASSERT_NE(plugin.effect, nullptr);
    AEffect& effect = *plugin.effect;

    EXPECT_EQ(effect.numInputs, 2);
    EXPECT_EQ(effect.numOutputs, 2);
    EXPECT_EQ(effect.numPrograms, 1);
    EXPECT_EQ(effect.numParams, 2);
    EXPECT_EQ(effect.uniqueID, fourCharCode("Vane"));
    EXPECT_EQ(effect.version, 0x10002);
    EXPECT_NE(effect.flags & effFlagsProgramChunks, 0);
    EXPECT_NE(effect.flags & effFlagsCanReplacing, 0);
    EXPECT_EQ(effect.flags & effFlagsIsSynth, 0);
    EXPECT_NE(effect.flags & effFlagsHasEditor, 0);

    EXPECT_EQ(plugin.text(effGetEffectName), "Tolvane");
    EXPECT_EQ(plugin.text(effGetProductString), "Tolvane");
    EXPECT_EQ(plugin.text(effGetVendorString), "Kestrune");
    EXPECT_EQ(plugin.dispatch(effGetVendorVersion), 0x10002);
    EXPECT_EQ(plugin.dispatch(effGetPlugCategory), kPlugCategAnalysis);
    EXPECT_EQ(plugin.text(effGetProgramName), "Default");

    for (const char* capability :
         {"receiveVstMidiEvent", "receiveVstEvents", "sendVstMidiEvent", "sendVstEvents"})
    {
        char query[64] = {};
        std::strncpy(query, capability, sizeof(query) - 1);
        EXPECT_EQ(plugin.dispatch(effCanDo, 0, 0, query), -1) << capability;
    }
}

TEST(Vst2Interface, ChunkRoundTripAndProcessing)
{
    Vst2Plugin plugin;
    ASSERT_NE(plugin.effect, nullptr);
    AEffect& effect = *plugin.effect;

    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    plugin.dispatch(effSetBlockSize, 0, 300);
    plugin.dispatch(effMainsChanged, 0, 1);

    // Parameter 0 is "time" (10..500 ms): 0.5 is 255 ms.
    effect.setParameter(&effect, 0, 0.5f);
    void* chunk = nullptr;
    const auto size = plugin.dispatch(effGetChunk, 0, 0, &chunk);
    ASSERT_GT(size, 9);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(std::memcmp(chunk, "VC2!", 4), 0);
    const std::string saved(static_cast<const char*>(chunk), static_cast<size_t>(size));
    effect.setParameter(&effect, 0, 0.0f);
    plugin.dispatch(effSetChunk, 0, size, const_cast<char*>(saved.data()));
    EXPECT_NEAR(effect.getParameter(&effect, 0), 0.5f, 1e-6f);

    // A host handing over a value that is not a number changes nothing.
    for (const float bad : {std::nanf(""), HUGE_VALF, -HUGE_VALF})
        for (int index : {0, 1})
        {
            const float before = effect.getParameter(&effect, index);
            effect.setParameter(&effect, index, bad);
            EXPECT_EQ(effect.getParameter(&effect, index), before) << index;
        }

    float left[300], right[300], outLeft[300], outRight[300];
    for (int i = 0; i < 300; ++i)
    {
        left[i] = static_cast<float>(i % 17) / 17.0f - 0.5f;
        right[i] = static_cast<float>(i % 23) / -23.0f;
    }
    float* inputs[] = {left, right};
    float* outputs[] = {outLeft, outRight};
    effect.processReplacing(&effect, inputs, outputs, 300);
    EXPECT_EQ(std::memcmp(left, outLeft, sizeof(left)), 0);
    EXPECT_EQ(std::memcmp(right, outRight, sizeof(right)), 0);
    plugin.dispatch(effMainsChanged, 0, 0);
}
