#pragma once

#include <optional>
#include <string>

/** The scale the desktop draws windows at, which the framework leaves at 1 for a plug-in's
    editor on Linux: GDK_SCALE (a whole factor) where it is set, else the X resources' "Xft.dpi"
    over 96, else 1; always within 1 to 4. */
namespace DesktopScale
{
/** From the texts as the environment and the X resource database give them (none for unset). */
double from(const std::optional<std::string>& gdkScale, const std::optional<std::string>& resources);
/** The desktop's scale now (the environment, the X server). Message thread. */
double current();
} // namespace DesktopScale
