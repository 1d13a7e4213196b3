// libFuzzer target: any bytes as a saved settings block. The oracle: reading never crashes, hangs,
// leaks or trips a sanitizer, and what it accepts is always sane (both parameters finite and in
// range, the resolution whole, the display's choices among those offered, a reference finite,
// within -100 to +100 dB, no longer than the longest layout and taken at a resolution there is;
// the editor's size none or within its bounds, the own loudness target within -70 to 0 LUFS).
#include "Plugin/SettingsBlock.h"
#include "Settings/TolvaneParameters.h"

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
        const auto& reference = settings->reference;
        bool saneReference = reference.decibels.size() <= DisplaySettings::maxReferenceBands &&
                             reference.resolution >= 0 && reference.resolution <= 7;
        for (const float level : reference.decibels)
            saneReference = saneReference && std::isfinite(level) && level >= -100.0f && level <= 100.0f;
        bool saneChoices = true;
        for (const auto& choice : DisplayChoice::table())
        {
            const int value = settings->display[choice.id];
            saneChoices = saneChoices && value >= 0 && static_cast<size_t>(value) < choice.values.size();
        }
        const auto sizeSane = [](int size)
        {
            return size == 0 ||
                   (size >= SettingsBlock::editorSizeMinimum && size <= SettingsBlock::editorSizeMaximum);
        };
        const bool saneSize = sizeSane(settings->editorWidth) && sizeSane(settings->editorHeight) &&
                              (settings->editorWidth == 0) == (settings->editorHeight == 0);
        const bool saneTarget = settings->ownTarget >= DisplaySettings::ownTargetLowest &&
                                settings->ownTarget <= DisplaySettings::ownTargetHighest;
        if (!saneTime || !saneResolution || !saneReference || !saneChoices || !saneSize || !saneTarget)
            std::abort();
    }
    return 0;
}
