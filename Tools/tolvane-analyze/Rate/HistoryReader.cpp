#include "Rate/HistoryReader.h"

#include "Input/AnalysisError.h"

#include <charconv>
#include <cmath>
#include <cstring>

HistoryReader::HistoryReader(const std::string& path, bool bands)
    : file(path), opened(path, std::ios::binary), in(opened), buffer(new char[bufferSize]), readBands(bands)
{
    if (!opened)
        throw AnalysisError(path + ": cannot be read");
    readHeader();
}

HistoryReader::HistoryReader(std::istream& stream, const std::string& name, bool bands)
    : file(name), in(stream), buffer(new char[bufferSize]), readBands(bands)
{
    readHeader();
}

void HistoryReader::readHeader()
{
    const std::string& path = file;
    if (!readLine())
        throw AnalysisError(path + ": is empty, not a history");
    const std::string header(lineStart, lineLength);
    if (header.rfind("time_s,time_utc,", 0) != 0)
        throw AnalysisError(path + ": is not a history with clock time (its header does not begin "
                                   "time_s,time_utc: measure it with --clock)");
    size_t column = 0, from = 0;
    for (;;)
    {
        const auto comma = header.find(',', from);
        const auto name = header.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (name == "broadband")
        {
            broadbandColumn = column;
            break;
        }
        if (column >= 2)
            labels.push_back(name);
        if (comma == std::string::npos)
            throw AnalysisError(path + ": its header has no broadband column");
        from = comma + 1;
        ++column;
    }
}

bool HistoryReader::readLine()
{
    carried.clear();
    for (;;)
    {
        if (begin == end)
        {
            in.read(buffer.get(), static_cast<std::streamsize>(bufferSize));
            begin = 0;
            end = static_cast<size_t>(in.gcount());
            if (end == 0)
            {
                if (carried.empty())
                    return false;
                lineStart = carried.data();
                lineLength = carried.size();
                return true;
            }
        }
        const char* from = buffer.get() + begin;
        const auto* newline = static_cast<const char*>(std::memchr(from, '\n', end - begin));
        if (newline == nullptr)
        {
            if (carried.size() + (end - begin) > (size_t{1} << 24))
                throw AnalysisError(file + ": line " + std::to_string(lineNumber) + " is longer than 16 MB");
            carried.append(from, end - begin);
            begin = end;
            continue;
        }
        const auto length = static_cast<size_t>(newline - from);
        begin += length + 1;
        ++lineNumber;
        if (carried.empty())
        {
            lineStart = from;
            lineLength = length;
        }
        else
        {
            carried.append(from, length);
            lineStart = carried.data();
            lineLength = carried.size();
        }
        if (lineLength > 0 && lineStart[lineLength - 1] == '\r')
            --lineLength;
        return true;
    }
}

bool HistoryReader::next(Row& row)
{
    do
        if (!readLine())
            return false;
    while (lineLength == 0);
    const long long number = lineNumber - 1;
    const auto bad = [&](const std::string& why)
    {
        return AnalysisError(file + ": line " + std::to_string(number) + " " + why);
    };
    const char* p = lineStart;
    const char* const last = lineStart + lineLength;
    const auto field = [&]() -> std::pair<const char*, const char*>
    {
        const char* start = p;
        const auto* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(last - p)));
        p = comma == nullptr ? last : comma + 1;
        return {start, comma == nullptr ? last : comma};
    };
    const auto level = [&](std::pair<const char*, const char*> text)
    {
        double value = 0.0;
        const auto [next, error] = std::from_chars(text.first, text.second, value);
        if (error != std::errc() || next != text.second || !std::isfinite(value))
            throw bad("has a level that is not a number");
        // Beyond any sound (194 dB re 20 uPa in air, some 260 re 1 uPa in water) and far beyond
        // what energies in double precision can add up: damage, not a level.
        if (std::abs(value) > maxLevelDecibels)
            throw bad("has a level outside -300 to 300 dB");
        return value;
    };
    const auto timeText = field();
    double time = 0.0;
    if (std::from_chars(timeText.first, timeText.second, time).ptr != timeText.second || !(time > lastTime))
        throw bad("has a time_s that is not a number after the last row's");
    const auto utc = field();
    const auto instant = ClockTime::parseUtc(utc.first, static_cast<size_t>(utc.second - utc.first));
    if (!instant)
        throw bad("has a time_utc that is not yyyy-mm-ddThh:mm:ss.mmmZ");
    if (interval == 0.0)
        interval = time;
    lastTime = time;
    row.end = *instant;
    row.bands.clear();
    for (size_t column = 2; column < broadbandColumn; ++column)
    {
        if (p == last)
            throw bad("has fewer columns than its header");
        const auto text = field();
        if (readBands)
            row.bands.push_back(level(text));
    }
    // Nothing left (and no empty field after a last comma): the broadband column is missing.
    if (p == last && lineStart[lineLength - 1] != ',')
        throw bad("has fewer columns than its header");
    row.broadband = level(field());
    return true;
}
