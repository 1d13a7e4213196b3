#include "Analysis/CompareGate.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Two channels of a block: zeros, with a 0.5 at each given index of the first channel. */
struct Block
{
    std::vector<float> left, right;
    const float* channels[2];
    Block(int size, std::vector<int> nonZero)
        : left(static_cast<size_t>(size)), right(static_cast<size_t>(size))
    {
        for (const int at : nonZero)
            left[static_cast<size_t>(at)] = 0.5f;
        channels[0] = left.data();
        channels[1] = right.data();
    }
};
} // namespace

TEST(CompareGate, AnalysesOnlyWhatAHostFeeds)
{
    // At 1000 Hz a second is 1000 samples. Each step: a block of 100 samples with non-zero samples
    // where given, the first sample to analyse, and whether there is a signal afterwards.
    struct Step
    {
        std::vector<int> nonZero;
        int first;
        bool signal;
    };
    const std::vector<Step> steps = {
        {{}, 100, false}, // silence before any signal: nothing
        {{37}, 37, true}, // the first non-zero sample starts the analysis there
        {{}, 0, true},    // then silence is analysed...
        {{}, 0, true},    {{}, 0, true},    {{}, 0, true}, {{}, 0, true},
        {{}, 0, true},    {{}, 0, true},    {{}, 0, true}, {{}, 0, true}, // 62 + 900 = 962 samples of silence
        {{}, 0, false},                     // ... until a second of it: this block is the last analysed
        {{}, 100, false}, {{99}, 99, true}, // resumes at the last sample
        {{0}, 0, true},
    };
    CompareGate gate;
    gate.setSampleRate(1000.0);
    EXPECT_FALSE(gate.hasSignal());
    for (size_t i = 0; i < steps.size(); ++i)
    {
        Block block(100, steps[i].nonZero);
        EXPECT_EQ(gate.admit(block.channels, 2, 100), steps[i].first) << "step " << i;
        EXPECT_EQ(gate.hasSignal(), steps[i].signal) << "step " << i;
    }

    // A sample in the second channel counts as well; -0 does not.
    Block right(100, {});
    right.right[50] = -1e-30f;
    EXPECT_EQ(gate.admit(right.channels, 2, 100), 0);
    CompareGate fresh;
    fresh.setSampleRate(1000.0);
    Block negativeZero(100, {});
    negativeZero.left[3] = -0.0f;
    EXPECT_EQ(fresh.admit(negativeZero.channels, 2, 100), 100);
    EXPECT_EQ(fresh.admit(right.channels, 2, 100), 50);

    // No buffers, or a null channel: nothing analysed and no signal, at once.
    EXPECT_EQ(fresh.admit(nullptr, 2, 100), 100);
    EXPECT_FALSE(fresh.hasSignal());
    EXPECT_EQ(fresh.admit(right.channels, 2, 100), 50);
    const float* oneMissing[] = {right.left.data(), nullptr};
    EXPECT_EQ(fresh.admit(oneMissing, 2, 100), 100);
    EXPECT_FALSE(fresh.hasSignal());
}
