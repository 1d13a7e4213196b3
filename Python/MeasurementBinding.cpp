// The measurement for Python through the program's own door: its settings parsed by the program's
// parser (MeasurementSettings, from keywords turned into the text the program's options take), its
// setup (response, calibrator), and InputMeasurement (the program's blocks and readers, its
// screening and events) on NumPy arrays, files or blocks streamed in; the results as plain arrays
// that tolvane/__init__.py makes a dataset of.
#include "Input/AnalysisError.h"
#include "Input/AudioInput.h"
#include "Measure/InputMeasurement.h"
#include "Measure/MeasurementSettings.h"
#include "Measure/MeasurementSetup.h"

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
/** An option's Python keyword: its name with underscores ("time-weighting" -> time_weighting). */
std::string keywordOf(const std::string& name)
{
    auto keyword = name;
    std::replace(keyword.begin(), keyword.end(), '-', '_');
    return keyword;
}

/** A message of the program's with its option names as Python spells them. */
std::string inPythonWords(std::string message)
{
    for (const auto& option : MeasurementSettings::options())
    {
        const auto programName = std::string("--") + option.name;
        for (auto at = message.find(programName); at != std::string::npos; at = message.find(programName, at))
        {
            // Only a whole option name ("--event-gap", not the start of "--event-gap-x").
            const auto end = at + programName.size();
            if (end < message.size() &&
                (std::isalnum(static_cast<unsigned char>(message[end])) || message[end] == '-'))
            {
                at = end;
                continue;
            }
            message.replace(at, programName.size(), keywordOf(option.name));
        }
    }
    return message;
}

/** A keyword's value as the text the program's option takes; nothing for None. */
std::optional<std::string> textOf(const MeasurementSettings::Option& option, const py::handle& value)
{
    using Kind = MeasurementSettings::Kind;
    const auto keyword = keywordOf(option.name);
    if (value.is_none())
        return std::nullopt;
    const auto isWhole = [](const py::handle& v)
    {
        return py::isinstance<py::int_>(v) && !py::isinstance<py::bool_>(v);
    };
    const auto number = [&](const py::handle& v) -> std::string
    {
        if (isWhole(v))
            return py::str(v);
        if (py::isinstance<py::float_>(v))
            return py::repr(v);
        // NumPy's numbers and others that say they are one.
        if (py::hasattr(v, "__index__"))
            return py::str(py::int_(py::reinterpret_borrow<py::object>(v)));
        if (py::hasattr(v, "__float__"))
            return py::repr(py::float_(py::reinterpret_borrow<py::object>(v)));
        throw py::type_error(keyword + " must be a number, not " +
                             std::string(py::str(py::type::of(v).attr("__name__"))));
    };
    switch (option.kind)
    {
    case Kind::flag:
        if (!py::isinstance<py::bool_>(value))
            throw py::type_error(keyword + " must be True or False");
        return std::string(value.cast<bool>() ? "1" : "0");
    case Kind::integer:
        if (!isWhole(value) && !(py::hasattr(value, "__index__") && !py::isinstance<py::bool_>(value)))
            throw py::type_error(keyword + " must be a whole number");
        return number(value);
    case Kind::number:
        if (py::isinstance<py::bool_>(value))
            throw py::type_error(keyword + " must be a number");
        return number(value);
    case Kind::text:
        if (py::isinstance<py::str>(value))
            return value.cast<std::string>();
        if (py::hasattr(value, "__fspath__"))
            return py::str(py::module_::import("os").attr("fsdecode")(value)).cast<std::string>();
        throw py::type_error(keyword + " must be text");
    case Kind::integers:
    case Kind::words:
    {
        if (py::isinstance<py::str>(value))
            return value.cast<std::string>();
        std::string text;
        for (const auto& item : value)
            text += (text.empty() ? "" : ",") +
                    (option.kind == Kind::words ? std::string(py::str(item)) : number(item));
        return text;
    }
    }
    return std::nullopt;
}

/** The settings the keywords ask for, by the program's parser and checks; ValueError or TypeError
    with the program's words. */
MeasurementSettings settingsOf(const py::dict& keywords)
{
    MeasurementSettings settings;
    for (const auto& [key, value] : keywords)
    {
        const auto keyword = py::str(key).cast<std::string>();
        auto name = keyword;
        std::replace(name.begin(), name.end(), '_', '-');
        const auto* option = MeasurementSettings::find(name);
        if (option == nullptr)
            throw py::type_error("unknown option: " + keyword);
        const auto text = textOf(*option, value);
        if (!text)
            continue;
        try
        {
            settings.set(name, *text);
        }
        catch (const MeasurementSettings::Refused& refused)
        {
            throw py::value_error(keyword + ": " + refused.what());
        }
    }
    try
    {
        settings.check(1);
    }
    catch (const MeasurementSettings::Refused& refused)
    {
        throw py::value_error(inPythonWords(refused.what()));
    }
    return settings;
}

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
        throw py::value_error(inPythonWords(error.what()));
    }
}

void checkSignals()
{
    if (PyErr_CheckSignals() != 0)
        throw py::error_already_set();
}

/** A measurement in progress: its setup, the input's measurement and its history. Calls take turns
    (a lock, waited for with the GIL released); the measuring itself runs without the GIL. Not to
    be moved: the measurement's sinks point at it. */
