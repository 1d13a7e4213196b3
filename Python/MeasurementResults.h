#pragma once

#include "Measure/InputMeasurement.h"
#include "Measure/MeasurementSettings.h"

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

/** A finished measurement's results as plain arrays and values, which tolvane/__init__.py makes a
    dataset of: per column (band, then broadband) its label, band edges, Leq, Lmax, Lmin, LE and
    each LN; the peak; the history; the conditions; the screening's flags when screened. */
pybind11::dict resultsOf(const InputMeasurement& measurement, const MeasurementSettings& settings,
                         const std::vector<BandLevelMeter::HistoryRow>& history, const std::string& input,
                         double sampleRate);
