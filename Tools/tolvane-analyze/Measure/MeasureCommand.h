#pragma once

#include "Measure/MeasureOptions.h"
#include "Measure/MeasurementSetup.h"

#include "Campaign/ClockTime.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

/** Runs "tolvane-analyze measure": every input measured and its outputs written, up to --jobs
    inputs at once; an input that fails is reported and never stops the others. */
class MeasureCommand
{
public:
    explicit MeasureCommand(MeasureOptions options);

    /** 0 when every input was measured, 1 when any failed. */
    int run();

    /** What measuring one input gives besides its outputs. */
    struct Outcome
    {
        /** The screening's flags by name when screening (--screen), else nothing. */
        std::optional<std::vector<std::string>> quality;
        /** Its notes (written into its summary and log entry; on the terminal unless --quiet). */
        std::vector<std::string> notes;
    };

    /** Measures one input and writes its outputs; progress gets the fraction read so far. Throws
        AnalysisError naming the input and the reason. */
    Outcome measure(const std::string& input, const std::function<void(double)>& progress) const;

private:
    /** Reads the response and measures the calibrator's recordings, when given (MeasurementSetup);
        false (reported) when one cannot be used. */
    bool prepare();
    /** Says once a run, for each rate, which bands it leaves out. */
    void noteLeftOutBands(const MeasurementBands::Range& range, double sampleRate) const;

    MeasureOptions options;
    std::optional<MeasurementSetup> setup;
    /** With --time-from-name, every input's start from its name, read in the list's order. */
    std::map<std::string, ClockTime::NameStart> nameStarts;
    /** The rates whose left-out bands were noted already (under the report lock). */
    mutable std::set<double> notedRates;
};
