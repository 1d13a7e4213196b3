#include "Output/ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

ProgressBar::ProgressBar(const std::string& text, bool enabled)
    : label(text), visible(enabled && isatty(STDERR_FILENO) != 0)
{
}

ProgressBar::~ProgressBar()
{
    if (visible && shownPercent >= 0)
        std::fprintf(stderr, "\r\033[K");
}

void ProgressBar::update(double fraction)
{
    if (!visible)
        return;
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
    if (percent == shownPercent)
        return;
    shownPercent = percent;
    constexpr int width = 30;
    const int filled = percent * width / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%% %s", filled, "##############################", width - filled, "",
                 percent, label.c_str());
    std::fflush(stderr);
}
