#pragma once

#include "OutputFile.h"

#include "Engine/BandLayout.h"

#include <vector>

/** Writes every level update as rows "time_s,band,centre_hz,level,level_change". */
class LevelsCsvWriter
{
public:
    explicit LevelsCsvWriter(const std::string& path);

    void addUpdate(double timeSeconds, const BandLayout& layout, const std::vector<float>& levels,
                   const std::vector<float>& levelChanges);

    /** Puts the file in place; throws AnalysisError on failure. */
    void finish();

private:
    OutputFile file;
};
