#include "Measure/ClockTime.h"

#include <date/date.h>
#include <date/tz.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace ClockTime
{
namespace
{
using Milliseconds = std::chrono::milliseconds;

std::optional<std::chrono::minutes> parseOffset(const std::string& text)
{
    // "+hh:mm", "+hhmm" or "+hh".
    if (text.size() < 3 || (text[0] != '+' && text[0] != '-'))
        return std::nullopt;
    std::string digits;
    for (size_t i = 1; i < text.size(); ++i)
        if (text[i] != ':' || i != 3)
            digits += text[i];
    if ((digits.size() != 2 && digits.size() != 4) ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int hours = std::stoi(digits.substr(0, 2));
    const int minutes = digits.size() == 4 ? std::stoi(digits.substr(2, 2)) : 0;
    if (hours > 14 || minutes > 59)
        return std::nullopt;
    const auto offset = std::chrono::minutes(hours * 60 + minutes);
    return text[0] == '-' ? -offset : offset;
}
} // namespace

std::optional<Zone> parseZone(const std::string& text)
{
    if (text == "UTC" || text == "Z")
        return Zone{};
    if (const auto offset = parseOffset(text))
        return Zone{nullptr, *offset};
    try
    {
        return Zone{date::locate_zone(text), std::chrono::minutes(0)};
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

Instant fromLocal(std::chrono::time_point<std::chrono::system_clock, Milliseconds> local, const Zone& zone)
{
    if (zone.named == nullptr)
        return local - zone.offset;
    const date::local_time<Milliseconds> wall{local.time_since_epoch()};
    const auto info = zone.named->get_info(date::floor<std::chrono::seconds>(wall));
    const auto shown = date::format("%F %T", wall) + " in " + zone.named->name();
    if (info.result == date::local_info::nonexistent)
        throw std::invalid_argument(shown + " does not exist (the clocks skip it)");
    if (info.result == date::local_info::ambiguous)
        throw std::invalid_argument(shown + " happens twice (the clocks go back)");
    return Instant{(wall - info.first.offset).time_since_epoch()};
}

std::optional<Instant> parseIso(const std::string& text, const Zone& zone)
{
    // Date and time, then an optional zone: "Z" or an offset.
    std::istringstream in(text);
    date::sys_time<Milliseconds> parsed;
    in >> date::parse("%FT%T", parsed);
    if (in.fail())
        return std::nullopt;
    std::string rest;
    std::getline(in, rest);
    const std::chrono::time_point<std::chrono::system_clock, Milliseconds> local{parsed.time_since_epoch()};
    if (rest.empty())
        return fromLocal(local, zone);
    if (rest == "Z")
        return Instant{parsed.time_since_epoch()};
    if (const auto offset = parseOffset(rest))
        return Instant{parsed.time_since_epoch()} - *offset;
    return std::nullopt;
}

std::optional<Instant> fromName(const std::string& path, const std::string& pattern, const Zone& zone)
{
    const auto name = std::filesystem::path(path).filename().string();
    for (size_t start = 0; start < name.size(); ++start)
    {
        std::istringstream in(name.substr(start));
        date::local_seconds parsed;
        in >> date::parse(pattern, parsed);
        if (!in.fail())
            return fromLocal(
                std::chrono::time_point<std::chrono::system_clock, Milliseconds>{
                    std::chrono::duration_cast<Milliseconds>(parsed.time_since_epoch())},
                zone);
    }
    return std::nullopt;
}

std::string formatUtc(Instant instant)
{
    return date::format("%FT%TZ", date::sys_time<Milliseconds>{instant.time_since_epoch()});
}
} // namespace ClockTime
