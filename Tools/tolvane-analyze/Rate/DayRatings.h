#pragma once

#include "Campaign/ClockTime.h"
#include "Rate/RatingPeriods.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

/** The rating levels of one site's histories, day by day: each period's level (the energy mean of
    the rows' intervals, each row's energy shared among the periods it overlaps by the time it
    spends in each), its coverage against the period's length that
    day in the zone (23 or 25 hours on a day the clocks change), and the combined level with the
    penalties (Lden, Ldn: each period weighted by its length on a day without a clock change, as
    the directive's 12, 4 and 8 hours). Rows come in time order; a day is written as soon as a row
    of a later one comes, so memory does not grow with the number of days. */
class DayRatings
{
public:
    struct Settings
    {
        RatingPeriods periods;
        ClockTime::Zone zone;
        /** A period covered less than this share of its length (percent) is flagged. */
        double minCoveragePercent = 75.0;
        /** Rows for all weekdays and all weekend days of each site, after its days. */
        bool dayTypes = false;
    };

    DayRatings(const Settings& settings, juce::OutputStream& out);

    /** The table's header line. */
    void writeHeader();

    /** A site's rows follow, in time order; the last site's days are written first. */
    void startSite(const std::string& site);

    /** One history row: the interval of `seconds` that ends at `end`, at `level` dB. Throws
        std::invalid_argument when it is not after the last row of the site. */
    void add(ClockTime::Instant end, double seconds, double level);

    /** Writes what is still open (the last day, the day types). */
    void finishSite();

private:
    struct Sums
    {
        std::vector<double> energy, covered, expected; // per period; seconds
        void clear(size_t periods);
    };
    void closeDay();
    void writeRow(const juce::String& date, const Sums& sums);
    /** The length in seconds of a period on a rating day (days since the epoch, local). */
    double periodSeconds(long long day, size_t period) const;

    Settings settings;
    juce::OutputStream& out;
    std::string site;
    std::optional<long long> openDay;
    Sums day, weekdays, weekends;
    std::optional<ClockTime::Instant> lastEnd;
    ClockTime::LocalClock localClock;
};
