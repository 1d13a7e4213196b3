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
        (SLURM_ARRAY_TASK_ID, _MIN, _STEP and _COUNT: whole numbers, the ids 0 or more, no larger
        than maxSlurmValue). environment looks a variable up (null when unset). Throws
        std::invalid_argument with the reason otherwise (an empty text too). */
    static Shard parseShard(const std::string& text,
                            const std::function<const char*(const char*)>& environment);

    /** One path per line (separator '\\n'), or with separator '\\0' one per NUL-ended field (as
        find -print0 writes); with '\\n' a carriage return before a line's end is dropped. Empty
        entries are skipped. Throws std::invalid_argument for a line holding a NUL (a NUL-separated
        list read as lines would run paths together) and for an entry longer than maxEntryLength. */
    static std::vector<std::string> readList(std::istream& in, char separator = '\n');
    static constexpr size_t maxEntryLength = 4096;
    /** The most entries a list may hold, empty ones (two separators in a row) counted. */
    static constexpr size_t maxEntries = 10000000;
    static constexpr long long maxSlurmValue = 1000000000;

    /** The inputs in their order, each only where it first appears: the same file however its
        path is spelt (compared by identity where it exists, else as resolved paths). */
    static std::vector<std::string> withoutRepeats(std::vector<std::string> inputs);

    /** The inputs sorted (by their bytes), each once, and of those the shard's: every shard-th,
        starting at its index. */
    static std::vector<std::string> select(std::vector<std::string> inputs, const Shard& shard);
};
