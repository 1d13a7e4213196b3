#include "Campaign/InputSelection.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>
#include <stdexcept>

#include <sys/stat.h>

namespace
{
/** A whole number written as it stands (digits, perhaps a sign), or nothing. */
std::optional<long long> wholeNumber(const char* text)
{
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    const std::string_view view(text);
    long long value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc() || end != view.data() + view.size())
        return std::nullopt;
    return value;
}
} // namespace

InputSelection::Shard InputSelection::parseShard(const std::string& text,
                                                 const std::function<const char*(const char*)>& environment)
{
    if (text == "slurm")
    {
        const auto id = wholeNumber(environment("SLURM_ARRAY_TASK_ID"));
        const auto count = wholeNumber(environment("SLURM_ARRAY_TASK_COUNT"));
        const auto minimum = wholeNumber(environment("SLURM_ARRAY_TASK_MIN"));
        const char* stepText = environment("SLURM_ARRAY_TASK_STEP");
        const auto step = stepText != nullptr ? wholeNumber(stepText) : std::optional<long long>(1);
        if (!id || !count || !minimum || !step)
            throw std::invalid_argument("not inside a Slurm job array (SLURM_ARRAY_TASK_ID, _COUNT and _MIN "
                                        "must be set to whole numbers)");
        // Bounded before any arithmetic, so nothing can overflow.
        const auto within = [](long long value, long long lowest)
        {
            return value >= lowest && value <= maxSlurmValue;
        };
        if (!within(*id, 0) || !within(*minimum, 0) || !within(*step, 1) || !within(*count, 1))
            throw std::invalid_argument("the Slurm array values are out of range (task ids 0 to " +
                                        std::to_string(maxSlurmValue) + ", step and count 1 or more)");
        if (*id < *minimum || (*id - *minimum) % *step != 0 || (*id - *minimum) / *step >= *count ||
            *count > 1000000)
            throw std::invalid_argument("the Slurm array task " + std::to_string(*id) +
                                        " is not one of its array's " + std::to_string(*count) + " tasks");
        return {static_cast<int>((*id - *minimum) / *step + 1), static_cast<int>(*count)};
    }
    const auto slash = text.find('/');
    const auto index = slash == std::string::npos ? std::nullopt : wholeNumber(text.substr(0, slash).c_str());
    const auto count =
        slash == std::string::npos ? std::nullopt : wholeNumber(text.substr(slash + 1).c_str());
    if (!index || !count || *count < 1 || *count > 1000000 || *index < 1 || *index > *count)
        throw std::invalid_argument("'" + text + "' is not K/N with 1 <= K <= N, or slurm");
    return {static_cast<int>(*index), static_cast<int>(*count)};
}

std::vector<std::string> InputSelection::readList(std::istream& in, char separator)
{
    std::vector<std::string> paths;
    std::string entry;
    // Empty entries count too: /dev/zero read as a list of NUL-ended paths is nothing but them.
    size_t entries = 0;
    const auto finish = [&]
    {
        if (separator == '\n' && !entry.empty() && entry.back() == '\r')
            entry.pop_back();
        if (++entries > maxEntries)
            throw std::invalid_argument("more than " + std::to_string(maxEntries) +
                                        " entries (empty ones counted): not a list of paths");
        if (!entry.empty())
            paths.push_back(entry);
        entry.clear();
    };
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get())
    {
        if (static_cast<char>(c) == separator)
        {
            finish();
            continue;
        }
        if (c == '\0')
            throw std::invalid_argument("a line holds a NUL character (a list written with -print0 is read "
                                        "with --inputs-from0)");
        if (entry.size() >= maxEntryLength)
            throw std::invalid_argument("an entry is longer than " + std::to_string(maxEntryLength) +
                                        " bytes: not a list of paths");
        entry.push_back(static_cast<char>(c));
    }
    finish();
    return paths;
}

std::vector<std::string> InputSelection::withoutRepeats(std::vector<std::string> inputs)
{
    std::set<std::string> seen;
    std::set<std::pair<dev_t, ino_t>> seenFiles;
    inputs.erase(std::remove_if(inputs.begin(), inputs.end(),
                                [&](const std::string& input)
                                {
                                    struct stat status
                                    {
                                    };
                                    if (::stat(input.c_str(), &status) == 0)
                                        return !seenFiles.insert({status.st_dev, status.st_ino}).second;
                                    std::error_code error;
                                    auto resolved = std::filesystem::weakly_canonical(input, error);
                                    if (error)
                                        resolved = std::filesystem::absolute(input, error).lexically_normal();
                                    return !seen.insert(resolved.string()).second;
                                }),
                 inputs.end());
    return inputs;
}

std::vector<std::string> InputSelection::select(std::vector<std::string> inputs, const Shard& shard)
{
    std::sort(inputs.begin(), inputs.end());
    inputs.erase(std::unique(inputs.begin(), inputs.end()), inputs.end());
    std::vector<std::string> part;
    for (size_t i = static_cast<size_t>(shard.index - 1); i < inputs.size();
         i += static_cast<size_t>(shard.count))
        part.push_back(inputs[i]);
    return part;
}
