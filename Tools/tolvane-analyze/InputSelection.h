#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

/** Which inputs one run of "measure" takes when a campaign is split over many runs (a job array,
    several machines): the inputs sorted, each exactly once, dealt into N parts in turn, and the
    K-th part kept. */
class InputSelection
{
public:
    /** Part index (1 to count) of count parts. */
    struct Shard
    {
        int index = 1;
        int count = 1;
    };

    /** Reads "K/N" (1 <= K <= N), or "slurm": K and N from the job array's environment
        (SLURM_ARRAY_TASK_ID, _MIN, _STEP and _COUNT). environment looks a variable up (null when
        unset). Throws std::invalid_argument with the reason otherwise. */
    static Shard parseShard(const std::string& text,
                            const std::function<const char*(const char*)>& environment);

    /** One path per line; a carriage return before a line's end is dropped and empty lines are
        skipped. */
    static std::vector<std::string> readList(std::istream& in);

    /** The inputs in their order, each only where it first appears. */
    static std::vector<std::string> withoutRepeats(std::vector<std::string> inputs);

    /** The inputs sorted (by their bytes), each once, and of those the shard's: every shard-th,
        starting at its index. */
    static std::vector<std::string> select(std::vector<std::string> inputs, const Shard& shard);
};
