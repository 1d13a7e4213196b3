/*
 * Pins down how inputs are chosen for a run: dealt into numbered parts, cleared of repeats and
 * read from list text. Two tests share the work on shards: one hands index and count straight to
 * select, the other checks how parseShard derives them from text such as 3/4 or from job array
 * variables. Those variables reach parseShard through a lookup function, so the test keeps them in
 * a map instead of setting them in the process. The repeats test works on real files and moves the
 * working directory of the whole process while it runs.
 */
#include "Campaign/InputSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

TEST(InputSelection, ShardsDealTheSortedInputsSoEachIsInExactlyOnePart)
{
    // 37 inputs, unsorted and one named twice, into 1, 2, 5, 37 and 40 parts: the parts are
    // disjoint, together they are every input once, and they differ in size by one at most.
    std::vector<std::string> inputs;
    // 7 and 37 share no factor, so i * 7 % 37 gives each number from 0 to 36 once, out of order:
    // 30, 23, 16 and so on.
    for (int i = 36; i >= 0; --i)
        inputs.push_back("site-" + std::to_string(i * 7 % 37) + ".wav");
    inputs.push_back(inputs[5]);
    const std::set<std::string> distinct(inputs.begin(), inputs.end());
    ASSERT_EQ(distinct.size(), 37u);
    for (const int count : {1, 2, 5, 37, 40})
    {
        // A multiset keeps duplicates, so an input dealt to two parts fails the comparison below,
        // which a set would hide.
        std::multiset<std::string> seen;
        size_t smallest = inputs.size(), largest = 0;
        for (int index = 1; index <= count; ++index)
        {
            const auto part = InputSelection::select(inputs, {index, count});
            EXPECT_TRUE(std::is_sorted(part.begin(), part.end()));
            seen.insert(part.begin(), part.end());
            smallest = std::min(smallest, part.size());
            largest = std::max(largest, part.size());
        }
        EXPECT_EQ(seen, std::multiset<std::string>(distinct.begin(), distinct.end())) << count << " parts";
        // 37 inputs in 5 parts make sizes 8, 8, 7, 7, 7; in 40 parts three stay empty, which is
        // allowed.
        EXPECT_LE(largest - smallest, 1u) << count << " parts";
    }
    // Sorted, the inputs are a to e, and part 2 of 2 takes the second and fourth. Cutting the list
    // into consecutive blocks would fail here.
    EXPECT_EQ(InputSelection::select({"c", "a", "b", "d", "e"}, {2, 2}),
              (std::vector<std::string>{"b", "d"}));
}

