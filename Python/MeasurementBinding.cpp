// The measurement for Python through the program's own door: its settings parsed by the program's
// parser (PythonKeywords: keywords turned into the text the program's options take), its setup
// (response, calibrator), and InputMeasurement (the program's blocks and readers, its screening and
// events) on NumPy arrays, files or blocks streamed in (PythonMeasurement); the results as plain
// arrays (MeasurementResults) that tolvane/__init__.py makes a dataset of.
#include "Input/AnalysisError.h"
#include "Input/AudioInput.h"
#include "PythonKeywords.h"
#include "PythonMeasurement.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>

namespace py = pybind11;

namespace
{
/** A file read as the program reads it: its readers and checks, its blocks, its loop. The GIL is
    released while the file is opened (a FIFO another Python thread feeds) and read. */
py::dict measureFile(const std::string& path, const py::dict& keywords)
{
    if (path.find('\0') != std::string::npos)
        throw py::value_error("embedded null character in path");
    // The options first: a wrong one is one error, whatever the file.
    PythonKeywords::settingsOf(keywords);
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
    PythonMeasurement measurement(input->getSampleRate(), input->getNumChannels(), keywords, path);
    const auto serial = measurement.lockReleasingGil();
    measurement.feed(*input);
    return measurement.finishLocked();
}
} // namespace

PYBIND11_MODULE(_tolvane, module)
{
    module.doc() = "The measurement of tolvane-analyze measure, for tolvane's Python package.";
    module.def("options", &PythonKeywords::optionTable,
               "The measurement's options: keyword, option, kind, value, help, default.");
    module.def(
        "measure",
        [](const py::array& samples, double rate, const py::dict& keywords)
        {
            const int channels = samples.ndim() == 2 ? static_cast<int>(samples.shape(1)) : 1;
            PythonMeasurement measurement(rate, channels, keywords, "array");
            measurement.feed(samples);
            return measurement.finish();
        },
        py::arg("samples"), py::arg("rate"), py::arg("options"));
    module.def("measure_file", &measureFile, py::arg("path"), py::arg("options"));
    module.def(
        "check_options", [](const py::dict& keywords) { PythonKeywords::settingsOf(keywords); },
        py::arg("options"), "Checks the options as measure would, raising what it would raise.");
    py::class_<PythonMeasurement>(module, "Measurement")
        .def(py::init([](double rate, int channels, const py::dict& keywords)
                      { return std::make_unique<PythonMeasurement>(rate, channels, keywords, "stream"); }),
             py::arg("rate"), py::arg("channels"), py::arg("options"))
        .def("process", [](PythonMeasurement& m, const py::array& block) { m.feed(block); })
        .def("finish", [](PythonMeasurement& m) { return m.finish(); });
}
