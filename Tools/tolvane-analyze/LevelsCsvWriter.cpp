#include "LevelsCsvWriter.h"

#include <cstdio>

LevelsCsvWriter::LevelsCsvWriter(const std::string& path) : file(path)
{
    file.stream() << "time_s,band,centre_hz,level,level_change\n";
}

void LevelsCsvWriter::addUpdate(double timeSeconds, const BandLayout& layout,
                                const std::vector<float>& levels, const std::vector<float>& levelChanges)
{
    char row[160];
    for (size_t band = 0; band < levels.size(); ++band)
    {
        const int length =
            std::snprintf(row, sizeof(row), "%.9g,%zu,%.9g,%.9g,%.9g\n", timeSeconds, band,
                          layout.bands[band].centreFrequency, static_cast<double>(levels[band]),
                          static_cast<double>(levelChanges[band]));
        file.stream().write(row, static_cast<size_t>(length));
    }
}

void LevelsCsvWriter::finish()
{
    file.commit();
}
