#pragma once

#include <stdexcept>
#include <string>

/** A failure of one input or one output, with a message fit for the user. */
class AnalysisError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
