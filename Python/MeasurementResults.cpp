#include "MeasurementResults.h"

#include <pybind11/numpy.h>

#include <limits>
#include <optional>

namespace py = pybind11;

py::dict resultsOf(const InputMeasurement& measurement, const MeasurementSettings& settings,
                   const std::vector<BandLevelMeter::HistoryRow>& history, const std::string& input,
                   double sampleRate)
{
    const auto& meter = measurement.getMeter();
    const auto& range = measurement.getRange();
    const size_t columns = meter.getNumColumns();
    const auto size = static_cast<py::ssize_t>(columns);
    const double missing = std::numeric_limits<double>::quiet_NaN();
    const auto perColumn = [&](const auto& value)
    {
        py::array_t<double> values(size);
        for (size_t c = 0; c < columns; ++c)
        {
            const std::optional<double> v = value(c);
            values.mutable_at(static_cast<py::ssize_t>(c)) = v ? *v : missing;
        }
        return values;
    };
    py::list labels, dropped;
    py::array_t<double> midband(size), lower(size), upper(size);
    for (size_t c = 0; c < columns; ++c)
    {
        const bool broadband = c == range.bands.size();
        const auto at = static_cast<py::ssize_t>(c);
        labels.append(broadband ? std::string("broadband") : range.bands[c].label);
        midband.mutable_at(at) = broadband ? missing : range.bands[c].midband;
        lower.mutable_at(at) = broadband ? missing : range.bands[c].lower;
        upper.mutable_at(at) = broadband ? missing : range.bands[c].upper;
    }
    for (const auto& band : range.dropped)
        dropped.append(band.label);
    py::dict result;
    result["input"] = input;
    result["labels"] = labels;
    result["midband_hz"] = midband;
    result["lower_hz"] = lower;
    result["upper_hz"] = upper;
    result["dropped"] = dropped;
    result["leq"] = perColumn([&](size_t c) { return std::optional<double>(meter.equivalentLevel(c)); });
    result["lmax"] = perColumn([&](size_t c) { return meter.maximumAndMinimum(c).first; });
    result["lmin"] = perColumn([&](size_t c) { return meter.maximumAndMinimum(c).second; });
    result["le"] = perColumn([&](size_t c) { return meter.exposureLevel(c); });
    py::dict ln;
    for (const int percent : settings.percentiles)
        ln[py::int_(percent)] = perColumn([&](size_t c) { return meter.percentileLevel(c, percent); });
    result["ln"] = ln;
    const auto peak = meter.peakLevel();
    result["lcpeak"] = peak ? peak->first : missing;
    result["lcpeak_time_s"] = peak ? peak->second : missing;
    const auto rows = static_cast<py::ssize_t>(history.size());
    py::array_t<double> times(rows);
    py::array_t<double> levels({rows, size});
    for (size_t r = 0; r < history.size(); ++r)
    {
        times.mutable_at(static_cast<py::ssize_t>(r)) = history[r].time;
        for (size_t c = 0; c < columns; ++c)
            levels.mutable_at(static_cast<py::ssize_t>(r), static_cast<py::ssize_t>(c)) =
                history[r].levels[c];
    }
    result["history_time_s"] = times;
    result["history"] = levels;
    const auto conditions = measurement.conditions(std::nullopt);
    result["sample_rate"] = sampleRate;
    result["bands_per_octave"] = settings.bandsPerOctave;
    result["weighting"] = conditions.weighting;
    result["time_weighting"] = conditions.timeWeighting;
    result["statistics_time_weighting"] = conditions.statisticsTimeWeighting;
    result["interval_s"] = conditions.intervalSeconds;
    result["calibration_db"] = conditions.calibrationDecibels;
    result["non_finite_samples"] = measurement.getRun().getNonFinite();
    if (const auto flags = measurement.screenFlags())
    {
        py::list quality;
        for (const auto& flag : *flags)
        {
            py::dict entry;
            entry["flag"] = flag.name;
            for (const auto& [name, value] : flag.figures)
                entry[py::str(name)] = value;
            quality.append(entry);
        }
        result["quality"] = quality;
    }
    return result;
}
