#pragma once

#include "Input/AudioInput.h"
#include "Measure/InputMeasurement.h"
#include "Measure/MeasurementSetup.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

/** A measurement in progress (Python's tolvane.Measurement): its setup, the input's measurement
    and its history. Calls take turns (a lock, waited for with the GIL released); the measuring
    itself runs without the GIL. Not to be moved: the measurement's sinks point at it. */
class PythonMeasurement
{
public:
    PythonMeasurement(double rate, int channels, const pybind11::dict& keywords, std::string inputName);
    PythonMeasurement(const PythonMeasurement&) = delete;
    PythonMeasurement& operator=(const PythonMeasurement&) = delete;

    /** Takes the lock with the GIL released (so a thread holding the lock and wanting the GIL
        never waits for one holding the GIL and wanting the lock), then takes the GIL back. */
    std::unique_lock<std::mutex> lockReleasingGil();

    /** Feeds frames x channels samples (float32 or float64 of either byte order, any strides):
        native float32 as it lies, the others converted a part at a time; Ctrl-C is seen between
        parts. */
    void feed(const pybind11::array& samples);

    /** Reads the file with the program's reader and its one loop (the lock held by the caller):
        without the GIL, Ctrl-C seen every few blocks. */
    void feed(AudioInput& file);

    pybind11::dict finish();

    /** The same, the lock held by the caller. */
    pybind11::dict finishLocked();

private:
    /** Frames taken between two looks for Ctrl-C (a second and a half at 48 kHz). */
    static constexpr size_t part = 65536;

    size_t checkedFrames(const pybind11::array& samples) const;

    std::unique_ptr<MeasurementSetup> setup;
    double sampleRate;
    int numChannels;
    std::string input;
    std::mutex mutex;
    std::unique_ptr<InputMeasurement> measurement;
    std::vector<BandLevelMeter::HistoryRow> history;
    bool finished = false;
};
