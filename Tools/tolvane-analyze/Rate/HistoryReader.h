#pragma once

#include "Campaign/ClockTime.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

/** Reads a history of "measure --clock" a row at a time: time_s, time_utc, a level per band and
    broadband (further columns, the interval statistics, are passed over). Only the fields asked
    for are read: the time and broadband level always, the bands' levels on request. Rows must be
    whole and in time order. */
class HistoryReader
{
public:
    /** The largest level in dB (either sign) a row may hold. */
    static constexpr double maxLevelDecibels = 300.0;

    /** Opens the history and reads its header; throws AnalysisError when the file cannot be read or
        is not a history with clock time. */
    HistoryReader(const std::string& path, bool readBands);
    /** The same from a stream, `name` naming it in errors. */
    HistoryReader(std::istream& stream, const std::string& name, bool readBands);

    struct Row
    {
        /** The interval's end, and its length in seconds. */
        ClockTime::Instant end;
        double broadband = 0.0;
        /** The bands' levels, when asked for. */
        std::vector<double> bands;
    };

    /** The next row; false at the end. Throws AnalysisError naming the line that is not a row. */
    bool next(Row& row);

    const std::vector<std::string>& bandLabels() const noexcept { return labels; }
    /** The history's interval: the first row's time_s (rows end at whole intervals). 0 before the
        first row. */
    double intervalSeconds() const noexcept { return interval; }
    const std::string& path() const noexcept { return file; }

private:
    /** The next line into `line` (without its end); false at the end of the file. */
    bool readLine();

    /** Reads the header; throws as the constructors. */
    void readHeader();

    std::string file;
    std::ifstream opened;
    std::istream& in;
    /** What was read and not yet taken: bufferSize bytes, not zeroed (the reads fill them). */
    static constexpr size_t bufferSize = size_t{1} << 16;
    std::unique_ptr<char[]> buffer;
    size_t begin = 0, end = 0;
    const char* lineStart = nullptr;
    size_t lineLength = 0;
    std::string carried; // a line the buffer split
    bool readBands;
    std::vector<std::string> labels;
    size_t broadbandColumn = 0;
    double interval = 0.0, lastTime = 0.0;
    long long lineNumber = 1;
};
