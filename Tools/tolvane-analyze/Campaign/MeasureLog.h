#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/** The campaign log of "measure --log": one JSON line per input, appended as the input finishes,
    each line written whole by one write to a file opened for appending, so that the runs of a job
    array can share one log. */
class MeasureLog
{
public:
    struct Entry
    {
        /** The input as given. */
        std::string path;
        /** "measured", "skipped" or "failed". */
        std::string status;
        /** The outputs in place for it (none when it failed). */
        std::vector<std::string> outputs;
        double seconds = 0.0;
        /** Why it failed; nothing otherwise. */
        std::optional<std::string> error;
        /** The screening's flags by name when the input was screened (--screen); nothing otherwise. */
        std::optional<std::vector<std::string>> quality;
        /** The notes the measurement made about the input (written only when there are some). */
        std::vector<std::string> notes;
    };

    /** Opens (creating) the log for appending; throws AnalysisError when it cannot. */
    explicit MeasureLog(const std::string& path);
    ~MeasureLog();
    MeasureLog(const MeasureLog&) = delete;
    MeasureLog& operator=(const MeasureLog&) = delete;

    /** Appends the entry's line; throws AnalysisError when the write fails. Any thread. */
    void record(const Entry& entry);

    /** The inputs a log records as done (measured or skipped), each with the outputs its newest
        such record names; lines that do not parse are passed over. Nothing when there is no log. */
    static std::map<std::string, std::vector<std::string>> completed(const std::string& path);

    /** The entry as one line of JSON, with its newline. */
    static std::string line(const Entry& entry);

private:
    std::string path;
    int descriptor = -1;
    std::mutex writing;
};
