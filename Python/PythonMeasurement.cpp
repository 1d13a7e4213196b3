#include "PythonMeasurement.h"

#include "Input/AnalysisError.h"
#include "MeasurementResults.h"
#include "PythonKeywords.h"

#include <algorithm>
#include <cmath>

namespace py = pybind11;

namespace
{
/** The setup for the settings; ValueError with the program's reason. Without the GIL. */
std::unique_ptr<MeasurementSetup> setupOf(const MeasurementSettings& settings)
{
    std::string warning;
    try
    {
        const py::gil_scoped_release unlocked;
        return std::make_unique<MeasurementSetup>(settings,
                                                  [&warning](const std::string& text) { warning = text; });
    }
    catch (const AnalysisError& error)
    {
        throw py::value_error(PythonKeywords::inPythonWords(error.what()));
    }
}

void checkSignals()
{
    if (PyErr_CheckSignals() != 0)
        throw py::error_already_set();
}
} // namespace

PythonMeasurement::PythonMeasurement(double rate, int channels, const py::dict& keywords,
                                     std::string inputName)
    : setup(setupOf(PythonKeywords::settingsOf(keywords))), sampleRate(rate), numChannels(channels),
      input(std::move(inputName))
{
    if (!(rate > 0.0) || !std::isfinite(rate))
        throw py::value_error("the sample rate must be a positive number of hertz");
    if (channels < 1 || channels > 2)
        throw py::value_error("only mono and stereo are measured, not " + std::to_string(channels) +
                              " channels");
    try
    {
        measurement = std::make_unique<InputMeasurement>(*setup, rate, channels, input);
    }
    catch (const AnalysisError& error)
    {
        throw py::value_error(error.what());
    }
    measurement->addHistorySink([this](const BandLevelMeter::HistoryRow& row) { history.push_back(row); });
}

std::unique_lock<std::mutex> PythonMeasurement::lockReleasingGil()
{
    std::unique_lock<std::mutex> serial(mutex, std::defer_lock);
    const py::gil_scoped_release unlocked;
    serial.lock();
    return serial;
}

void PythonMeasurement::feed(const py::array& samples)
{
    const auto serial = lockReleasingGil();
    if (finished)
        throw py::value_error("the measurement is finished; start a new one");
    const auto frames = checkedFrames(samples);
    if (py::isinstance<py::array_t<float>>(samples))
    {
        const auto* data = static_cast<const char*>(samples.data());
        // Read where they lie when frames and channels step forward by whole floats (a reversed
        // or broadcast view is converted instead).
        const py::ssize_t frameStep = samples.strides(0);
        const py::ssize_t channelStep = samples.ndim() == 2 ? samples.strides(1) : 0;
        const auto whole = [](py::ssize_t step)
        {
            return step % static_cast<py::ssize_t>(sizeof(float)) == 0;
        };
        if (frameStep > 0 && channelStep >= 0 && whole(frameStep) && whole(channelStep))
        {
            const auto frameStride = static_cast<size_t>(frameStep),
                       channelStride = static_cast<size_t>(channelStep);
            for (size_t from = 0; from < frames; from += part)
            {
                const size_t count = std::min(part, frames - from);
                const char* at = data + from * frameStride;
                const float* channelsAt[2] = {reinterpret_cast<const float*>(at),
                                              reinterpret_cast<const float*>(at + channelStride)};
                {
                    const py::gil_scoped_release unlocked;
                    measurement->process(channelsAt, count, frameStride / sizeof(float));
                }
                checkSignals();
            }
            return;
        }
    }
    std::vector<float> converted(part * static_cast<size_t>(numChannels));
    for (size_t from = 0; from < frames; from += part)
    {
        const size_t count = std::min(part, frames - from);
        const auto slice =
            samples[py::slice(static_cast<py::ssize_t>(from), static_cast<py::ssize_t>(from + count), 1)];
        const auto floats = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(slice);
        std::copy(floats.data(), floats.data() + count * static_cast<size_t>(numChannels), converted.data());
        const float* channelsAt[2] = {converted.data(), converted.data() + (numChannels > 1 ? 1 : 0)};
        {
            const py::gil_scoped_release unlocked;
            measurement->process(channelsAt, count, static_cast<size_t>(numChannels));
        }
        checkSignals();
    }
}

void PythonMeasurement::feed(AudioInput& file)
{
    int blocks = 0;
    const auto keepGoing = [&blocks]
    {
        if (++blocks % 8 != 0)
            return true;
        const py::gil_scoped_acquire locked;
        return PyErr_CheckSignals() == 0;
    };
    bool whole = false;
    {
        const py::gil_scoped_release unlocked;
        try
        {
            whole = measurement->measure(file, {}, keepGoing);
        }
        catch (const AnalysisError& error)
        {
            const py::gil_scoped_acquire locked;
            throw py::value_error(error.what());
        }
    }
    if (!whole)
        throw py::error_already_set();
}

py::dict PythonMeasurement::finish()
{
    const auto serial = lockReleasingGil();
    return finishLocked();
}

py::dict PythonMeasurement::finishLocked()
{
    if (finished)
        throw py::value_error("the measurement is finished already");
    finished = true;
    {
        const py::gil_scoped_release unlocked;
        measurement->finish();
    }
    const auto& run = measurement->getRun();
    if (static_cast<double>(run.getLength()) < 0.01 * sampleRate)
        throw py::value_error(input + ": is too short to measure (" + std::to_string(run.getLength()) +
                              " samples, less than 10 ms)");
    if (run.getNonFinite() > 0)
        if (PyErr_WarnEx(PyExc_RuntimeWarning,
                         (input + ": " + std::to_string(run.getNonFinite()) +
                          " samples are not finite numbers (NaN or infinite); they were measured as silence")
                             .c_str(),
                         1) != 0)
            throw py::error_already_set();
    return resultsOf(*measurement, setup->settings(), history, input, sampleRate);
}

size_t PythonMeasurement::checkedFrames(const py::array& samples) const
{
    // Floats of four or eight bytes in either byte order (an AIFF file's samples read as they
    // lie are big-endian).
    const auto dtype = samples.dtype();
    if (dtype.kind() != 'f' || (dtype.itemsize() != 4 && dtype.itemsize() != 8))
        throw py::type_error("samples must be float32 or float64, not " +
                             std::string(py::str(static_cast<const py::handle&>(dtype))));
    if (samples.ndim() != 1 && samples.ndim() != 2)
        throw py::value_error("samples must be frames, or frames x channels");
    const int given = samples.ndim() == 2 ? static_cast<int>(samples.shape(1)) : 1;
    if (given != numChannels)
    {
        // Channels first (channels x frames, as other acoustics packages keep them) reads as
        // thousands of channels: say so.
        if (samples.ndim() == 2 && samples.shape(0) == numChannels && samples.shape(1) > samples.shape(0))
            throw py::value_error("samples have the shape " + std::to_string(samples.shape(0)) + " x " +
                                  std::to_string(samples.shape(1)) +
                                  ": channels first; give frames x channels (samples.T)");
        throw py::value_error("samples have " + std::to_string(given) + " channels, the measurement " +
                              std::to_string(numChannels));
    }
    return static_cast<size_t>(samples.shape(0));
}
