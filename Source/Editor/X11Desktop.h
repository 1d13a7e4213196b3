#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <string>

/** What the editor asks of the X server beyond what the framework offers. Off Linux or without a
    display these do nothing. */
namespace X11Desktop
{
/** Makes sure the window-manager atoms the framework reads exist on the X server.

    The framework asks for some atoms (WM_STATE, _NET_FRAME_EXTENTS, _NET_WM_STATE ...) only if they
    exist, and then uses them whether they exist or not: under an X server without a window manager
    (a headless test server, a kiosk session) they do not, and every such request fails with
    BadAtom, about 27 per editor opening. A host that keeps Xlib's default error handler exits at
    the first. Interning the names creates the atoms (an atom is only a name; no property is set),
    so the requests find what they ask for. Call on the message thread before a window of the
    framework is shown. */
void ensureWindowManagerAtoms();

/** The X server's resource database as clients read it (the root window's RESOURCE_MANAGER
    text, where "Xft.dpi" is kept), at most 64 KB of it; none without a display or a database. */
std::optional<std::string> resourceDatabase();

/** Where the pointer is now, asked of the X server, in the framework's screen coordinates (not the
    place of the last pointer event the framework saw). */
std::optional<juce::Point<float>> pointerPosition();
} // namespace X11Desktop
