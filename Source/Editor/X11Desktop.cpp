// The framework's X11 declarations (its window system and its atoms) are only visible with the X
// headers, which this file alone includes.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "Editor/X11Desktop.h"

#include <juce_gui_basics/juce_gui_basics.h>

void X11Desktop::ensureWindowManagerAtoms()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    using Atoms = juce::XWindowSystemUtilities::Atoms;
    // The names the framework looks up only if they exist, each time it uses them.
    for (const char* name : {"_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                             "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
                             "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "_NET_WM_WINDOW_TYPE_NORMAL",
                             "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE_FULLSCREEN"})
        Atoms::getCreating(display, name);

    // The ones it looked up once, when it opened the display, are kept in its atom table: created
    // and written there too (the table is the framework's own; only atoms it found missing change).
    auto& atoms = const_cast<Atoms&>(windowSystem->getAtoms());
    const auto ensure = [&](Atom& atom, const char* name)
    {
        if (atom == None)
            atom = Atoms::getCreating(display, name);
    };
    ensure(atoms.protocols, "WM_PROTOCOLS");
    ensure(atoms.protocolList[Atoms::TAKE_FOCUS], "WM_TAKE_FOCUS");
    ensure(atoms.protocolList[Atoms::DELETE_WINDOW], "WM_DELETE_WINDOW");
    ensure(atoms.protocolList[Atoms::PING], "_NET_WM_PING");
    ensure(atoms.changeState, "WM_CHANGE_STATE");
    ensure(atoms.state, "WM_STATE");
    ensure(atoms.windowType, "_NET_WM_WINDOW_TYPE");
    ensure(atoms.windowState, "_NET_WM_STATE");
    ensure(atoms.windowStateHidden, "_NET_WM_STATE_HIDDEN");
#endif
}

std::optional<std::string> X11Desktop::resourceDatabase()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return std::nullopt;
    using Atoms = juce::XWindowSystemUtilities::Atoms;
    const Atom property = Atoms::getIfExists(display, "RESOURCE_MANAGER");
    if (property == None)
        return std::nullopt;
    // Lengths are in 32-bit units: 16384 of them are 64 KB.
    const juce::XWindowSystemUtilities::GetXProperty text(
        display, juce::X11Symbols::getInstance()->xDefaultRootWindow(display), property, 0, 16384, false,
        XA_STRING);
    if (!text.success || text.data == nullptr || text.actualFormat != 8)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text.data), text.numItems);
#else
    return std::nullopt;
#endif
}

std::optional<juce::Point<float>> X11Desktop::pointerPosition()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstance();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return std::nullopt;
    return juce::Desktop::getInstance().getDisplays().physicalToLogical(
        windowSystem->getCurrentMousePosition());
#else
    return std::nullopt;
#endif
}
