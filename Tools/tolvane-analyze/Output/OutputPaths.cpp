#include "Output/OutputPaths.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <set>

#include <sys/stat.h>

namespace
{
/** The path as the file system resolves it: absolute, links followed as far as the path exists. */
std::string resolvedPath(const std::string& path)
{
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    const auto resolved = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute : resolved).lexically_normal().string();
}
} // namespace

namespace
{
/** Replaces every occurrence of token by value. */
void replaceAll(std::string& text, const std::string& token, const std::string& value)
{
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
}

/** A file's identity (device and inode) where it exists. */
std::optional<std::pair<dev_t, ino_t>> identityOf(const std::string& path)
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return std::make_pair(status.st_dev, status.st_ino);
}
} // namespace

std::string OutputPaths::expand(const std::string& pattern, const std::string& inputPath,
                                const std::string& root)
{
    std::string result = pattern;
    replaceAll(result, "{name}", std::filesystem::path(inputPath).stem().string());
    if (result.find("{dir}") != std::string::npos)
    {
        std::error_code error;
        const auto folder = std::filesystem::absolute(inputPath, error).lexically_normal().parent_path();
        replaceAll(result, "{dir}", folder.filename().string());
    }
    if (!root.empty() && result.find("{path}") != std::string::npos)
        if (const auto relative = relativeTo(inputPath, root))
            replaceAll(result, "{path}", *relative);
    return result;
}

std::optional<std::string> OutputPaths::relativeTo(const std::string& inputPath, const std::string& root)
{
    const auto input = std::filesystem::path(resolvedPath(inputPath));
    const auto base = std::filesystem::path(resolvedPath(root));
    const auto relative = input.lexically_relative(base);
    if (relative.empty() || *relative.begin() == ".." || relative.is_absolute())
        return std::nullopt;
    return (relative.parent_path() / relative.stem()).string();
}

bool OutputPaths::namesInput(const std::string& pattern)
{
    return pattern.find("{name}") != std::string::npos || pattern.find("{path}") != std::string::npos;
}

bool OutputPaths::makesFolders(const std::string& pattern)
{
    return pattern.find("{dir}") != std::string::npos || pattern.find("{path}") != std::string::npos;
}

std::optional<std::string> OutputPaths::findConflict(const std::vector<std::string>& inputs,
                                                     const std::vector<std::string>& patterns,
                                                     const std::string& root)
{
    for (const auto& pattern : patterns)
    {
        if (inputs.size() > 1 && !pattern.empty() && !namesInput(pattern))
            return "several inputs: output name '" + pattern + "' must contain {name} or {path}";
        if (pattern.find("{path}") != std::string::npos)
        {
            if (root.empty())
                return "output name '" + pattern + "': {path} needs --root, the folder it is taken under";
            for (const auto& input : inputs)
                if (!relativeTo(input, root))
                    return "the input " + input + " is not under --root " + root +
                           ", so {path} cannot name it";
        }
    }
    // No output may replace an input or another output of the same run.
    struct Claim
    {
        std::string what;
        const std::string* outputOf = nullptr; // the input whose output it is
    };
    std::map<std::string, Claim> claimed;                    // resolved path -> what it is
    std::map<std::pair<dev_t, ino_t>, std::string> existing; // identity -> which input
    for (const auto& input : inputs)
    {
        claimed.emplace(resolvedPath(input), Claim{"the input " + input});
        if (const auto identity = identityOf(input))
            existing.emplace(*identity, input);
    }
    for (const auto& input : inputs)
        for (const auto& pattern : patterns)
        {
            if (pattern.empty())
                continue;
            const auto output = expand(pattern, input, root);
            const auto [earlier, added] =
                claimed.emplace(resolvedPath(output), Claim{"the output " + output, &input});
            if (!added)
            {
                if (earlier->second.outputOf != nullptr && *earlier->second.outputOf != input)
                    return "two inputs share the name '" + std::filesystem::path(input).stem().string() +
                           "' (" + *earlier->second.outputOf + " and " + input +
                           "): their outputs would overwrite "
                           "each other; put {dir} (the input's folder name) or {path} (its path under "
                           "--root) "
                           "in the output names";
                return "the output " + output + " is " + earlier->second.what + ": refusing to overwrite it";
            }
            if (const auto identity = identityOf(output))
                if (const auto same = existing.find(*identity); same != existing.end())
                    return "the output " + output + " is the input " + same->second +
                           " (the same file reached another way): refusing to overwrite it";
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

std::optional<std::string> OutputPaths::checkTableName(const std::string& option, const std::string& pattern)
{
    if (pattern.empty() || pattern == "-" || endsWith(pattern, ".csv") || endsWith(pattern, ".json"))
        return std::nullopt;
    return option + ": the file name must end in .csv or .json";
}
