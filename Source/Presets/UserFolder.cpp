#include "Presets/UserFolder.h"

juce::File userSettingsFolder()
{
    const auto config = juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {});
    // The base directory specification asks for an absolute path; a relative one is ignored.
    const juce::File base =
        juce::File::isAbsolutePath(config) ? juce::File(config) : juce::File("~").getChildFile(".config");
    return base.getChildFile("Tolvane");
}
