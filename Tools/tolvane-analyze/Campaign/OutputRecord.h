#pragma once

#include <string>
#include <vector>

/** Which run of the program wrote an input's outputs, kept with the outputs themselves: a mark
    on each file (the extended attribute "user.tolvane.run", or where the file system has none a
    hidden ".<name>.tolvane-run" beside it) naming the run and the file it was put on (device,
    inode, size and modification time, so a file replaced since does not carry it). An input is
    done when all its outputs carry the mark of one run, whatever log that run or this one keeps
    and however the list was split between runs. */
class OutputRecord
{
public:
    /** A new run's mark: 32 random hexadecimal digits. */
    static std::string newRun();

    /** Marks the outputs (those that are regular files) as written by the run, after all of them
        are in place. A mark that cannot be written is no error: the input is then measured again
        by a later run that skips what is done. */
    static void mark(const std::vector<std::string>& outputs, const std::string& run);

    enum class Written
    {
        /** Every output is a regular file and carries the mark of one and the same run. */
        together,
        /** None carries a mark (the outputs of a version before marks, or none there). */
        unmarked,
        /** Some carry marks of other runs, or none while others do. */
        apart,
    };
    static Written written(const std::vector<std::string>& outputs);

    /** The mark on one file, checked against the file; empty when it has none or the file has
        changed since. */
    static std::string runOf(const std::string& output);
};