TEST(InputSelection, ShardsAreReadFromTheArgumentOrASlurmJobArray)
{
    std::map<std::string, std::string> environment;
    // Answers as getenv does, with null for an unset name. The map is captured by reference, so
    // the lookup sees the variables assigned for the current case.
    const auto lookUp = [&environment](const char* name) -> const char*
    {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
    struct Case
    {
        std::string text;
        std::map<std::string, std::string> environment;
        // Parts count from 1, which leaves index 0 free to mark a refusal.
        int index, count; // 0: refused
    };
    // The part is (id - min) / step + 1, with a step of 1 when unset: ids from 5 put task 7 at
    // part 3, and ids 1, 5, 9 put task 9 at (9 - 1) / 4 + 1 = 3. Task 8 of 8 starting at 0 would
    // be part 9, so it is refused.
    const Case cases[] = {
        {"1/1", {}, 1, 1},
        {"3/4", {}, 3, 4},
        {"4/4", {}, 4, 4},
        {"0/4", {}, 0, 0},
        {"5/4", {}, 0, 0},
        {"-1/4", {}, 0, 0},
        {"1/0", {}, 0, 0},
        {"a/b", {}, 0, 0},
        {"3", {}, 0, 0},
        {"3/4/5", {}, 0, 0},
        {"slurm",
         {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "8"}},
         1,
         8},
        {"slurm",
         {{"SLURM_ARRAY_TASK_ID", "7"}, {"SLURM_ARRAY_TASK_MIN", "5"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
         3,
         4},
        {"slurm",
         {{"SLURM_ARRAY_TASK_ID", "9"},
          {"SLURM_ARRAY_TASK_MIN", "1"},
          {"SLURM_ARRAY_TASK_STEP", "4"},
          {"SLURM_ARRAY_TASK_COUNT", "3"}},
         3,
         3},
        {"slurm",
         {{"SLURM_ARRAY_TASK_ID", "8"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "8"}},
         0,
         0},
        {"slurm",
         {{"SLURM_ARRAY_TASK_ID", "x"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "8"}},
         0,
         0},
        {"slurm", {}, 0, 0},
        {"", {}, 0, 0}, // --shard "$UNSET" in a job array
        // Values whose differences overflow, and ids below zero.
        {"slurm",
         {{"SLURM_ARRAY_TASK_ID", "9223372036854775807"},
          {"SLURM_ARRAY_TASK_MIN", "-1"},
          {"SLURM_ARRAY_TASK_COUNT", "2"}},
         0,
         0},
        {"slurm",
         {{"SLURM_ARRAY_TASK_ID", "9223372036854775807"},
          {"SLURM_ARRAY_TASK_MIN", "-9223372036854775808"},
          {"SLURM_ARRAY_TASK_COUNT", "1"}},
         0,
         0},
        {"slurm",
         {{"SLURM_ARRAY_TASK_ID", "-3"}, {"SLURM_ARRAY_TASK_MIN", "-4"}, {"SLURM_ARRAY_TASK_COUNT", "2"}},
         0,
         0},
        {"slurm",
         {{"SLURM_ARRAY_TASK_ID", "4"},
          {"SLURM_ARRAY_TASK_MIN", "0"},
          {"SLURM_ARRAY_TASK_STEP", "-2"},
          {"SLURM_ARRAY_TASK_COUNT", "3"}},
         0,
         0},
    };
    for (const auto& c : cases)
    {
        environment = c.environment;
        SCOPED_TRACE(c.text + " with " + std::to_string(c.environment.size()) + " variables");
        if (c.index == 0)
        {
            EXPECT_THROW(InputSelection::parseShard(c.text, lookUp), std::invalid_argument);
            continue;
        }
        const auto shard = InputSelection::parseShard(c.text, lookUp);
        EXPECT_EQ(shard.index, c.index);
        EXPECT_EQ(shard.count, c.count);
    }
}

TEST(InputSelection, RepeatsAreDroppedWhereTheyComeAgainHoweverSpelt)
{
    // The first mention keeps its place and the order is not sorted.
    EXPECT_EQ(InputSelection::withoutRepeats({"b.wav", "a.wav", "b.wav", "c.wav", "a.wav"}),
              (std::vector<std::string>{"b.wav", "a.wav", "c.wav"}));
    // A file that exists, named relatively, with "./" and absolutely.
    const auto folder = std::filesystem::temp_directory_path() / "tolvane-input-selection";
    std::filesystem::create_directories(folder / "in");
    std::ofstream(folder / "in" / "t1.wav") << "x";
    const auto previous = std::filesystem::current_path();
    // Relative names resolve against the working directory, so it has to be the folder that holds
    // "in".
    std::filesystem::current_path(folder);
    const auto kept = InputSelection::withoutRepeats(
        {"in/t1.wav", "./in/t1.wav", (folder / "in" / "t1.wav").string(), "in/../in/t1.wav", "in/t2.wav"});
    // Moved back before the folder is deleted, so the process does not stand in a removed
    // directory.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    // Four spellings of one file leave the first, as it was written. t2.wav was not created, yet
    // it stays in the list.
    EXPECT_EQ(kept, (std::vector<std::string>{"in/t1.wav", "in/t2.wav"}));
}

TEST(InputSelection, ListsHoldAPathALineOrOneANul)
{
    // Covers a CRLF ending, an empty line, a space inside a name and a last line without a
    // newline.
    std::istringstream list("first.wav\r\n\nwith space.flac\n/abs/third.wav");
    EXPECT_EQ(InputSelection::readList(list),
              (std::vector<std::string>{"first.wav", "with space.flac", "/abs/third.wav"}));
    // The length is given because construction from a bare literal would stop at the first NUL. 28
    // takes in the literal's own terminator, so the text ends in two NULs and the empty entry
    // between them must yield no path.
    const std::string nulEnded("nul/loud.wav\0nul/quiet.wav\0", 28);
    std::istringstream nulList(nulEnded);
    EXPECT_EQ(InputSelection::readList(nulList, '\0'),
              (std::vector<std::string>{"nul/loud.wav", "nul/quiet.wav"}));
    // Read as lines, a NUL-separated list would run two paths into one: refused, as is a line
    // longer than any path (/dev/zero, a binary file).
    std::istringstream misread(nulEnded);
    EXPECT_THROW(InputSelection::readList(misread), std::invalid_argument);
    std::istringstream endless(std::string(100000, 'a'));
    EXPECT_THROW(InputSelection::readList(endless), std::invalid_argument);
}
