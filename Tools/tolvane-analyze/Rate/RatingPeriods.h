#pragma once

#include <optional>
#include <string>
#include <vector>

/** The periods of a rating day and their penalties: the EU directive's day (07-19), evening
    (19-23, +5 dB) and night (23-07, +10 dB) for Lden, the US day (07-22) and night (22-07, +10 dB)
    for Ldn, or one's own. The periods cover the 24 hours once each; a period that runs past
    midnight belongs to the day it starts on. */
class RatingPeriods
{
public:
    struct Period
    {
        std::string name;
        /** Local clock minutes from midnight; end before start (or equal: all day) runs past midnight. */
        int startMinute = 0, endMinute = 0;
        double penaltyDecibels = 0.0;

        bool wraps() const noexcept { return endMinute <= startMinute; }
        /** Its length on a day without a clock change, in minutes. */
        int nominalMinutes() const noexcept
        {
            return wraps() ? endMinute + 1440 - startMinute : endMinute - startMinute;
        }
    };

    /** "eu", "us", or "name=HH-HH[+penalty],..." (HH or HH:MM); throws std::invalid_argument saying
        what is wrong (a period that is not of that form, overlapping periods, hours left out). */
    static RatingPeriods parse(const std::string& text);

    const std::vector<Period>& periods() const noexcept { return list; }

    /** The combined level's name: "l" and the periods' initials ("lden", "ldn"). */
    std::string combinedName() const;

    /** The first minute of the rating day, local: where the period with the earliest start
        begins after the wrapping one ends (07:00 for both standard sets). */
    int dayStartMinute() const noexcept { return dayStart; }

    /** Which period a local minute of the day (0 to 1439) falls in, and whether it belongs to the
        rating day before (the early hours of a period that began the evening before). */
    std::pair<size_t, bool> periodOf(int minute) const noexcept;

private:
    std::vector<Period> list;
    std::vector<unsigned char> byMinute; // 1440 entries: the period index
    int dayStart = 0;
};
