#include "Measure/InputMeasurement.h"

#include "Input/AnalysisError.h"
#include "Input/AudioInput.h"
#include "Output/ReportText.h"

#include <sstream>
#include <stdexcept>

namespace
{
const char* weightingName(MeasurementFilterDesign::Weighting weighting)
{
    using W = MeasurementFilterDesign::Weighting;
    return weighting == W::A ? "A" : weighting == W::C ? "C" : "Z";
}

const char* timeWeightingName(BandLevelMeter::TimeWeighting weighting)
{
    using T = BandLevelMeter::TimeWeighting;
    return weighting == T::fast ? "F" : weighting == T::slow ? "S" : "none";
}
} // namespace

MeasurementRun InputMeasurement::makeRun(const MeasurementSetup& setup, double sampleRate, int numChannels,
                                         const std::string& name,
                                         std::optional<MeasurementReport::Conditions::Response>& corrected)
{
    const auto& settings = setup.settings();
    auto meterSettings = settings.meter;
    const auto range = MeasurementBands::standardRange(settings.bandsPerOctave, sampleRate);
    if (range.bands.empty())
        throw AnalysisError(name + ": its sample rate of " + std::to_string(sampleRate) +
                            " Hz is too low for any measurement band");
    // A response correction: each band by its value at the band's mid-band frequency, broadband by
    // a filter fitted to it at this rate.
    if (const auto* response = setup.response())
    {
        for (const auto& band : range.bands)
            meterSettings.bandCorrectionDecibels.push_back(-response->at(band.midband));
        const auto fit = response->fitCorrection(sampleRate);
        meterSettings.broadbandCorrection = fit.sections;
        corrected = MeasurementReport::Conditions::Response{
            settings.responsePath,           response->lowestFrequency(), response->highestFrequency(),
            response->sensitivityDecibels(), fit.maximumErrorDecibels,    fit.checkedUpTo};
    }
    try
    {
        return MeasurementRun(settings.bandsPerOctave, sampleRate, numChannels, meterSettings);
    }
    catch (const std::invalid_argument& problem)
    {
        throw AnalysisError(name + ": " + problem.what());
    }
}

InputMeasurement::InputMeasurement(const MeasurementSetup& measurementSetup, double rate, int channels,
                                   std::string inputName)
    : setup(measurementSetup), name(std::move(inputName)), sampleRate(rate), numChannels(channels),
      run(makeRun(measurementSetup, rate, channels, name, corrected))
{
    const auto& settings = setup.settings();
    if (!setup.responseNote().empty())
        notes.push_back(setup.responseNote());
    if (corrected && corrected->fitErrorDecibels > 0.2)
        notes.push_back("the broadband correction follows the response within " +
                        ReportText::number(corrected->fitErrorDecibels).toStdString() + " dB up to " +
                        ReportText::number(corrected->fitCheckedUpToHz).toStdString() +
                        " Hz (the response changes faster than its filter can follow)");
    auto& meter = run.getMeter();
    meter.setHistorySink(
        [this](const BandLevelMeter::HistoryRow& row)
        {
            for (const auto& sink : historySinks)
                sink(row);
        });
    if (settings.events)
    {
        detector.emplace(meter, sampleRate,
                         EventDetector::Settings{settings.eventThresholdDecibels,
                                                 settings.eventMinDurationSeconds, settings.eventGapSeconds});
        meter.setTickSink([this](const BandLevelMeter::TickRow& tick) { detector->add(tick); });
    }
    if (settings.screen)
    {
        screen.emplace(numChannels, sampleRate, settings.floorDecibels);
        run.setBlockObserver([this](const float* const* samples, int count)
                             { screen->process(samples, count); });
    }
}

void InputMeasurement::addHistorySink(std::function<void(const BandLevelMeter::HistoryRow&)> sink)
{
    historySinks.push_back(std::move(sink));
}

void InputMeasurement::process(const float* const* channels, size_t count, size_t stride)
{
    run.process(channels, count, stride);
}

bool InputMeasurement::measure(AudioInput& input, const std::function<void(double)>& progress,
                               const std::function<bool()>& keepGoing)
{
    const auto total = input.getLengthInSamples();
    if (static_cast<double>(total) < 0.01 * sampleRate)
        throw AnalysisError(name + ": is too short to measure (" + std::to_string(total) +
                            " samples, less than 10 ms)");
    juce::AudioBuffer<float> buffer(input.getNumChannels(), static_cast<int>(MeasurementRun::blockSize));
    constexpr auto blockSize = static_cast<juce::int64>(MeasurementRun::blockSize);
    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        if (keepGoing && !keepGoing())
            return false;
        const auto count = static_cast<int>(std::min<juce::int64>(blockSize, total - position));
        input.read(buffer, position, count);
        run.process(buffer.getArrayOfReadPointers(), static_cast<size_t>(count));
        if (progress)
            progress(static_cast<double>(position + count) / static_cast<double>(total));
    }
    return true;
}

void InputMeasurement::finish()
{
    run.finish();
    if (detector)
        found = detector->finish();
    const auto& meter = run.getMeter();
    const auto [highest, lowest] = meter.maximumAndMinimum(meter.getNumColumns() - 1);
    if (!highest || !lowest)
    {
        const auto weighting = setup.settings().meter.timeWeighting;
        const double tau = BandLevelMeter::timeConstant(weighting);
        const double followed =
            tau > 0.0 ? tau : BandLevelMeter::timeConstant(BandLevelMeter::TimeWeighting::fast);
        std::ostringstream text;
        text << "shorter than the " << BandLevelMeter::settlingTimeConstants * followed
             << " s the time-weighted level needs to settle from silence; Lmin is left empty";
        notes.push_back(text.str());
    }
}

std::optional<std::vector<SignalScreen::Flag>> InputMeasurement::screenFlags() const
{
    if (!screen)
        return std::nullopt;
    return screen->flags();
}

MeasurementReport::Conditions
InputMeasurement::conditions(const std::optional<ClockTime::Instant>& start) const
{
    const auto& settings = setup.settings();
    return MeasurementReport::Conditions{
        name,
        sampleRate,
        settings.bandsPerOctave,
        weightingName(settings.meter.weighting),
        timeWeightingName(settings.meter.timeWeighting),
        settings.meter.intervalSeconds,
        settings.calibrationDecibels,
        run.getRange().dropped,
        settings.percentiles,
        settings.meter.timeWeighting == BandLevelMeter::TimeWeighting::slow ? "S" : "F",
        setup.calibrator(),
        start,
        start ? std::optional<ClockTime::Instant>(
                    *start + std::chrono::milliseconds(
                                 std::llround(1000.0 * static_cast<double>(run.getLength()) / sampleRate)))
              : std::nullopt,
        screenFlags(),
        corrected,
        notes};
}
