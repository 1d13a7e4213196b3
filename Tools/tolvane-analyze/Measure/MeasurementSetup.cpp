#include "Measure/MeasurementSetup.h"

#include "Input/AnalysisError.h"
#include "Measure/CalibratorRecording.h"
#include "Output/ReportText.h"

#include <cmath>

MeasurementSetup::MeasurementSetup(MeasurementSettings settings,
                                   const std::function<void(const std::string&)>& warn)
    : measured(std::move(settings))
{
    if (!measured.responsePath.empty())
    {
        try
        {
            microphone.emplace(measured.responsePath);
        }
        catch (const AnalysisError& error)
        {
            throw AnalysisError(std::string("--response: ") + error.what());
        }
        coverage = "the response covers " + ReportText::number(microphone->lowestFrequency()).toStdString() +
                   " to " + ReportText::number(microphone->highestFrequency()).toStdString() +
                   " Hz; beyond, its first and last values are held";
    }
    if (measured.calibratorPath.empty())
        return;
    // With a response, the calibrator's tone reads its level once corrected as every band is.
    const double toneCorrection = microphone ? -microphone->at(1000.0) : 0.0;
    try
    {
        MeasurementReport::Conditions::Calibrator check;
        check.file = measured.calibratorPath;
        check.levelDecibels = measured.calibratorLevel;
        check.calibrationDecibels = CalibratorRecording::calibrationFor(
            CalibratorRecording::toneLevel(measured.calibratorPath) + toneCorrection,
            measured.calibratorLevel);
        if (!measured.calibratorAfterPath.empty())
        {
            check.afterFile = measured.calibratorAfterPath;
            check.afterCalibrationDecibels = CalibratorRecording::calibrationFor(
                CalibratorRecording::toneLevel(measured.calibratorAfterPath) + toneCorrection,
                measured.calibratorLevel);
            check.driftDecibels = *check.afterCalibrationDecibels - check.calibrationDecibels;
            check.drifted = std::abs(*check.driftDecibels) > measured.driftLimitDecibels;
            if (check.drifted && warn)
                warn("the calibrator read " + ReportText::number(*check.driftDecibels).toStdString() +
                     " dB apart before and after (limit " +
                     ReportText::number(measured.driftLimitDecibels).toStdString() +
                     " dB): every summary is flagged calibration_drift");
        }
        measured.calibrate(check.calibrationDecibels);
        calibratorCheck = check;
    }
    catch (const AnalysisError& error)
    {
        throw AnalysisError(std::string("--calibrator: ") + error.what());
    }
}
