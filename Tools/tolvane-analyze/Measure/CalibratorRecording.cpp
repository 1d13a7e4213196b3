#include "Measure/CalibratorRecording.h"

#include "Input/AnalysisError.h"
#include "Input/AudioInput.h"

#include "Measure/InputMeasurement.h"
#include "Measurement/MeasurementBands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

double CalibratorRecording::toneLevel(const std::string& path)
{
    AudioInput input(path);
    const double rate = input.getSampleRate();
    const auto range = MeasurementBands::standardRange(3, rate);
    const auto oneKilohertz = std::find_if(range.bands.begin(), range.bands.end(),
                                           [](const MeasurementBand& band) { return band.label == "1000"; });
    if (oneKilohertz == range.bands.end())
        throw AnalysisError(path + ": a calibrator recording at " + std::to_string(rate) +
                            " Hz has no 1 kHz band");
    const auto column = static_cast<size_t>(oneKilohertz - range.bands.begin());

    // Thirds, levels in dB of the mean square (a meter offset of 0), 0.1 s at a time, measured as
    // every input is (its samples that are not numbers as silence).
    MeasurementSettings settings;
    settings.meter.intervalSeconds = 0.1;
    settings.calibrate(-10.0 * std::log10(2.0));
    const MeasurementSetup setup(settings);
    InputMeasurement measurement(setup, rate, input.getNumChannels(), path);
    std::vector<double> levels;
    measurement.addHistorySink([&](const BandLevelMeter::HistoryRow& row)
                               { levels.push_back(row.levels[column]); });
    measurement.measure(input);
    measurement.finish();

    const auto window = static_cast<size_t>(std::lround(steadySeconds / settings.meter.intervalSeconds));
    if (levels.size() < window)
        throw AnalysisError(path + ": a calibrator recording must hold at least 5 s of the tone");
    size_t best = 0;
    double bestSpread = std::numeric_limits<double>::infinity();
    for (size_t start = 0; start + window <= levels.size(); ++start)
    {
        const auto [low, high] = std::minmax_element(levels.begin() + static_cast<long>(start),
                                                     levels.begin() + static_cast<long>(start + window));
        if (*high - *low < bestSpread)
        {
            bestSpread = *high - *low;
            best = start;
        }
    }
    double energy = 0.0;
    for (size_t row = best; row < best + window; ++row)
        energy += std::pow(10.0, levels[row] / 10.0);
    const double meanSquareDecibels = 10.0 * std::log10(energy / static_cast<double>(window));
    if (!(meanSquareDecibels > -150.0))
        throw AnalysisError(path + ": the calibrator recording holds no 1 kHz tone");
    // A full-scale sine's mean square is 1/2: it reads 0 dB here.
    return meanSquareDecibels + 10.0 * std::log10(2.0);
}
