#include "Campaign/ClockTime.h"

#include <date/date.h>
#include <date/tz.h>

#include <filesystem>
#include <map>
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

std::pair<Instant, Instant>
readingsOfLocal(std::chrono::time_point<std::chrono::system_clock, Milliseconds> local, const Zone& zone)
{
    if (zone.named == nullptr)
        return {local - zone.offset, local - zone.offset};
    const date::local_time<Milliseconds> wall{local.time_since_epoch()};
    const auto info = zone.named->get_info(date::floor<std::chrono::seconds>(wall));
    if (info.result == date::local_info::nonexistent)
        throw std::invalid_argument(date::format("%F %T", wall) + " in " + zone.named->name() +
                                    " does not exist (the clocks skip it)");
    const Instant first{(wall - info.first.offset).time_since_epoch()};
    if (info.result == date::local_info::ambiguous)
        return {first, Instant{(wall - info.second.offset).time_since_epoch()}};
    return {first, first};
}

Instant fromLocal(std::chrono::time_point<std::chrono::system_clock, Milliseconds> local, const Zone& zone)
{
    const auto [earlier, later] = readingsOfLocal(local, zone);
    if (earlier != later)
        throw std::invalid_argument(
            date::format("%F %T", date::local_time<Milliseconds>{local.time_since_epoch()}) + " in " +
            zone.named->name() + " happens twice (the clocks go back)");
    return earlier;
}

void checkYear(Instant instant)
{
    const auto year = static_cast<int>(date::year_month_day{date::floor<date::days>(instant)}.year());
    if (year < firstYear || year > lastYear)
        throw std::invalid_argument("lies in the year " + std::to_string(year) + ", outside " +
                                    std::to_string(firstYear) + " to " + std::to_string(lastYear));
}

std::optional<Instant> parseIso(const std::string& text, const Zone& zone)
{
    // Date and time, then an optional zone: "Z" or an offset.
    // Four digits of year, two of month and day, and a second of 00 to 59 (no leap second).
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text.substr(0, 4).find_first_not_of("0123456789") != std::string::npos ||
        text[17] > '5')
        return std::nullopt;
    std::istringstream in(text);
    date::sys_time<Milliseconds> parsed;
    in >> date::parse("%FT%T", parsed);
    if (in.fail())
        return std::nullopt;
    std::string rest;
    std::getline(in, rest);
    // Digits of the second past the milliseconds are dropped.
    if (text.size() > 19 && text[19] == '.')
        rest.erase(0, rest.find_first_not_of("0123456789"));
    const std::chrono::time_point<std::chrono::system_clock, Milliseconds> local{parsed.time_since_epoch()};
    if (rest.empty())
        return fromLocal(local, zone);
    if (rest == "Z")
        return Instant{parsed.time_since_epoch()};
    if (const auto offset = parseOffset(rest))
        return Instant{parsed.time_since_epoch()} - *offset;
    return std::nullopt;
}

std::string withDateTimeSeparator(std::string text)
{
    if (text.size() > 10 && text[10] == ' ')
        text[10] = 'T';
    return text;
}

/** An instant as the zone's local time, with the zone's name: "2026-10-25 01:30:00 in Europe/London". */
std::string localText(Instant instant, const Zone& zone)
{
    const auto local = instant + std::chrono::duration_cast<Milliseconds>(offsetAt(instant, zone).offset);
    return date::format("%F %T", date::floor<std::chrono::seconds>(
                                     date::sys_time<Milliseconds>{local.time_since_epoch()})) +
           (zone.named != nullptr ? " in " + zone.named->name() : std::string());
}

std::optional<std::pair<Instant, Instant>> readingsFromName(const std::string& path,
                                                            const std::string& pattern, const Zone& zone)
{
    const auto name = std::filesystem::path(path).filename().string();
    // A pattern that reads an offset (%z, %Ez, %Oz) gives the instant itself.
    const bool offsetInName = pattern.find("%z") != std::string::npos ||
                              pattern.find("%Ez") != std::string::npos ||
                              pattern.find("%Oz") != std::string::npos;
    for (size_t start = 0; start < name.size(); ++start)
    {
        std::istringstream in(name.substr(start));
        date::local_seconds parsed;
        std::chrono::minutes offset{0};
        if (offsetInName)
            in >> date::parse(pattern, parsed, offset);
        else
            in >> date::parse(pattern, parsed);
        if (in.fail())
            continue;
        const std::chrono::time_point<std::chrono::system_clock, Milliseconds> local{
            std::chrono::duration_cast<Milliseconds>(parsed.time_since_epoch())};
        if (offsetInName)
            return std::make_pair(local - offset, local - offset);
        return readingsOfLocal(local, zone);
    }
    return std::nullopt;
}

