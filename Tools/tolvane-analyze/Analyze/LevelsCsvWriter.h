#pragma once

#include "Output/OutputFile.h"

#include "Analysis/BandLayout.h"

#include <string>
#include <vector>

/** Writes every level update as rows "time_s,band,centre_hz,level,level_change", every number as
    printf's "%.9g" would write it. The band and centre columns are formatted once, the time once
    per update, and the levels with std::to_chars, so a row costs little beside the analysis. */
class LevelsCsvWriter
{
public:
    /** A writer for the bands of the layout. */
    LevelsCsvWriter(const std::string& path, const BandLayout& layout);

    void addUpdate(double timeSeconds, const std::vector<float>& levels,
                   const std::vector<float>& levelChanges);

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
};
