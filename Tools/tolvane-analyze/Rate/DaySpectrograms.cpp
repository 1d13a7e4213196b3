#include "Rate/DaySpectrograms.h"

#include "Input/AnalysisError.h"
#include "Output/SpectrumPicture.h"

#include <date/date.h>

#include <filesystem>

namespace
{
using Milliseconds = std::chrono::milliseconds;
constexpr long long dayMillis = 86400000;
} // namespace

DaySpectrograms::DaySpectrograms(std::string pictureFolder, ClockTime::Zone timeZone, int pictureWidth,
                                 int pictureHeight)
    : folder(std::move(pictureFolder)), zone(timeZone), localClock(timeZone), width(pictureWidth),
      height(pictureHeight)
{
}

std::vector<MeasurementBand> DaySpectrograms::bandsOf(const std::vector<std::string>& labels,
                                                      const std::string& path)
{
    for (const int perOctave : {1, 3, 6, 12, 24})
    {
        // The whole grid (a rate high enough to keep every band); a history starts at its lowest.
        const auto range = MeasurementBands::standardRange(perOctave, 192000.0).bands;
        for (size_t first = 0; first + labels.size() <= range.size(); ++first)
            if (range[first].label == labels.front())
            {
                bool same = true;
                for (size_t i = 0; same && i < labels.size(); ++i)
                    same = range[first + i].label == labels[i];
                if (same)
                    return {range.begin() + static_cast<long>(first),
                            range.begin() + static_cast<long>(first + labels.size())};
            }
    }
    throw AnalysisError(path + ": its columns are not the bands of a standard range");
}

void DaySpectrograms::startSite(const std::string& name, std::vector<MeasurementBand> siteBands)
{
    finish();
    site = name;
    bands = std::move(siteBands);
}

void DaySpectrograms::add(ClockTime::Instant end, double seconds, const std::vector<double>& levels)
{
    const auto middle = end - Milliseconds(std::llround(seconds * 500.0));
    const long long day = localClock.dayAndTime(middle).first;
    if (!openDay || day != *openDay)
    {
        finish();
        openDay = day;
        dayStart = ClockTime::fromLocalAnyway(ClockTime::Instant{Milliseconds(day * dayMillis)}, zone);
        const auto next =
            ClockTime::fromLocalAnyway(ClockTime::Instant{Milliseconds((day + 1) * dayMillis)}, zone);
        picture = std::make_unique<HistorySpectrogram>(
            bands, static_cast<double>((next - dayStart).count()) / 1000.0, seconds, width, height);
        picture->showAsDay();
    }
    BandLevelMeter::HistoryRow row;
    row.time = static_cast<double>((end - dayStart).count()) / 1000.0;
    row.levels = levels;
    picture->add(row);
}

void DaySpectrograms::finish()
{
    if (!picture)
        return;
    const date::sys_days date{date::days(*openDay)};
    std::string safeSite = site;
    for (char& c : safeSite)
        if (c == '/' || c == '\0')
            c = '_';
    std::filesystem::create_directories(folder);
    const auto path =
        (std::filesystem::path(folder) / (safeSite + "_" + date::format("%F", date) + ".png")).string();
    // A name the program makes: a regular file only, never an input (a history of that name).
    SpectrumPicture::writePng(picture->render(), path, OutputFile::Kind::regularFile);
    picture.reset();
    openDay.reset();
}
