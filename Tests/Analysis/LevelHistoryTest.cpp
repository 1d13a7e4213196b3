#include "Analysis/LevelHistory.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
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
    EXPECT_EQ(history.getWritePosition(), 2);
    // Columns 1..5 remain; column 2 (holding 3) is replaced by 100.
    EXPECT_FLOAT_EQ(pushValue(history, 100.0f), (1 + 2 + 100 + 4 + 5) / 5.0f);
}
