#pragma once

#include <string>

/** A one-line progress bar on standard error, shown only when that is a terminal. */
class ProgressBar
{
public:
    /** Shows nothing when disabled or when standard error is not a terminal. */
    ProgressBar(const std::string& label, bool enabled);
    ~ProgressBar();

    /** fraction from 0 to 1; redraws only when the shown percentage changes. */
    void update(double fraction);

private:
    std::string label;
    bool visible;
    int shownPercent = -1;
};
