// The measurement for Python: the same run the program makes (MeasurementRun, its blocks and its
// handling of samples that are not numbers), on NumPy arrays, files read by the program's readers,
// or blocks streamed in; the results as plain arrays that tolvane/__init__.py makes a dataset of.
#include "Input/AnalysisError.h"
#include "Input/AudioInput.h"
#include "Measure/SignalScreen.h"
#include "Measurement/MeasurementRun.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace
{
/** What "measure" is asked, as the program's options name it. */
struct Options
{
    int bands = 3;
    std::string weighting = "Z";
    std::optional<std::string> timeWeighting;
    std::optional<double> interval;
    double calibration = -3.0103;
    std::vector<int> percentiles{5, 10, 50, 90, 95};
    bool screen = false;
    double floor = -90.0;
};

/** The meter's settings from the options, with the program's messages for what it refuses. */
BandLevelMeter::Settings settingsOf(const Options& options)
{
    if (!MeasurementBands::isSupported(options.bands))
        throw py::value_error("bands: " + std::to_string(options.bands) + " not in {1,3,6,12,24}");
    BandLevelMeter::Settings settings;
    const auto& w = options.weighting;
    if (w == "A" || w == "a")
        settings.weighting = MeasurementFilterDesign::Weighting::A;
    else if (w == "C" || w == "c")
        settings.weighting = MeasurementFilterDesign::Weighting::C;
    else if (w != "Z" && w != "z")
        throw py::value_error("weighting: " + w + " not in {A,C,Z}");
    if (const auto& t = options.timeWeighting)
    {
        if (*t == "F" || *t == "f" || *t == "fast")
            settings.timeWeighting = BandLevelMeter::TimeWeighting::fast;
        else if (*t == "S" || *t == "s" || *t == "slow")
            settings.timeWeighting = BandLevelMeter::TimeWeighting::slow;
        else
            throw py::value_error("time_weighting: " + *t + " not in {F,S,fast,slow}");
    }
    settings.intervalSeconds = options.interval.value_or(0.1);
    if (!(settings.intervalSeconds >= 0.01 && settings.intervalSeconds <= 3600.0))
        throw py::value_error("interval: Value " + std::to_string(settings.intervalSeconds) +
                              " not in range 0.01 to 3600");
    if (!std::isfinite(options.calibration) || std::abs(options.calibration) > 1000.0)
        throw py::value_error("calibration: not a level in dB");
    for (size_t i = 0; i < options.percentiles.size(); ++i)
        if (options.percentiles[i] < 1 || options.percentiles[i] > 99 ||
            (i > 0 && options.percentiles[i] <= options.percentiles[i - 1]))
            throw py::value_error("percentiles: not whole numbers 1 to 99, ascending");
    settings.offsetDecibels = options.calibration + 10.0 * std::log10(2.0);
    return settings;
}

/** A measurement in progress: the run, its history and screening. Not to be moved: the meter's
    sinks point at it. */
class Measurement
{
public:
    Measurement(double rate, int channels, const Options& measureOptions)
        : options(measureOptions), sampleRate(rate), numChannels(channels),
          run(checkedRun(rate, channels, measureOptions))
    {
        run.getMeter().setHistorySink([this](const BandLevelMeter::HistoryRow& row)
                                      { history.push_back(row); });
        if (options.screen)
        {
            screen.emplace(channels, rate, options.floor);
            run.setBlockObserver([this](const float* const* samples, int count)
                                 { screen->process(samples, count); });
        }
    }
    Measurement(const Measurement&) = delete;
    Measurement& operator=(const Measurement&) = delete;

    /** Feeds frames x channels samples (float32 or float64 of either byte order, any strides):
        native float32 as it lies, the others converted a part at a time. Releases the GIL while
        measuring, and one call at a time measures (another thread's waits, without the GIL);
        Ctrl-C is seen between parts. */
    void feed(const py::array& samples)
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
            const auto frameStride = static_cast<size_t>(frameStep);
            const auto channelStride = static_cast<size_t>(channelStep);
            if (frameStep > 0 && channelStep >= 0 && whole(frameStep) && whole(channelStep))
            {
                for (size_t from = 0; from < frames; from += part)
                {
                    const size_t count = std::min(part, frames - from);
                    const char* at = data + from * frameStride;
                    const float* channelsAt[2] = {reinterpret_cast<const float*>(at),
                                                  reinterpret_cast<const float*>(at + channelStride)};
                    {
                        const py::gil_scoped_release unlocked;
                        run.process(channelsAt, count, frameStride / sizeof(float));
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
            std::copy(floats.data(), floats.data() + count * static_cast<size_t>(numChannels),
                      converted.data());
            const float* channelsAt[2] = {converted.data(), converted.data() + (numChannels > 1 ? 1 : 0)};
            {
                const py::gil_scoped_release unlocked;
                run.process(channelsAt, count, static_cast<size_t>(numChannels));
            }
            checkSignals();
        }
    }

    /** Feeds contiguous channels (the GIL released and the measurement locked by the caller). */
    void feed(const float* const* channels, size_t count) { run.process(channels, count); }

    /** Takes the measurement's lock with the GIL released (so a thread holding the lock and
        wanting the GIL never waits for one holding the GIL and wanting the lock), then takes the
        GIL back. */
    std::unique_lock<std::mutex> lockReleasingGil()
    {
        std::unique_lock<std::mutex> serial(mutex, std::defer_lock);
        const py::gil_scoped_release unlocked;
        serial.lock();
        return serial;
    }

    /** Finishes and returns the results. */
    py::dict finish(const std::string& input)
    {
        const auto serial = lockReleasingGil();
        return finishLocked(input);
    }

    /** The same, the lock held by the caller. */
    py::dict finishLocked(const std::string& input)
    {
        if (finished)
            throw py::value_error("the measurement is finished already");
        finished = true;
        {
            const py::gil_scoped_release unlocked;
            run.finish();
        }
        if (static_cast<double>(run.getLength()) < 0.01 * sampleRate)
            throw py::value_error(input + ": is too short to measure (" + std::to_string(run.getLength()) +
                                  " samples, less than 10 ms)");
        if (run.getNonFinite() > 0)
            if (PyErr_WarnEx(
                    PyExc_RuntimeWarning,
                    (input + ": " + std::to_string(run.getNonFinite()) +
                     " samples are not finite numbers (NaN or infinite); they were measured as silence")
                        .c_str(),
                    1) != 0)
                throw py::error_already_set();
        return results(input);
    }

private:
    static MeasurementRun checkedRun(double rate, int channels, const Options& options)
    {
        const auto settings = settingsOf(options);
        try
        {
            return MeasurementRun(options.bands, rate, channels, settings);
        }
        catch (const std::invalid_argument& problem)
        {
            throw py::value_error(problem.what());
        }
    }

    /** Frames taken between two looks for Ctrl-C (a second and a half at 48 kHz). */
    static constexpr size_t part = 65536;

    static void checkSignals()
    {
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
    }

    size_t checkedFrames(const py::array& samples) const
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

    py::dict results(const std::string& input) const
    {
        const auto& meter = run.getMeter();
        const auto& range = run.getRange();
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
        for (const int percent : options.percentiles)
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
        result["sample_rate"] = sampleRate;
        result["bands_per_octave"] = options.bands;
        using W = MeasurementFilterDesign::Weighting;
        using T = BandLevelMeter::TimeWeighting;
        const auto settings = settingsOf(options);
        result["weighting"] = settings.weighting == W::A ? "A" : settings.weighting == W::C ? "C" : "Z";
        result["time_weighting"] = settings.timeWeighting == T::fast   ? "F"
                                   : settings.timeWeighting == T::slow ? "S"
                                                                       : "none";
        result["statistics_time_weighting"] = settings.timeWeighting == T::slow ? "S" : "F";
        result["interval_s"] = settings.intervalSeconds;
        result["calibration_db"] = options.calibration;
        result["non_finite_samples"] = run.getNonFinite();
        if (screen)
        {
            py::list quality;
            for (const auto& flag : screen->flags())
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

    Options options;
    double sampleRate;
    int numChannels;
    /** One call at a time: threads sharing a measurement take turns. */
    std::mutex mutex;
    MeasurementRun run;
    std::vector<BandLevelMeter::HistoryRow> history;
    std::optional<SignalScreen> screen;
    bool finished = false;
};

/** A file read as the program reads it: its readers and checks, its blocks. The GIL is released
    while the file is opened (a FIFO another Python thread feeds) and read; Ctrl-C is seen between
    parts. */
py::dict measureFile(const std::string& path, const Options& options)
{
    if (path.find('\0') != std::string::npos)
        throw py::value_error("embedded null character in path");
    std::unique_ptr<AudioInput> input;
    {
        const py::gil_scoped_release unlocked;
        try
        {
            input = std::make_unique<AudioInput>(path);
        }
        catch (const AnalysisError& error)
        {
            const py::gil_scoped_acquire locked;
            throw py::value_error(error.what());
        }
    }
    Measurement measurement(input->getSampleRate(), input->getNumChannels(), options);
    const auto serial = measurement.lockReleasingGil();
    juce::AudioBuffer<float> buffer(input->getNumChannels(), static_cast<int>(MeasurementRun::blockSize));
    const auto total = input->getLengthInSamples();
    constexpr juce::int64 blocksBetweenSignals = 8;
    for (juce::int64 position = 0; position < total;)
    {
        {
            const py::gil_scoped_release unlocked;
            try
            {
                for (juce::int64 block = 0; block < blocksBetweenSignals && position < total; ++block)
                {
                    const auto count = static_cast<int>(std::min<juce::int64>(
                        static_cast<juce::int64>(MeasurementRun::blockSize), total - position));
                    input->read(buffer, position, count);
                    measurement.feed(buffer.getArrayOfReadPointers(), static_cast<size_t>(count));
                    position += count;
                }
            }
            catch (const AnalysisError& error)
            {
                const py::gil_scoped_acquire locked;
                throw py::value_error(error.what());
            }
        }
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
    }
    return measurement.finishLocked(path);
}

Options optionsOf(int bands, const std::string& weighting, std::optional<std::string> timeWeighting,
                  std::optional<double> interval, double calibration, std::vector<int> percentiles,
                  bool screen, double floor)
{
    return {bands,  weighting, std::move(timeWeighting), interval, calibration, std::move(percentiles),
            screen, floor};
}
} // namespace

PYBIND11_MODULE(_tolvane, module)
{
    module.doc() = "The measurement of tolvane-analyze measure, for tolvane's Python package.";
    module.def(
        "measure",
        [](const py::array& samples, double rate, int bands, const std::string& weighting,
           std::optional<std::string> timeWeighting, std::optional<double> interval, double calibration,
           std::vector<int> percentiles, bool screen, double floor)
        {
            const auto options = optionsOf(bands, weighting, std::move(timeWeighting), interval, calibration,
                                           std::move(percentiles), screen, floor);
            const int channels = samples.ndim() == 2 ? static_cast<int>(samples.shape(1)) : 1;
            Measurement measurement(rate, channels, options);
            measurement.feed(samples);
            return measurement.finish("array");
        },
        py::arg("samples"), py::arg("rate"), py::arg("bands"), py::arg("weighting"),
        py::arg("time_weighting"), py::arg("interval"), py::arg("calibration"), py::arg("percentiles"),
        py::arg("screen"), py::arg("floor"));
    module.def(
        "measure_file",
        [](const std::string& path, int bands, const std::string& weighting,
           std::optional<std::string> timeWeighting, std::optional<double> interval, double calibration,
           std::vector<int> percentiles, bool screen, double floor)
        {
            return measureFile(path, optionsOf(bands, weighting, std::move(timeWeighting), interval,
                                               calibration, std::move(percentiles), screen, floor));
        },
        py::arg("path"), py::arg("bands"), py::arg("weighting"), py::arg("time_weighting"),
        py::arg("interval"), py::arg("calibration"), py::arg("percentiles"), py::arg("screen"),
        py::arg("floor"));
    py::class_<Measurement>(module, "Measurement")
        .def(py::init(
                 [](double rate, int channels, int bands, const std::string& weighting,
                    std::optional<std::string> timeWeighting, std::optional<double> interval,
                    double calibration, std::vector<int> percentiles, bool screen, double floor)
                 {
                     return std::make_unique<Measurement>(
                         rate, channels,
                         optionsOf(bands, weighting, std::move(timeWeighting), interval, calibration,
                                   std::move(percentiles), screen, floor));
                 }),
             py::arg("rate"), py::arg("channels"), py::arg("bands"), py::arg("weighting"),
             py::arg("time_weighting"), py::arg("interval"), py::arg("calibration"), py::arg("percentiles"),
             py::arg("screen"), py::arg("floor"))
        .def("process", [](Measurement& m, const py::array& block) { m.feed(block); })
        .def("finish", [](Measurement& m) { return m.finish("stream"); });
}
