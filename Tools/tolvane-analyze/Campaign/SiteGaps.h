#pragma once

#include "Campaign/ClockTime.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace re2
{
class RE2;
}

/** The gaps and overlaps in clock time between a site's consecutive recordings: each site's files
    in the order of their starts, and the time from one's end to the next's start (negative where
    they overlap). A site is the recording's folder, or what a pattern takes from its path. */
class SiteGaps
{
public:
    /** sitePattern: a regular expression (RE2's syntax: matched in time linear in the path, so no
        pattern can make a match take long) whose first group (or whole match) in a recording's
        path names its site; empty: the path's folder. Throws std::invalid_argument for a bad
        pattern, with the reason. */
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
    std::shared_ptr<const re2::RE2> pattern;
    std::vector<Recording> recordings;
    std::vector<Recording> sorted() const;
};
