#pragma once

#include "Output/OutputFile.h"

#include "Analysis/BandLayout.h"

#include <string>
#include <vector>

/** Writes every level update as rows "time_s,band,centre_hz,level,level_change" (and, comparing,
    ",compare_level,difference_db": the compare input's level and the main level's dB minus its;
    both empty once the compare input has ended), every number as printf's "%.9g" would write it. The band and
   centre columns are formatted once, the time once per update, and the levels with std::to_chars, so a row
   costs little beside the analysis. */
class LevelsCsvWriter
{
public:
    /** A writer for the bands of the layout; comparing, with the compare columns. */
    LevelsCsvWriter(const std::string& path, const BandLayout& layout, bool comparing = false);

    /** One update; compareLevels null: none (the compare columns, if any, are left empty). */
    void addUpdate(double timeSeconds, const std::vector<float>& levels,
                   const std::vector<float>& levelChanges, const std::vector<float>* compareLevels = nullptr);

    /** Puts the file in place; throws AnalysisError on failure. */
    void finish();

    /** Longest text appendNumber writes. */
    static constexpr size_t maxNumberLength = 32;

    /** Writes value at out exactly as printf("%.9g") does and returns the end of the text. */
    static char* appendNumber(char* out, double value) noexcept;

private:
    OutputFile file;
    /** Per band, "band,centre_hz," ready to copy. */
    std::vector<std::string> bandColumns;
    std::string rows;
    bool comparing;
};
