#pragma once

#include <atomic>

/** What the display shows beyond the described picture, saved with the project: shared by the
    processor, which saves it, and its editors' graphs, which read it on every tick. */
struct DisplaySettings
{
    /** Peak marks over the bars; off until the user asks for them. */
    std::atomic<bool> peakHold{false};
};
