#include "Campaign/SiteGaps.h"

#include "Output/ReportText.h"

#include <re2/re2.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <stdexcept>
#include <tuple>

SiteGaps::SiteGaps(const std::string& sitePattern)
{
    if (sitePattern.empty())
        return;
    RE2::Options options;
    options.set_log_errors(false);
    auto compiled = std::make_shared<const RE2>(sitePattern, options);
    if (!compiled->ok())
        throw std::invalid_argument(compiled->error());
    pattern = std::move(compiled);
}

std::string SiteGaps::siteOf(const std::string& path) const
{
    if (pattern)
    {
        // The whole match and the first group, where the pattern has one.
        re2::StringPiece groups[2];
        const int wanted = std::min(pattern->NumberOfCapturingGroups(), 1) + 1;
        if (pattern->Match(path, 0, path.size(), RE2::UNANCHORED, groups, wanted))
            return std::string(wanted > 1 && groups[1].data() != nullptr ? groups[1] : groups[0]);
    }
    const auto folder = std::filesystem::absolute(path).lexically_normal().parent_path().filename().string();
    return folder.empty() ? "." : folder;
}

void SiteGaps::add(const std::string& path, ClockTime::Instant start, ClockTime::Instant end)
{
    recordings.push_back({siteOf(path), path, start, end});
}

std::vector<SiteGaps::Recording> SiteGaps::sorted() const
{
    auto ordered = recordings;
    std::sort(ordered.begin(), ordered.end(),
              [](const Recording& a, const Recording& b)
              { return std::tie(a.site, a.start, a.path) < std::tie(b.site, b.start, b.path); });
    return ordered;
}

std::vector<SiteGaps::Gap> SiteGaps::gaps() const
{
    std::vector<Gap> found;
    const auto ordered = sorted();
    for (size_t i = 1; i < ordered.size(); ++i)
    {
        const auto& before = ordered[i - 1];
        const auto& after = ordered[i];
        if (before.site != after.site || after.start == before.end)
            continue;
        found.push_back({after.site, before.path, after.path, before.end, after.start,
                         static_cast<double>((after.start - before.end).count()) / 1000.0});
    }
    return found;
}

void SiteGaps::write(std::ostream& out, const std::vector<Gap>& gaps)
{
    const auto field = [](const std::string& text)
    {
        return ReportText::csvField(juce::String(text)).toStdString();
    };
    out << "site,before,after,before_end_utc,after_start_utc,gap_s\n";
    for (const auto& gap : gaps)
        out << field(gap.site) << "," << field(gap.before) << "," << field(gap.after) << ","
            << ClockTime::formatUtc(gap.beforeEnd) << "," << ClockTime::formatUtc(gap.afterStart) << ","
            << ReportText::number(gap.seconds) << "\n";
}

std::vector<std::string> SiteGaps::summary() const
{
    struct Counts
    {
        size_t recordings = 0, gaps = 0, overlaps = 0;
        double longest = 0.0;
    };
    std::map<std::string, Counts> sites;
    for (const auto& recording : recordings)
        ++sites[recording.site].recordings;
    for (const auto& gap : gaps())
    {
        auto& counts = sites[gap.site];
        if (gap.seconds > 0.0)
        {
            ++counts.gaps;
            counts.longest = std::max(counts.longest, gap.seconds);
        }
        else
            ++counts.overlaps;
    }
    std::vector<std::string> lines;
    for (const auto& [site, counts] : sites)
        lines.push_back(
            site + ": " + std::to_string(counts.recordings) + " recordings, " + std::to_string(counts.gaps) +
            (counts.gaps == 1 ? " gap" : " gaps") +
            (counts.gaps > 0 ? " (longest " + ReportText::number(counts.longest).toStdString() + " s)" : "") +
            ", " + std::to_string(counts.overlaps) + (counts.overlaps == 1 ? " overlap" : " overlaps"));
    return lines;
}
