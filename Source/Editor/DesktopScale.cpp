#include "Editor/DesktopScale.h"

#include "Editor/X11Desktop.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>

namespace
{
std::optional<double> number(std::string text)
{
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t\r");
    if (first == std::string::npos)
        return std::nullopt;
    text = text.substr(first, last - first + 1);
    double value = 0.0;
    // std::from_chars: the C locale's decimal point whatever LC_NUMERIC says.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !(value > 0.0))
        return std::nullopt;
    return value;
}
} // namespace

double DesktopScale::from(const std::optional<std::string>& gdkScale,
                          const std::optional<std::string>& resources)
{
    const auto bounded = [](double scale)
    {
        return std::clamp(scale, 1.0, 4.0);
    };
    if (gdkScale)
        if (const auto scale = number(*gdkScale); scale && *scale == static_cast<int>(*scale))
            return bounded(*scale);
    if (resources)
    {
        std::istringstream lines(*resources);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Xft.dpi:", 0) == 0)
                if (const auto dpi = number(line.substr(8)))
                    return bounded(*dpi / 96.0);
    }
    return 1.0;
}

double DesktopScale::current()
{
    const char* gdk = std::getenv("GDK_SCALE");
    return from(gdk != nullptr ? std::optional<std::string>(gdk) : std::nullopt,
                X11Desktop::resourceDatabase());
}
