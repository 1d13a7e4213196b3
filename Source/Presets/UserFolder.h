#pragma once

#include <juce_core/juce_core.h>

/** The user's settings folder: $XDG_CONFIG_HOME/Tolvane when that is an absolute path, else
    ~/.config/Tolvane. */
juce::File userSettingsFolder();
