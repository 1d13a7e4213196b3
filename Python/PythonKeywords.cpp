#include "PythonKeywords.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace py = pybind11;

namespace
{
/** A keyword's value as the text the program's option takes; nothing for None. */
std::optional<std::string> textOf(const MeasurementSettings::Option& option, const py::handle& value)
{
    using Kind = MeasurementSettings::Kind;
    const auto keyword = PythonKeywords::keywordOf(option.name);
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

} // namespace

namespace PythonKeywords
{
std::string keywordOf(const std::string& name)
{
    auto keyword = name;
    std::replace(keyword.begin(), keyword.end(), '-', '_');
    return keyword;
}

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
} // namespace PythonKeywords