class Measurement
{
public:
    Measurement(double rate, int channels, const py::dict& keywords, std::string inputName)
        : setup(setupOf(settingsOf(keywords))), sampleRate(rate), numChannels(channels),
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
        measurement->addHistorySink([this](const BandLevelMeter::HistoryRow& row)
                                    { history.push_back(row); });
    }
    Measurement(const Measurement&) = delete;
    Measurement& operator=(const Measurement&) = delete;

    /** Takes the lock with the GIL released (so a thread holding the lock and wanting the GIL
        never waits for one holding the GIL and wanting the lock), then takes the GIL back. */
    std::unique_lock<std::mutex> lockReleasingGil()
    {
        std::unique_lock<std::mutex> serial(mutex, std::defer_lock);
        const py::gil_scoped_release unlocked;
        serial.lock();
        return serial;
    }

    /** Feeds frames x channels samples (float32 or float64 of either byte order, any strides):
        native float32 as it lies, the others converted a part at a time; Ctrl-C is seen between
        parts. */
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
            std::copy(floats.data(), floats.data() + count * static_cast<size_t>(numChannels),
                      converted.data());
            const float* channelsAt[2] = {converted.data(), converted.data() + (numChannels > 1 ? 1 : 0)};
            {
                const py::gil_scoped_release unlocked;
                measurement->process(channelsAt, count, static_cast<size_t>(numChannels));
            }
            checkSignals();
        }
    }

    /** Reads the file with the program's reader and its one loop (the lock held by the caller):
        without the GIL, Ctrl-C seen every few blocks. */
    void feed(AudioInput& file)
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

    py::dict finish()
    {
        const auto serial = lockReleasingGil();
        return finishLocked();
    }

    /** The same, the lock held by the caller. */
    py::dict finishLocked()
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
            if (PyErr_WarnEx(
                    PyExc_RuntimeWarning,
                    (input + ": " + std::to_string(run.getNonFinite()) +
                     " samples are not finite numbers (NaN or infinite); they were measured as silence")
                        .c_str(),
                    1) != 0)
                throw py::error_already_set();
        return results();
    }

private:
    /** Frames taken between two looks for Ctrl-C (a second and a half at 48 kHz). */
    static constexpr size_t part = 65536;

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

    py::dict results() const
    {
        const auto& meter = measurement->getMeter();
        const auto& range = measurement->getRange();
        const auto& settings = setup->settings();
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
        for (const int percent : settings.percentiles)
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
        const auto conditions = measurement->conditions(std::nullopt);
        result["sample_rate"] = sampleRate;
        result["bands_per_octave"] = settings.bandsPerOctave;
        result["weighting"] = conditions.weighting;
        result["time_weighting"] = conditions.timeWeighting;
        result["statistics_time_weighting"] = conditions.statisticsTimeWeighting;
        result["interval_s"] = conditions.intervalSeconds;
        result["calibration_db"] = conditions.calibrationDecibels;
        result["non_finite_samples"] = measurement->getRun().getNonFinite();
        if (const auto flags = measurement->screenFlags())
        {
            py::list quality;
            for (const auto& flag : *flags)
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

    std::unique_ptr<MeasurementSetup> setup;
    double sampleRate;
    int numChannels;
    std::string input;
    std::mutex mutex;
    std::unique_ptr<InputMeasurement> measurement;
    std::vector<BandLevelMeter::HistoryRow> history;
    bool finished = false;
};

/** A file read as the program reads it: its readers and checks, its blocks, its loop. The GIL is
    released while the file is opened (a FIFO another Python thread feeds) and read. */
py::dict measureFile(const std::string& path, const py::dict& keywords)
{
    if (path.find('\0') != std::string::npos)
        throw py::value_error("embedded null character in path");
    // The options first: a wrong one is one error, whatever the file.
    settingsOf(keywords);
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
    Measurement measurement(input->getSampleRate(), input->getNumChannels(), keywords, path);
    const auto serial = measurement.lockReleasingGil();
    measurement.feed(*input);
    return measurement.finishLocked();
}

/** The options as the package offers them: keyword, the program's option, kind, value, help and
    default (as the program's parser reads it back from the defaults). */
py::list optionTable()
{
    const MeasurementSettings defaults;
    py::list table;
    static const char* const kinds[] = {"flag", "integer", "number", "text", "integers", "words"};
    for (const auto& option : MeasurementSettings::options())
    {
        py::dict row;
        row["keyword"] = keywordOf(option.name);
        row["option"] = std::string("--") + option.name;
        row["kind"] = kinds[static_cast<int>(option.kind)];
        row["value"] = option.value;
        row["help"] = option.help;
        row["default"] = defaults.textOf(option.name);
        table.append(row);
    }
    return table;
}
} // namespace

PYBIND11_MODULE(_tolvane, module)
{
    module.doc() = "The measurement of tolvane-analyze measure, for tolvane's Python package.";
    module.def("options", &optionTable,
               "The measurement's options: keyword, option, kind, value, help, default.");
    module.def(
        "measure",
        [](const py::array& samples, double rate, const py::dict& keywords)
        {
            const int channels = samples.ndim() == 2 ? static_cast<int>(samples.shape(1)) : 1;
            Measurement measurement(rate, channels, keywords, "array");
            measurement.feed(samples);
            return measurement.finish();
        },
        py::arg("samples"), py::arg("rate"), py::arg("options"));
    module.def("measure_file", &measureFile, py::arg("path"), py::arg("options"));
    module.def(
        "check_options", [](const py::dict& keywords) { settingsOf(keywords); }, py::arg("options"),
        "Checks the options as measure would, raising what it would raise.");
    py::class_<Measurement>(module, "Measurement")
        .def(py::init([](double rate, int channels, const py::dict& keywords)
                      { return std::make_unique<Measurement>(rate, channels, keywords, "stream"); }),
             py::arg("rate"), py::arg("channels"), py::arg("options"))
        .def("process", [](Measurement& m, const py::array& block) { m.feed(block); })
        .def("finish", [](Measurement& m) { return m.finish(); });
}
