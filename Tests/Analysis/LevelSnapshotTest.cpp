#include "Analysis/LevelSnapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(LevelSnapshot, ReadsZerosThenTheNewestUpdate)
{
    LevelSnapshot snapshot(3);
    std::vector<float> levels(3, -1.0f), changes(3, -1.0f);
    snapshot.read(levels.data(), changes.data());
    EXPECT_EQ(levels, std::vector<float>(3, 0.0f));
    EXPECT_EQ(changes, std::vector<float>(3, 0.0f));

    for (float update : {1.0f, 2.0f, 3.0f})
    {
        std::fill_n(snapshot.levelsToWrite(), 3, update);
        std::fill_n(snapshot.changesToWrite(), 3, -update);
        snapshot.publish();
    }
    snapshot.read(levels.data(), changes.data());
    EXPECT_EQ(levels, std::vector<float>(3, 3.0f)) << "the newest of three updates";
    EXPECT_EQ(changes, std::vector<float>(3, -3.0f));
    snapshot.read(levels.data(), changes.data());
    EXPECT_EQ(levels, std::vector<float>(3, 3.0f)) << "read again with nothing new";
}

TEST(LevelSnapshot, AReaderOnAnotherThreadAlwaysGetsOneWholeUpdateNeverAnOlderOne)
{
    // The writer publishes updates whose every value is the update's number; a reader that ever saw
    // values of two updates in one read, or an update older than one it saw before, got a torn or
    // stale slot. Run under the thread sanitizer by the test command.
    constexpr size_t size = 2169;
    constexpr int updates = 20000;
    LevelSnapshot snapshot(size);
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int update = 1; update <= updates; ++update)
            {
                std::fill_n(snapshot.levelsToWrite(), size, static_cast<float>(update));
                std::fill_n(snapshot.changesToWrite(), size, static_cast<float>(update));
                snapshot.publish();
            }
            done = true;
        });

    std::vector<float> levels(size), changes(size);
    float newestSeen = 0.0f;
    bool whole = true, inOrder = true;
    for (bool last = false; !last;)
    {
        last = done.load();
        snapshot.read(levels.data(), changes.data());
        for (size_t i = 0; i < size; ++i)
            whole = whole && levels[i] == levels[0] && changes[i] == levels[0];
        inOrder = inOrder && levels[0] >= newestSeen;
        newestSeen = levels[0];
    }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(newestSeen, static_cast<float>(updates)) << "the read after the last publish sees it";
}