std::optional<Instant> fromName(const std::string& path, const std::string& pattern, const Zone& zone)
{
    const auto readings = readingsFromName(path, pattern, zone);
    if (!readings)
        return std::nullopt;
    if (readings->first != readings->second)
        throw std::invalid_argument(localText(readings->first, zone) + " happens twice (the clocks go back)");
    return readings->first;
}

std::vector<NameStart> startsFromNames(const std::vector<std::string>& paths, const std::string& pattern,
                                       const Zone& zone)
{
    std::vector<NameStart> starts(paths.size());
    std::map<std::string, Instant> lastInFolder;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const auto folder = std::filesystem::path(paths[i]).parent_path().string();
        try
        {
            const auto readings = readingsFromName(paths[i], pattern, zone);
            if (!readings)
                continue;
            auto [earlier, later] = *readings;
            if (earlier != later)
            {
                const auto before = lastInFolder.find(folder);
                const auto shown = localText(earlier, zone);
                if (before == lastInFolder.end())
                    throw std::invalid_argument(shown + " happens twice (the clocks go back), and no file "
                                                        "before it in its folder tells which");
                if (earlier > before->second)
                    later = earlier;
                else if (later > before->second)
                    earlier = later;
                else
                    throw std::invalid_argument(shown +
                                                " happens twice (the clocks go back), and both come before "
                                                "the start of the file before it");
            }
            starts[i].start = earlier;
            lastInFolder[folder] = earlier;
        }
        catch (const std::invalid_argument& problem)
        {
            starts[i].problem = problem.what();
        }
    }
    return starts;
}

