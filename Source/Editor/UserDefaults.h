#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What the user chose last for every new instance, kept in the user's settings folder
    ($XDG_CONFIG_HOME/Tolvane, else ~/.config/Tolvane): the editor's size choice and the size it
    was last dragged to. Read when an editor opens for a project that saved none; written (whole,
    by a replace) when the user changes either. Message thread. */
struct UserDefaults
{
    /** The "Size" choice's value (see DisplayChoice::size). */
    int sizeChoice = 0;
    /** The last dragged size in the content's pixels; 0 x 0 for none. */
    int width = 0, height = 0;

    /** The user's settings folder. */
    static juce::File folder();
    /** The defaults kept there; none when there are none or the file is not ours. */
    static std::optional<UserDefaults> read();
    /** Keeps these; false when the file cannot be written (nothing else changes then). */
    bool write() const;
};
