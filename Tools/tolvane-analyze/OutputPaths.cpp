/*
 * Turns output patterns into file names and refuses a run whose outputs would collide with each
 * other or with its inputs. findConflict expands each pattern for each input and compares the
 * results as resolved paths, writing nothing itself. Picture sizes and name endings are checked
 * here too, as plain text. Nothing is kept between calls.
 */
#include "OutputPaths.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <set>

namespace
{
/** The path as the file system resolves it: absolute, links followed as far as the path exists. */
std::string resolvedPath(const std::string& path)
{
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    // weakly_canonical accepts a path whose last parts do not exist yet, as those of a new output;
    // if it fails, the absolute path stands in.
    const auto resolved = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute : resolved).lexically_normal().string();
}
} // namespace

std::string OutputPaths::expand(const std::string& pattern, const std::string& inputPath)
{
    const auto name = std::filesystem::path(inputPath).stem().string();
    std::string result = pattern;
    const std::string token = "{name}";
    // The search resumes after the inserted name, so an input that is itself called "{name}" is
    // not expanded again without end.
    for (auto at = result.find(token); at != std::string::npos; at = result.find(token, at + name.size()))
        result.replace(at, token.size(), name);
    return result;
}

std::optional<std::string> OutputPaths::findConflict(const std::vector<std::string>& inputs,
                                                     const std::vector<std::string>& patterns)
{
    if (inputs.size() > 1)
    {
        for (const auto& pattern : patterns)
            if (!pattern.empty() && pattern.find("{name}") == std::string::npos)
                return "several inputs: output name '" + pattern + "' must contain {name}";

        // Stems alone are compared, so a/x.csv and b/x.csv are refused whatever the patterns are.
        std::set<std::string> names;
        for (const auto& input : inputs)
            if (!names.insert(std::filesystem::path(input).stem().string()).second)
                return "two inputs share the name '" + std::filesystem::path(input).stem().string() +
                       "': their outputs would overwrite each other";
    }
    // No output may replace an input or another output of the same run.
    std::map<std::string, std::string> claimed; // resolved path -> what it is
    for (const auto& input : inputs)
        claimed.emplace(resolvedPath(input), "the input " + input);
    for (const auto& input : inputs)
        for (const auto& pattern : patterns)
        {
            if (pattern.empty())
                continue;
            const auto output = expand(pattern, input);
            // emplace leaves an entry already there untouched, so on a clash `existing` still says
            // which input or output holds the path.
            const auto [existing, added] = claimed.emplace(resolvedPath(output), "the output " + output);
            if (!added)
                return "the output " + output + " is " + existing->second + ": refusing to overwrite it";
        }
    return std::nullopt;
}

bool OutputPaths::parsePictureSize(const std::string& text, int& width, int& height)
{
    // Whole numbers only, checked as they are read (any number of digits reads without overflow).
    const auto separator = text.find_first_of("xX");
    if (separator == std::string::npos)
        return false;
    const auto readSide = [&](size_t begin, size_t end, int& side)
    {
        // from_chars stops at the first character that does not fit: in "640x480x2" the second
        // side ends before its text does and is refused. The caller's width and height change only
        // once both sides have passed.
        const auto [last, error] = std::from_chars(text.data() + begin, text.data() + end, side);
        return error == std::errc() && last == text.data() + end && begin < end && text[begin] != '-';
    };
    int w = 0, h = 0;
    if (!readSide(0, separator, w) || !readSide(separator + 1, text.size(), h) || w < 16 || h < 16 ||
        w > 8192 || h > 8192)
        return false;
    width = w;
    height = h;
    return true;
}

bool OutputPaths::endsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}
