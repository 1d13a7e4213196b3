#pragma once

#include "Campaign/ClockTime.h"

#include <iosfwd>
#include <optional>
#include <regex>
#include <string>
#include <vector>

/** The gaps and overlaps in clock time between a site's consecutive recordings: each site's files
    in the order of their starts, and the time from one's end to the next's start (negative where
    they overlap). A site is the recording's folder, or what a pattern takes from its path. */
class SiteGaps
{
public:
    /** sitePattern: a regular expression whose first group (or whole match) in a recording's path
        names its site; empty: the path's folder. Throws std::regex_error for a bad pattern. */
    explicit SiteGaps(const std::string& sitePattern = {});

    /** The site of a recording's path: the pattern's group where it matches, else the folder's name. */
    std::string siteOf(const std::string& path) const;

    void add(const std::string& path, ClockTime::Instant start, ClockTime::Instant end);

    struct Gap
    {
        std::string site, before, after;
        ClockTime::Instant beforeEnd, afterStart;
        double seconds = 0.0; // negative: an overlap
    };
    /** Every gap or overlap of a millisecond or more, by site and time. */
    std::vector<Gap> gaps() const;

    /** The table: site,before,after,before_end_utc,after_start_utc,gap_s. */
    static void write(std::ostream& out, const std::vector<Gap>& gaps);

    /** A line per site: its recordings, gaps (with the longest) and overlaps. */
    std::vector<std::string> summary() const;

private:
    struct Recording
    {
        std::string site, path;
        ClockTime::Instant start, end;
    };
    std::optional<std::regex> pattern;
    std::vector<Recording> recordings;
    std::vector<Recording> sorted() const;
};
