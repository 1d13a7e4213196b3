#include "Rate/RatingPeriods.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace
{
/** "HH" or "HH:MM", 00:00 to 24:00. */
std::optional<int> clockMinute(const std::string& text)
{
    int hours = 0, minutes = 0;
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, hours);
    if (error != std::errc() || next - text.data() != 2)
        return std::nullopt;
    if (next != end)
    {
        if (*next != ':' || end - next != 3 || std::from_chars(next + 1, end, minutes).ptr != end)
            return std::nullopt;
    }
    if (hours > 24 || minutes > 59 || (hours == 24 && minutes > 0))
        return std::nullopt;
    return hours * 60 + minutes;
}
} // namespace

RatingPeriods RatingPeriods::parse(const std::string& text)
{
    if (text == "eu")
        return parse("day=07-19,evening=19-23+5,night=23-07+10");
    if (text == "us")
        return parse("day=07-22,night=22-07+10");
    RatingPeriods result;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ','))
    {
        const auto bad = [&item](const std::string& why)
        {
            return std::invalid_argument("'" + item + "' " + why +
                                         " (name=HH-HH or name=HH:MM-HH:MM+penalty)");
        };
        const auto equals = item.find('=');
        const auto dash = item.find('-', equals == std::string::npos ? 0 : equals);
        if (equals == std::string::npos || equals == 0 || dash == std::string::npos)
            throw bad("is not a period");
        Period period;
        period.name = item.substr(0, equals);
        for (const char c : period.name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                throw bad("has a name of other than letters, digits and _");
        auto endText = item.substr(dash + 1);
        if (const auto plus = endText.find('+'); plus != std::string::npos)
        {
            const auto penaltyText = endText.substr(plus + 1);
            const char* end = penaltyText.data() + penaltyText.size();
            const auto [next, error] = std::from_chars(penaltyText.data(), end, period.penaltyDecibels);
            if (penaltyText.empty() || error != std::errc() || next != end ||
                !std::isfinite(period.penaltyDecibels) || period.penaltyDecibels > 100.0)
                throw bad("has a penalty that is not a number of dB");
            endText = endText.substr(0, plus);
        }
        const auto start = clockMinute(item.substr(equals + 1, dash - equals - 1));
        const auto end = clockMinute(endText);
        if (!start || !end)
            throw bad("has a time that is not HH or HH:MM");
        period.startMinute = *start % 1440;
        period.endMinute = *end % 1440;
        for (const auto& other : result.list)
            if (other.name == period.name)
                throw bad("names a period twice");
        result.list.push_back(period);
    }
    if (result.list.empty() || result.list.size() > 24)
        throw std::invalid_argument("'" + text + "' holds no periods, or more than 24");
    result.byMinute.assign(1440, 255);
    int wrapping = 0;
    for (size_t p = 0; p < result.list.size(); ++p)
    {
        const auto& period = result.list[p];
        wrapping += period.wraps() ? 1 : 0;
        for (int m = 0; m < period.nominalMinutes(); ++m)
        {
            auto& owner = result.byMinute[static_cast<size_t>((period.startMinute + m) % 1440)];
            if (owner != 255)
                throw std::invalid_argument("the periods " + result.list[owner].name + " and " + period.name +
                                            " overlap");
            owner = static_cast<unsigned char>(p);
        }
    }
    for (int m = 0; m < 1440; ++m)
        if (result.byMinute[static_cast<size_t>(m)] == 255)
            throw std::invalid_argument("no period holds " + std::to_string(m / 60 / 10) +
                                        std::to_string(m / 60 % 10) + ":" + std::to_string(m % 60 / 10) +
                                        std::to_string(m % 10));
    // The rating day begins where the period running past midnight ends (at midnight without one).
    result.dayStart = 0;
    for (const auto& period : result.list)
        if (period.wraps() && wrapping == 1)
            result.dayStart = period.endMinute;
    return result;
}

std::string RatingPeriods::combinedName() const
{
    std::string name = "l";
    for (const auto& period : list)
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(period.name[0])));
    return name;
}

std::pair<size_t, bool> RatingPeriods::periodOf(int minute) const noexcept
{
    return {byMinute[static_cast<size_t>(minute)], minute < dayStart};
}
