// Fuzzes the reader of clock-time histories that "rate" takes (outside text): any bytes are read
// row by row or refused with a reason, and every row read has a finite level and rises in time.
#include "Input/AnalysisError.h"
#include "Rate/HistoryReader.h"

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
        HistoryReader reader(in, "fuzz", size % 2 == 0);
        HistoryReader::Row row;
        while (reader.next(row))
        {
            if (!std::isfinite(row.broadband) || !(reader.intervalSeconds() > 0.0))
                std::abort();
            for (const double level : row.bands)
                if (!std::isfinite(level))
                    std::abort();
        }
    }
    catch (const AnalysisError&)
    {
    }
    return 0;
}
