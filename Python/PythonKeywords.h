#pragma once

#include "Measure/MeasurementSettings.h"

#include <pybind11/pybind11.h>

#include <string>

/** The measurement's options as Python keywords: each option of the program's table is a keyword
    (its name with underscores), whose value is turned into the text the program's option takes
    and read by the program's own parser, so a message or a range is written once. */
namespace PythonKeywords
{
/** An option's keyword: its name with underscores ("time-weighting" -> time_weighting). */
std::string keywordOf(const std::string& name);
/** A message of the program's with its option names as Python spells them. */
std::string inPythonWords(std::string message);
/** The settings the keywords ask for, by the program's parser and checks; ValueError or TypeError
    with the program's words. */
MeasurementSettings settingsOf(const pybind11::dict& keywords);
/** The options as the package offers them: keyword, the program's option, kind, value, help and
    default (as the program's parser reads it back from the defaults). */
pybind11::list optionTable();
} // namespace PythonKeywords
