/*
 * Checks a ring of level columns that returns, for each row, the mean over its whole length. Each
 * push overwrites the column at the write position, advances it and averages, so results depend on
 * the pushes before and on how setLength treats the columns and that position. Small four-row
 * cases check the means by hand; the last test compares the vector kernels with the plain loop.
 */
#include "Analysis/LevelHistory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// Pushes one value into all four rows and returns their common mean; the history passed in must
// have four rows.
float pushValue(LevelHistory& history, float value)
{
    std::vector<float> in(4, value), out(4, -1.0f);
    history.pushAndAverage(in.data(), out.data());
    for (float v : out)
        EXPECT_EQ(v, out[0]);
    return out[0];
}
} // namespace

TEST(LevelHistory, MeanCountsUnwrittenColumnsAsZero)
{
    LevelHistory history(4);
    history.setLength(4);
    // One written column of four gives (4 + 0 + 0 + 0) / 4 = 1.
    EXPECT_FLOAT_EQ(pushValue(history, 4.0f), 1.0f);
    EXPECT_FLOAT_EQ(pushValue(history, 4.0f), 2.0f);
    EXPECT_FLOAT_EQ(pushValue(history, 4.0f), 3.0f);
    EXPECT_FLOAT_EQ(pushValue(history, 4.0f), 4.0f);
    EXPECT_FLOAT_EQ(pushValue(history, 0.0f), 3.0f); // the oldest column is replaced
}

TEST(LevelHistory, WithoutColumnsOutputKeepsItsValue)
{
    LevelHistory history(4);
    std::vector<float> in(4, 5.0f), out(4, 7.0f);
    history.pushAndAverage(in.data(), out.data());
    EXPECT_EQ(out, std::vector<float>(4, 7.0f));
    // A negative length is taken as zero, and with no columns the push leaves the output untouched
    // instead of dividing by zero.
    history.setLength(-3);
    EXPECT_EQ(history.getLength(), 0);
    history.pushAndAverage(in.data(), out.data());
    EXPECT_EQ(out, std::vector<float>(4, 7.0f));
}

TEST(LevelHistory, InPlaceAverage)
{
    LevelHistory history(4);
    history.setLength(2);
    std::vector<float> levels(4, 2.0f);
    // Input and output are the same buffer, so the input must be stored before the mean overwrites
    // it: (2 + 0) / 2 = 1.
    history.pushAndAverage(levels.data(), levels.data());
    EXPECT_EQ(levels, std::vector<float>(4, 1.0f));
}

TEST(LevelHistory, GrowingKeepsColumnsAndAddsZeros)
{
    LevelHistory history(4);
    history.setLength(5);
    for (int i = 0; i < 5; ++i)
        pushValue(history, 1.0f);
    history.setLength(10);
    EXPECT_EQ(history.getLength(), 10);
    // The write position had wrapped to 0: the new one replaces column 0, so the mean halves.
    EXPECT_EQ(history.getWritePosition(), 0);
    // Five ones over ten columns give 0.5; writing into the first added column instead would give
    // 0.6.
    EXPECT_FLOAT_EQ(pushValue(history, 1.0f), 0.5f);
}

TEST(LevelHistory, ShrinkingKeepsLeadingColumnsAndWrapsWritePosition)
{
    LevelHistory history(4);
    history.setLength(10);
    for (int i = 1; i <= 7; ++i)
        pushValue(history, static_cast<float>(i));
    EXPECT_EQ(history.getWritePosition(), 7);
    history.setLength(5);
    // Position 7 no longer exists in a ring of five and wraps to 7 - 5 = 2.
    EXPECT_EQ(history.getWritePosition(), 2);
    // Columns 1..5 remain; column 2 (holding 3) is replaced by 100.
    EXPECT_FLOAT_EQ(pushValue(history, 100.0f), (1 + 2 + 100 + 4 + 5) / 5.0f);
}

TEST(LevelHistory, EveryInstructionSetAveragesBitForBitAsThePlainLoop)
{
    // Random levels over several wraps of the ring; row counts that leave every kind of tail
    // (whole groups of registers, single registers, single floats).
    uint32_t seed = 12345;
    const auto nextValue = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly; dividing by 2^24 gives levels
        // from 0 up to just below 1.
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (const auto level : {SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512})
    {
        const auto* kernels = filterkernels::filterKernels(level);
        if (kernels == nullptr)
            continue; // not on this processor
        for (const int rows : {16, 37, 64, 2176})
            for (const int length : {1, 2, 5, 50})
            {
                // Both histories receive identical input, so a difference can come just from the
                // averaging path.
                LevelHistory plain(rows, length), vector(rows, length);
                std::vector<float> in(static_cast<size_t>(rows)), expected(in.size()), actual(in.size());
                // For length 50 this makes 103 updates: the ring fills, is overwritten once in
                // full, then starts a third pass.
                for (int update = 0; update < 2 * length + 3; ++update)
                {
                    for (auto& value : in)
                        value = nextValue();
                    plain.pushAndAverage(in.data(), expected.data());
                    vector.pushAndAverage(in.data(), actual.data(), kernels);
                    ASSERT_EQ(actual, expected) << simdLevelName(level) << ", " << rows << " rows, length "
                                                << length << ", update " << update;
                }
            }
    }
}
