#include "Rate/DayRatings.h"

#include "Output/ReportText.h"

#include <date/date.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
using Milliseconds = std::chrono::milliseconds;
} // namespace

void DayRatings::Sums::clear(size_t periods)
{
    energy.assign(periods, 0.0);
    covered.assign(periods, 0.0);
    expected.assign(periods, 0.0);
}

DayRatings::DayRatings(const Settings& ratingSettings, juce::OutputStream& stream)
    : settings(ratingSettings), out(stream), localClock(ratingSettings.zone)
{
    const auto count = settings.periods.periods().size();
    day.clear(count);
    weekdays.clear(count);
    weekends.clear(count);
}

void DayRatings::writeHeader()
{
    out << "site,date";
    for (const auto& period : settings.periods.periods())
        out << ",l" << juce::String(period.name) << "_db";
    out << "," << juce::String(settings.periods.combinedName()) << "_db";
    for (const auto& period : settings.periods.periods())
        out << "," << juce::String(period.name) << "_coverage_min";
    out << ",flags\n";
}

void DayRatings::startSite(const std::string& name)
{
    finishSite();
    site = name;
}

void DayRatings::add(ClockTime::Instant end, double seconds, double level)
{
    if (lastEnd && end <= *lastEnd)
        throw std::invalid_argument("its rows are not after those before (" + ClockTime::formatUtc(end) +
                                    " follows " + ClockTime::formatUtc(*lastEnd) +
                                    "): the site's histories overlap");
    lastEnd = end;
    // The interval's energy goes to the periods it overlaps, each its share (an hourly row from
    // 06:30 to 07:30 is half night, half day), in pieces that end where the local clock reaches
    // another period or midnight.
    const double energy = std::pow(10.0, level / 10.0);
    const auto length = Milliseconds(std::llround(seconds * 1000.0));
    auto from = end - length;
    while (from < end)
    {
        const auto [calendarDay, millisecond] = localClock.dayAndTime(from);
        const auto minute = static_cast<int>(millisecond / 60000);
        const auto [period, dayBefore] = settings.periods.periodOf(minute);
        int next = minute + 1;
        while (next < 1440 && settings.periods.periodOf(next) == std::make_pair(period, dayBefore))
            ++next;
        const auto boundary = from + Milliseconds(static_cast<long long>(next) * 60000 - millisecond);
        const auto to = std::min(end, boundary);
        // A row within one period counts whole, its seconds as given.
        const double share =
            from == end - length && to == end ? seconds : static_cast<double>((to - from).count()) / 1000.0;
        const long long ratingDay = calendarDay - (dayBefore ? 1 : 0);
        if (openDay && ratingDay != *openDay)
            closeDay();
        openDay = ratingDay;
        day.energy[period] += energy * share;
        day.covered[period] += share;
        from = to;
    }
}

double DayRatings::periodSeconds(long long ratingDay, size_t index) const
{
    const auto& period = settings.periods.periods()[index];
    const long long startMinute = ratingDay * 1440 + period.startMinute +
                                  (period.startMinute < settings.periods.dayStartMinute() ? 1440 : 0);
    const auto localStart = ClockTime::Instant{Milliseconds(startMinute * 60000)};
    const auto localEnd = localStart + std::chrono::minutes(period.nominalMinutes());
    const auto start = ClockTime::fromLocalAnyway(localStart, settings.zone);
    const auto end = ClockTime::fromLocalAnyway(localEnd, settings.zone);
    return static_cast<double>((end - start).count()) / 1000.0;
}

void DayRatings::closeDay()
{
    if (!openDay)
        return;
    const size_t count = settings.periods.periods().size();
    for (size_t p = 0; p < count; ++p)
        day.expected[p] = periodSeconds(*openDay, p);
    const date::sys_days date{date::days(*openDay)};
    writeRow(juce::String(date::format("%F", date)), day);
    auto& type = date::weekday(date).c_encoding() % 6 == 0 ? weekends : weekdays; // Sunday 0, Saturday 6
    for (size_t p = 0; p < count; ++p)
    {
        type.energy[p] += day.energy[p];
        type.covered[p] += day.covered[p];
        type.expected[p] += day.expected[p];
    }
    day.clear(count);
    openDay.reset();
}

void DayRatings::writeRow(const juce::String& date, const Sums& sums)
{
    const auto& periods = settings.periods.periods();
    out << juce::String(site).replaceCharacters(",\n\r", "   ") << "," << date;
    juce::StringArray flags;
    double weighted = 0.0, weights = 0.0;
    bool complete = true;
    for (size_t p = 0; p < periods.size(); ++p)
    {
        if (sums.covered[p] > 0.0)
        {
            const double level = 10.0 * std::log10(sums.energy[p] / sums.covered[p]);
            out << "," << ReportText::number(level);
            weighted +=
                periods[p].nominalMinutes() * std::pow(10.0, (level + periods[p].penaltyDecibels) / 10.0);
            weights += periods[p].nominalMinutes();
        }
        else
        {
            out << ",";
            complete = false;
        }
        if (sums.covered[p] < settings.minCoveragePercent / 100.0 * sums.expected[p] - 1e-6)
            flags.add("low_coverage:" + juce::String(periods[p].name));
    }
    out << "," << (complete ? ReportText::number(10.0 * std::log10(weighted / weights)) : juce::String());
    for (size_t p = 0; p < periods.size(); ++p)
        out << "," << juce::String(sums.covered[p] / 60.0, 1);
    out << "," << flags.joinIntoString(";") << "\n";
}

void DayRatings::finishSite()
{
    closeDay();
    const size_t count = settings.periods.periods().size();
    if (settings.dayTypes && !site.empty())
        for (const auto& [name, sums] : {std::pair<const char*, Sums*>{"weekdays", &weekdays},
                                         std::pair<const char*, Sums*>{"weekends", &weekends}})
            if (std::any_of(sums->covered.begin(), sums->covered.end(), [](double s) { return s > 0.0; }))
                writeRow(name, *sums);
    weekdays.clear(count);
    weekends.clear(count);
    lastEnd.reset();
    site.clear();
}
