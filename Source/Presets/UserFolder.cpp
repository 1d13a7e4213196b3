#include "Presets/UserFolder.h"

juce::File userSettingsFolder()
{
    const auto config = juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {});
    // XDG_CONFIG_HOME counts only as an absolute path; a relative one is ignored, as desktops do.
    const juce::File base =
        juce::File::isAbsolutePath(config) ? juce::File(config) : juce::File("~").getChildFile(".config");
    return base.getChildFile("Tolvane");
}
