#pragma once

#include <optional>
#include <string>
#include <vector>

/** Output names as both commands of tolvane-analyze take them: patterns in which "{name}" stands
    for an input's file name without its extension, "{dir}" for the name of the folder it is in and
    "{path}" for its path under a root folder without the extension (measure's --root), checked
    before any work starts. */
class OutputPaths
{
public:
    /** The pattern with its tokens replaced for the input; {path} needs a root the input lies
        under (see relativeTo), and is left as it is without one. */
    static std::string expand(const std::string& pattern, const std::string& inputPath,
                              const std::string& root = {});

    /** The input's path under root without its extension ("day1/rec001"), or nothing when it does
        not lie under root (both compared resolved). */
    static std::optional<std::string> relativeTo(const std::string& inputPath, const std::string& root);

    /** Whether the pattern names its input: by {name} or {path}. */
    static bool namesInput(const std::string& pattern);
    /** Whether the pattern puts outputs in folders named by the inputs ({dir} or {path}). */
    static bool makesFolders(const std::string& pattern);

    /** Why the outputs of these inputs cannot be written as asked, or nothing: with several inputs
        every pattern must contain {name} or {path} and no two inputs may get the same output; no
        output may be an input or another output of the run (compared as resolved paths, links
        followed, and by the file's identity where it exists, so a bind mount is seen through).
        Empty patterns are outputs not asked for. */
    static std::optional<std::string> findConflict(const std::vector<std::string>& inputs,
                                                   const std::vector<std::string>& patterns,
                                                   const std::string& root = {});

    /** Reads "WxH" with each side from 16 to 8192. */
    static bool parsePictureSize(const std::string& text, int& width, int& height);

    static bool endsWith(const std::string& text, const std::string& ending);

    /** Why an output that is a table as CSV or JSON (a summary, the events) cannot be written by
        that name, or nothing: it must end in .csv or .json, or be "-" (standard output, as CSV) or
        empty (not asked for). The reason starts with the option. */
    static std::optional<std::string> checkTableName(const std::string& option, const std::string& pattern);
};
