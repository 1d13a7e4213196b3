#pragma once

#include "Measure/MeasurementReport.h"
#include "Measure/MeasurementSettings.h"
#include "Measure/MicrophoneResponse.h"

#include <functional>
#include <optional>
#include <string>

/** What every input of a run is measured with beyond its settings, worked out once: the response
    file read, the calibration the calibrator's recordings give (before and after the series, and
    the drift between them). The program makes one for its run, the Python package one a call. */
class MeasurementSetup
{
public:
    /** Reads the response and measures the calibrator's recordings the settings name. Throws
        AnalysisError with the option in front ("--response: ...", "--calibrator: ..."); a drift
        beyond the limit is a warning (the text given to warn), and every summary is flagged. */
    MeasurementSetup(MeasurementSettings settings, const std::function<void(const std::string&)>& warn = {});

    /** The settings, the calibrator's calibration taken up. */
    const MeasurementSettings& settings() const noexcept { return measured; }
    const MicrophoneResponse* response() const noexcept { return microphone ? &*microphone : nullptr; }
    const std::optional<MeasurementReport::Conditions::Calibrator>& calibrator() const noexcept
    {
        return calibratorCheck;
    }
    /** What the response covers, as a note every input's summary carries; empty without one. */
    const std::string& responseNote() const noexcept { return coverage; }

private:
    MeasurementSettings measured;
    std::optional<MicrophoneResponse> microphone;
    std::optional<MeasurementReport::Conditions::Calibrator> calibratorCheck;
    std::string coverage;
};
