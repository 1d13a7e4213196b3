#pragma once

/** Makes sure the window-manager atoms the framework reads exist on the X server.

    The framework asks for some atoms (WM_STATE, _NET_FRAME_EXTENTS, _NET_WM_STATE ...) only if they
    exist, and then uses them whether they exist or not: under an X server without a window manager
    (a headless test server, a kiosk session) they do not, and every such request fails with
    BadAtom, about 27 per editor opening. A host that keeps Xlib's default error handler exits at
    the first. Interning the names creates the atoms (an atom is only a name; no property is set),
    so the requests find what they ask for. Does nothing without an X display or off Linux. */
namespace WindowManagerAtoms
{
/** Call on the message thread before a window of the framework is shown. */
void ensureExist();
} // namespace WindowManagerAtoms
