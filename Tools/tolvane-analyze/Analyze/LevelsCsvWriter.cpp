/*
 * Writes one CSV row per band for each level update. The constructor writes the header and
 * prepares the text that never changes for a band; each update then formats its rows into one
 * reused buffer and streams them in a single write. The caller ends with finish, which commits the
 * file.
 */
#include "Analyze/LevelsCsvWriter.h"

#include "Analyze/BandStatistics.h"

#include <algorithm>
#include <charconv>
#include <cstring>

LevelsCsvWriter::LevelsCsvWriter(const std::string& path, const BandLayout& layout, bool compare)
    : file(path), comparing(compare)
{
    file.stream() << "time_s,band,centre_hz,level,level_change"
                  << (comparing ? ",compare_level,difference_db\n" : "\n");
    for (size_t band = 0; band < layout.bands.size(); ++band)
    {
        char text[2 * maxNumberLength + 2];
        char* end = std::to_chars(text, text + maxNumberLength, band).ptr;
        *end++ = ',';
        end = appendNumber(end, layout.bands[band].centreFrequency);
        *end++ = ',';
        // Stores the fixed columns with their trailing comma, for example "3,1000," for band 3
        // centred on 1000 Hz.
        bandColumns.emplace_back(text, end);
    }
}

char* LevelsCsvWriter::appendNumber(char* out, double value) noexcept
{
    // to_chars with general format and a precision writes what printf's %.*g writes in the C locale.
    return std::to_chars(out, out + maxNumberLength, value, std::chars_format::general, 9).ptr;
}

void LevelsCsvWriter::addUpdate(double timeSeconds, const std::vector<float>& levels,
                                const std::vector<float>& levelChanges,
                                const std::vector<float>* compareLevels)
{
    char timeText[maxNumberLength + 1];
    // The time is the same in every row of an update, so it is formatted once and copied.
    char* timeEnd = appendNumber(timeText, timeSeconds);
    *timeEnd++ = ',';
    const auto timeLength = static_cast<size_t>(timeEnd - timeText);

    const size_t count = std::min({levels.size(), levelChanges.size(), bandColumns.size()});
    size_t longestRow = 0;
    for (size_t band = 0; band < count; ++band)
        longestRow = std::max(longestRow, bandColumns[band].size());
    // An upper bound per row: the two prefixes, up to four numbers, and four separators including
    // the newline. The loop writes through a raw pointer and relies on it.
    rows.resize(count * (timeLength + longestRow + 4 * maxNumberLength + 4));

    char* out = rows.data();
    for (size_t band = 0; band < count; ++band)
    {
        std::memcpy(out, timeText, timeLength);
        out += timeLength;
        std::memcpy(out, bandColumns[band].data(), bandColumns[band].size());
        out += bandColumns[band].size();
        out = appendNumber(out, static_cast<double>(levels[band]));
        *out++ = ',';
        out = appendNumber(out, static_cast<double>(levelChanges[band]));
        if (comparing)
        {
            *out++ = ',';
            // Without a compare level both columns stay empty, so a row ends in ",," and keeps the
            // header's column count.
            if (compareLevels != nullptr && band < compareLevels->size())
            {
                const auto compare = static_cast<double>((*compareLevels)[band]);
                out = appendNumber(out, compare);
                *out++ = ',';
                // Positive when this input is louder: 0.1 against 0.05 gives about 6.02 dB.
                out = appendNumber(out, BandStatistics::toDecibels(static_cast<double>(levels[band])) -
                                            BandStatistics::toDecibels(compare));
            }
            else
                *out++ = ',';
        }
        *out++ = '\n';
    }
    file.stream().write(rows.data(), static_cast<size_t>(out - rows.data()));
}

void LevelsCsvWriter::finish()
{
    file.commit();
}
