#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace testfolders
{
/** Points the user's settings folder (XDG_CONFIG_HOME) at a fresh folder of its own for one test,
    and the desktop's scale at none (GDK_SCALE unset); the folder goes with it. */
struct OwnSettingsFolder
{
    juce::TemporaryFile folder;
    OwnSettingsFolder()
    {
        folder.getFile().createDirectory();
        setenv("XDG_CONFIG_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
        unsetenv("GDK_SCALE");
    }
    ~OwnSettingsFolder() { folder.getFile().deleteRecursively(); }
    OwnSettingsFolder(const OwnSettingsFolder&) = delete;
    OwnSettingsFolder& operator=(const OwnSettingsFolder&) = delete;
};
} // namespace testfolders