std::optional<Instant> fromBroadcastOrigin(const std::string& dateText, const std::string& timeText,
                                           unsigned long long timeReference, double sampleRate,
                                           const Zone& zone)
{
    // Fixed fields of digits and separators, read by position.
    const auto digits = [](const std::string& text, size_t from, size_t count) -> std::optional<int>
    {
        if (text.size() < from + count)
            return std::nullopt;
        int value = 0;
        for (size_t i = from; i < from + count; ++i)
        {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto separator = [](const std::string& text, size_t at)
    {
        return text.size() > at && std::string("-_:. ").find(text[at]) != std::string::npos;
    };
    const auto year = digits(dateText, 0, 4), month = digits(dateText, 5, 2), day = digits(dateText, 8, 2);
    if (!year || !month || !day || !separator(dateText, 4) || !separator(dateText, 7))
        return std::nullopt;
    const date::year_month_day ymd{date::year(*year), date::month(static_cast<unsigned>(*month)),
                                   date::day(static_cast<unsigned>(*day))};
    if (!ymd.ok() || !(sampleRate > 0.0))
        return std::nullopt;
    Milliseconds sinceMidnight{0};
    if (timeReference > 0)
    {
        // Samples since midnight: a damaged header's (2^63 - 1) lies thousands of years away.
        const double seconds = static_cast<double>(timeReference) / sampleRate;
        if (!(seconds < 1.0e10))
            throw std::invalid_argument("from its broadcast-wave time reference (" +
                                        std::to_string(timeReference) +
                                        " samples) lies more than 300 years after its date");
        sinceMidnight = Milliseconds(static_cast<long long>(seconds * 1000.0));
    }
    else
    {
        const auto hours = digits(timeText, 0, 2), minutes = digits(timeText, 3, 2),
                   seconds = digits(timeText, 6, 2);
        if (!hours || !minutes || !seconds || !separator(timeText, 2) || !separator(timeText, 5) ||
            *hours > 23 || *minutes > 59 || *seconds > 60)
            return std::nullopt;
        sinceMidnight =
            std::chrono::hours(*hours) + std::chrono::minutes(*minutes) + std::chrono::seconds(*seconds);
    }
    const auto midnight = date::sys_days{ymd};
    return fromLocal(
        std::chrono::time_point<std::chrono::system_clock, Milliseconds>{
            std::chrono::duration_cast<Milliseconds>(midnight.time_since_epoch()) + sinceMidnight},
        zone);
}

OffsetSpan offsetAt(Instant instant, const Zone& zone)
{
    if (zone.named == nullptr)
        return {zone.offset, Instant::min(), Instant::max()};
    const auto info = zone.named->get_info(
        date::floor<std::chrono::seconds>(date::sys_time<Milliseconds>{instant.time_since_epoch()}));
    const auto clamp = [](date::sys_seconds time)
    {
        // The library marks "no change" with its own extremes, beyond milliseconds' range.
        using namespace std::chrono;
        if (time <= date::sys_seconds{duration_cast<seconds>(Instant::min().time_since_epoch()) / 2})
            return Instant::min();
        if (time >= date::sys_seconds{duration_cast<seconds>(Instant::max().time_since_epoch()) / 2})
            return Instant::max();
        return Instant{duration_cast<Milliseconds>(time.time_since_epoch())};
    };
    return {std::chrono::duration_cast<std::chrono::minutes>(info.offset), clamp(info.begin),
            clamp(info.end)};
}

std::pair<long long, long long> LocalClock::dayAndTime(Instant instant)
{
    if (instant < span.from || instant >= span.until)
        span = offsetAt(instant, clockZone);
    constexpr long long dayMillis = 86400000;
    const long long local =
        (instant + std::chrono::duration_cast<Milliseconds>(span.offset)).time_since_epoch().count();
    const long long day = local / dayMillis - (local % dayMillis < 0 ? 1 : 0);
    return {day, local - day * dayMillis};
}

Instant fromLocalAnyway(std::chrono::time_point<std::chrono::system_clock, Milliseconds> local,
                        const Zone& zone)
{
    if (zone.named == nullptr)
        return local - zone.offset;
    const date::local_time<Milliseconds> wall{local.time_since_epoch()};
    const auto info = zone.named->get_info(date::floor<std::chrono::seconds>(wall));
    if (info.result == date::local_info::nonexistent)
        return Instant{std::chrono::duration_cast<Milliseconds>(info.second.begin.time_since_epoch())};
    return Instant{(wall - info.first.offset).time_since_epoch()};
}

std::optional<Instant> parseUtc(const char* text, size_t length)
{
    // yyyy-mm-ddThh:mm:ss.mmmZ
    if (length != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.' || text[23] != 'Z')
        return std::nullopt;
    const auto number = [text](size_t from, size_t count) -> int
    {
        int value = 0;
        for (size_t i = from; i < from + count; ++i)
        {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2), hours = number(11, 2),
              minutes = number(14, 2), seconds = number(17, 2), millis = number(20, 3);
    if (year < 0 || month < 1 || day < 1 || hours < 0 || hours > 23 || minutes < 0 || minutes > 59 ||
        seconds < 0 || seconds > 59 || millis < 0)
        return std::nullopt;
    const date::year_month_day ymd{date::year(year), date::month(static_cast<unsigned>(month)),
                                   date::day(static_cast<unsigned>(day))};
    if (!ymd.ok())
        return std::nullopt;
    return Instant{std::chrono::duration_cast<Milliseconds>(date::sys_days{ymd}.time_since_epoch()) +
                   std::chrono::hours(hours) + std::chrono::minutes(minutes) + std::chrono::seconds(seconds) +
                   Milliseconds(millis)};
}

std::string formatUtc(Instant instant)
{
    // Written digit by digit: a history writes one a row.
    const auto day = date::floor<date::days>(instant);
    const date::year_month_day ymd{day};
    const auto millis = (instant - day).count();
    const auto year = static_cast<int>(ymd.year());
    if (year < 0 || year > 9999)
        return date::format("%FT%TZ", date::sys_time<Milliseconds>{instant.time_since_epoch()});
    char text[] = "0000-00-00T00:00:00.000Z";
    const auto put = [&text](int at, long long value, int digits)
    {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = static_cast<char>('0' + value % 10);
    };
    put(0, year, 4);
    put(5, static_cast<unsigned>(ymd.month()), 2);
    put(8, static_cast<unsigned>(ymd.day()), 2);
    put(11, millis / 3600000, 2);
    put(14, millis / 60000 % 60, 2);
    put(17, millis / 1000 % 60, 2);
    put(20, millis % 1000, 3);
    return text;
}
} // namespace ClockTime
