#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace date
{
class time_zone;
}

/** Clock time for measure's inputs: instants in milliseconds, read from ISO 8601 text or from file
    names by a pattern, in a time zone (an IANA name from the system's zone database, through the
    date library, or a fixed offset), and written in UTC. */
namespace ClockTime
{
using Instant = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>;

/** A time zone: a named one, or a fixed offset from UTC. */
struct Zone
{
    const date::time_zone* named = nullptr;
    std::chrono::minutes offset{0};
};

/** "UTC", "Z", an offset ("+02:00", "-0530") or an IANA name ("Europe/Berlin"); nothing when it is
    none of them. */
std::optional<Zone> parseZone(const std::string& text);

/** A local date and time in the zone as an instant; throws std::invalid_argument naming the time
    when the zone skips it (a daylight-saving change) or has it twice. */
Instant fromLocal(std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds> local,
                  const Zone& zone);

/** The instants a local time is in the zone: the same twice, or, where the clocks go back and the
    time happens twice, the earlier and the later; throws as fromLocal where the clocks skip it. */
std::pair<Instant, Instant>
readingsOfLocal(std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds> local,
                const Zone& zone);

/** The years a start may lie in: 1000 to 9999 (four digits, as ISO 8601 writes them). */
inline constexpr int firstYear = 1000, lastYear = 9999;
/** Throws std::invalid_argument when the instant lies outside firstYear to lastYear (a damaged
    header's time reference, a time far off). */
void checkYear(Instant instant);

/** "2026-06-01T12:00:00", with optional fraction of a second and optional "Z" or offset; a time
    without either is in the given zone. Nothing when it does not parse; throws as fromLocal. */
std::optional<Instant> parseIso(const std::string& text, const Zone& zone);

/** ISO 8601 text with a space between date and time (as some recorders write it) with a "T"
    there instead; other text as it is. */
std::string withDateTimeSeparator(std::string text);

/** The first place in the file name (its folders left out) where the strftime-like pattern
    ("%Y%m%d_%H%M%S") reads a time, in the zone, or at the offset the name gives where the pattern
    reads one (%z); nothing when none does; throws as fromLocal. */
std::optional<Instant> fromName(const std::string& path, const std::string& pattern, const Zone& zone);

/** The same, as both readings where the time happens twice (see readingsOfLocal). */
std::optional<std::pair<Instant, Instant>> readingsFromName(const std::string& path,
                                                            const std::string& pattern, const Zone& zone);

/** The start of each file from its name, for files given in list order: a time the clocks have
    twice (the hour they repeat in autumn) is read as the earlier reading that comes after the
    start of the file before it in the same folder (the recorder's order), the later where only
    that does. A start is nothing where the name holds no time; the problem names why where it
    cannot be read (a time the clocks skip, or one that stays ambiguous: no file before it in its
    folder, or neither reading after that one's start). */
struct NameStart
{
    std::optional<Instant> start;
    std::string problem;
};
std::vector<NameStart> startsFromNames(const std::vector<std::string>& paths, const std::string& pattern,
                                       const Zone& zone);

/** The start a broadcast-wave "bext" chunk gives, in the zone: its date's midnight plus the time
    reference (samples since midnight) at the sample rate, or, with no time reference, its date and
    time. Nothing when the date or time fields are not a date and a time ("yyyy-mm-dd", "hh:mm:ss",
    any of - _ : . or space between the parts); throws as fromLocal. */
std::optional<Instant> fromBroadcastOrigin(const std::string& date, const std::string& time,
                                           unsigned long long timeReference, double sampleRate,
                                           const Zone& zone);

/** The zone's offset from UTC at an instant and the instants between which it holds (for a fixed
    offset, all time). */
struct OffsetSpan
{
    std::chrono::minutes offset{0};
    Instant from, until;
};
OffsetSpan offsetAt(Instant instant, const Zone& zone);

/** The zone's local time of instants given in time order: the offset is looked up again only when
    an instant lies outside the span the last one held for. */
class LocalClock
{
public:
    explicit LocalClock(const Zone& zone) : clockZone(zone) {}
    /** The local day (days since 1970-01-01, local) and the milliseconds into it. */
    std::pair<long long, long long> dayAndTime(Instant instant);

private:
    Zone clockZone;
    OffsetSpan span{std::chrono::minutes(0), Instant::max(), Instant::min()};
};

/** A local time as an instant without refusing any: of a time the clocks repeat, the first; a
    time the clocks skip reads as the moment they skip at. */
Instant fromLocalAnyway(std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds> local,
                        const Zone& zone);

/** "2026-06-01T12:00:00.000Z" as an instant: that form exactly (what formatUtc writes), read fast
    for long histories; nothing for any other text. */
std::optional<Instant> parseUtc(const char* text, size_t length);

/** "2026-06-01T12:00:00.000Z". */
std::string formatUtc(Instant instant);
} // namespace ClockTime
