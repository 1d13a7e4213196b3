// Loads the VST2 build with dlopen and talks to it through the plain VST 2.4 interface, as a VST2
// host does, to check what such a host sees of the plug-in's identity and how it takes blocks.
#include "Vst2Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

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

TEST(Vst2Interface, BlocksLongerThanAnnouncedWithAliasedOrNullOutputsPassThrough)
{
    // With outputs that share a buffer, or a null one, the wrapper copies the block into
    // temporary channels made for twice the announced size; longer blocks must not run past them.
    // Each case runs in a child process, since a heap overrun may only show when the memory is
    // freed (at effClose) or not at all: the child checks what it can and its exit says the rest.
    enum class Outputs
    {
        aliased,
        firstNull
    };
    for (const auto outputs : {Outputs::aliased, Outputs::firstNull})
        for (const int length : {1025, 4096, 20000})
        {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0)
            {
                int failures = 0;
                {
                    Vst2Plugin plugin;
                    if (plugin.effect == nullptr)
                        ::_exit(10);
                    AEffect& effect = *plugin.effect;
                    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
                    plugin.dispatch(effSetBlockSize, 0, 512);
                    plugin.dispatch(effMainsChanged, 0, 1);
                    std::vector<float> left(static_cast<size_t>(length)), right(left.size()),
                        shared(left.size());
                    for (size_t i = 0; i < left.size(); ++i)
                    {
                        left[i] = static_cast<float>(i % 17) / 17.0f - 0.5f;
                        right[i] = static_cast<float>(i % 23) / -23.0f;
                    }
                    float* in[] = {left.data(), right.data()};
                    float* out[] = {outputs == Outputs::aliased ? shared.data() : nullptr, shared.data()};
                    for (int round = 0; round < 3; ++round)
                        effect.processReplacing(&effect, in, out, length);
                    // The shared buffer holds the last channel written to it: the right one.
                    failures += std::memcmp(shared.data(), right.data(), shared.size() * sizeof(float)) != 0;
                    plugin.dispatch(effMainsChanged, 0, 0);
                }
                ::_exit(failures == 0 ? 0 : 11);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << (outputs == Outputs::aliased ? "aliased" : "null") << " outputs, " << length
                << " samples with 512 announced: "
                << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                        : "exit " + std::to_string(WEXITSTATUS(status)));
        }
}
