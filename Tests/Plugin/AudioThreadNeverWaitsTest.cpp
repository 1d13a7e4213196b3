// The audio thread never waits for another thread: each other thread that touches the analysis
// is held at the worst place of its work (inside the editor's level read, inside a rebuild, inside
// an RMS-time change) while the audio thread goes on processing blocks, and every block returns
// and updates the levels. A block that never returns fails the test by timeout instead of hanging.
#include "ParameterHelpers.h"
#include "Plugin/TolvaneAudioProcessor.h"
#include "Settings/TolvaneParameters.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace
{
using PausePoint = EQOptimizedProcessor::PausePoint;

/** Holds the first thread that reaches it until released. */
class Gate
{
public:
    void holdHere()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (used)
            return;
        used = held = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }

    bool waitUntilHeld(std::chrono::seconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [this] { return held; });
    }

    void release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool used = false, held = false, released = false;
};

struct HeldWork
{
    PausePoint point;
    const char* name;
    std::function<void(EQOptimizedProcessor&)> work;
    /** Whether the level updates are counted on from the bank before (false: a new layout). */
    bool countsOn;
};
} // namespace

TEST(AudioThreadNeverWaits, BlocksReturnAndLevelsUpdateWhileAnotherThreadIsHeldInsideItsWork)
{
    const HeldWork cases[] = {
        {PausePoint::levelRead, "level read",
         [](EQOptimizedProcessor& controller)
         {
             std::vector<float> levels(controller.getNumBands()), changes(levels.size());
             controller.getLevels(levels, changes);
         },
         true},
        {PausePoint::rebuild, "rebuild",
         [](EQOptimizedProcessor& controller) { controller.setResolution(6); }, false},
        {PausePoint::rmsTimeChange, "RMS-time change",
         [](EQOptimizedProcessor& controller) { controller.setRmsTime(120.0f); }, true},
    };
    constexpr int blockSize = 512; // 10.7 ms at 48 kHz: one level update a block
    constexpr int heldBlocks = 100;

    for (const auto& held : cases)
    {
        SCOPED_TRACE(held.name);
        TolvaneAudioProcessor processor;
        testparameters::set(processor, TolvaneParameters::resolutionId, 7);
        processor.prepareToPlay(48000, blockSize);
        auto& controller = *processor.eqProcessor;

        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        const auto sine = testsignals::sine(1000, 48000, blockSize);
        auto processOneBlock = [&]
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, sine.data(), blockSize);
            processor.processBlock(buffer, midi);
        };
        for (int i = 0; i < 10; ++i)
            processOneBlock();
        const auto updatesBefore = controller.getNumLevelUpdates();
        ASSERT_GE(updatesBefore, 10u);

        Gate gate;
        controller.setPauseHook(
            [&](PausePoint point)
            {
                if (point == held.point)
                    gate.holdHere();
            });
        std::thread other([&] { held.work(controller); });
        ASSERT_TRUE(gate.waitUntilHeld(std::chrono::seconds(60))) << "the other thread never got there";

        // The audio thread's blocks, while the other thread is held with everything it holds.
        auto audio = std::async(std::launch::async,
                                [&]
                                {
                                    for (int i = 0; i < heldBlocks; ++i)
                                        processOneBlock();
                                });
        if (audio.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        {
            std::fprintf(stderr, "processBlock did not return while a %s was held\n", held.name);
            std::abort(); // the held thread can never be released from a waiting audio thread
        }
        gate.release();
        other.join();

        const auto updatesAfter = controller.getNumLevelUpdates();
        if (held.countsOn)
            EXPECT_GE(updatesAfter, updatesBefore + heldBlocks);
        else
            EXPECT_GE(updatesAfter,
                      static_cast<uint64_t>(heldBlocks - 1)); // the new bank, from its first block
        controller.setPauseHook(nullptr);
    }
}
