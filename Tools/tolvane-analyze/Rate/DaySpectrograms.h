#pragma once

#include "Campaign/ClockTime.h"
#include "Output/HistorySpectrogram.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

/** One spectrogram per site and calendar day (00:00 to 24:00 in the zone) from the site's history
    rows in time order: FOLDER/<site>_<yyyy-mm-dd>.png, written as soon as a row of a later day
    comes, so one day's picture is in memory at a time. Hours without rows stay blank and are marked. */
class DaySpectrograms
{
public:
    DaySpectrograms(std::string folder, ClockTime::Zone zone, int width, int height);

    /** The bands the histories' labels name: those of a standard range whose labels they are, in
        order; throws AnalysisError when they are none. */
    static std::vector<MeasurementBand> bandsOf(const std::vector<std::string>& labels,
                                                const std::string& path);

    void startSite(const std::string& site, std::vector<MeasurementBand> bands);
    /** A row: the interval of `seconds` ending at `end`, the bands' levels. */
    void add(ClockTime::Instant end, double seconds, const std::vector<double>& levels);
    /** Writes the open day's picture; throws AnalysisError. */
    void finish();

private:
    std::string folder;
    ClockTime::Zone zone;
    ClockTime::LocalClock localClock;
    int width, height;
    std::string site;
    std::vector<MeasurementBand> bands;
    std::optional<long long> openDay;
    ClockTime::Instant dayStart;
    std::unique_ptr<HistorySpectrogram> picture;
};
