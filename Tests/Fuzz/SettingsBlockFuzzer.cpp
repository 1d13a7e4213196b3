// libFuzzer target: any bytes as a saved settings block. The oracle: reading never crashes, hangs,
// leaks or trips a sanitizer, and what it accepts is always sane (both parameters finite and in
// range, the resolution whole).
#include "Plugin/SettingsBlock.h"
#include "Plugin/TolvaneParameters.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace TolvaneParameters;
    const auto settings = SettingsBlock::read(data, size);
    if (settings)
    {
        const bool saneTime = std::isfinite(settings->rmsTimeMs) && settings->rmsTimeMs >= rmsTimeMinimum &&
                              settings->rmsTimeMs <= rmsTimeMaximum;
        const bool saneResolution = settings->resolution >= static_cast<int>(resolutionMinimum) &&
                                    settings->resolution <= static_cast<int>(resolutionMaximum);
        if (!saneTime || !saneResolution)
            std::abort();
    }
    return 0;
}
