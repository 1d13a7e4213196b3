#pragma once

#include <optional>
#include <string>
#include <vector>

/** Output names as both commands of tolvane-analyze take them: patterns in which "{name}" stands
    for an input's file name without its extension, checked before any work starts. */
class OutputPaths
{
public:
    /** The pattern with "{name}" replaced by the input's base name. */
    static std::string expand(const std::string& pattern, const std::string& inputPath);

    /** Why the outputs of these inputs cannot be written as asked, or nothing: with several inputs
        every pattern must contain {name} and no two inputs may share a base name; no output may be
        an input or another output of the run (compared as resolved paths, links followed). Empty
        patterns are outputs not asked for. */
    static std::optional<std::string> findConflict(const std::vector<std::string>& inputs,
                                                   const std::vector<std::string>& patterns);

    /** Reads "WxH" with each side from 16 to 8192. */
    static bool parsePictureSize(const std::string& text, int& width, int& height);

    static bool endsWith(const std::string& text, const std::string& ending);
};
