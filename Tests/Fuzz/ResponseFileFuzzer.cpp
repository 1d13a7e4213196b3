// Fuzzes the reader of microphone response files (outside text): any bytes are read into a
// response or refused with a reason, and a response read gives finite values everywhere.
#include "Input/AnalysisError.h"
#include "Measure/MicrophoneResponse.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try
    {
        const MicrophoneResponse response(in, "fuzz");
        for (const double frequency : {1e-3, 20.0, 1000.0, 19999.0, 1e9})
            if (!std::isfinite(response.at(frequency)))
                std::abort();
    }
    catch (const AnalysisError&)
    {
    }
    return 0;
}
