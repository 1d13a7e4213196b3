#pragma once

#include "Measurement/BandLevelMeter.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

/** Everything a measurement of an input is asked, as the program's options and the Python
    package's keywords give it: one type, built from text by one parser (set), so that an option's
    range, its message and its default are written once, here. The program spells an option
    "--time-weighting", Python "time_weighting"; both name it to the parser as its table does
    ("time-weighting"). */
struct MeasurementSettings
{
    /** The defaults, the meter's offset following the default calibration. */
    MeasurementSettings() { calibrate(calibrationDecibels); }

    /** A value the parser refuses: the reason, without the option's name (the caller puts its own
        spelling of the name in front). */
    struct Refused : std::invalid_argument
    {
        using std::invalid_argument::invalid_argument;
    };

    int bandsPerOctave = 3;
    /** Weighting, time weighting, interval, the interval statistics of the history rows; its
        offset follows the calibration (see calibrate()). */
    BandLevelMeter::Settings meter;
    /** The level a full-scale sine reads; -3.01 dB reads levels in dB of mean square re full scale. */
    double calibrationDecibels = -3.0103;
    /** The statistical levels LN reported, N in percent (whole numbers 1 to 99, ascending, once). */
    std::vector<int> percentiles{5, 10, 50, 90, 95};
    /** Screen the input for clipping, DC offset, silent or dead channels and dropouts. */
    bool screen = false;
    /** Below this broadband level (dBFS) a channel counts as silent. */
    double floorDecibels = -90.0;
    /** Clock time: history rows and the summary carry it. Implied by each option of it. */
    bool clock = false;
    /** The one input's start (ISO 8601), the pattern file names give it by, the zone of times that
        carry none. */
    std::string startTime, timeFromName, timeZone = "UTC";
    /** An acoustic calibrator's recordings, before and after the series, and its level; empty
        paths: none. */
    std::string calibratorPath, calibratorAfterPath;
    double calibratorLevel = 94.0;
    /** The most the two calibrator checks may differ before every output is flagged. */
    double driftLimitDecibels = 0.5;
    /** A microphone's or recorder's frequency response to correct the levels by; empty: none. */
    std::string responsePath;
    /** Events: stretches of the broadband time-weighted level at or above the threshold, joined
        across shorter gaps, at least the least duration long. On when the threshold is given. */
    bool events = false;
    double eventThresholdDecibels = 0.0, eventMinDurationSeconds = 1.0, eventGapSeconds = 2.0;

    /** What a value is, for the callers that convert their own values to text and back. */
    enum class Kind
    {
        flag,     /**< on when given ("1"/"true"; "0"/"false" off) */
        integer,  /**< a whole number */
        number,   /**< a number */
        text,     /**< any text */
        integers, /**< whole numbers separated by commas */
        words,    /**< words separated by commas */
    };

    /** One option of the table. */
    struct Option
    {
        const char* name;
        Kind kind;
        /** The value as help names it ("F|S"); empty for a flag. */
        const char* value;
        const char* help;
    };
    /** Every option, in the order help lists them. */
    static const std::vector<Option>& options();
    /** The option of that name (the table's spelling), or nullptr. */
    static const Option* find(const std::string& name);

    /** Sets the option from its text; throws Refused with the reason, std::out_of_range for a
        name the table does not hold. */
    void set(const std::string& name, const std::string& text);

    /** The options set so far, by name. */
    const std::set<std::string>& given() const noexcept { return givenNames; }

    /** What the settings hold for an option, as text set() reads back ("" for a text not set). */
    std::string textOf(const std::string& name) const;

    /** Checks the options against each other once all are set: the calibrator's options need
        --calibrator (and it no --calibrate), the events' options a threshold, a start time one
        input (inputs is their number). Throws Refused naming the options. */
    void check(size_t inputs) const;

    /** Takes up a calibration (from --calibrate or the calibrator): the meter's offset follows it. */
    void calibrate(double decibels);

private:
    std::set<std::string> givenNames;
};
