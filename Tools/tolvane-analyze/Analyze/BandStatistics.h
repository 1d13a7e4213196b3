#pragma once

#include "Analysis/BandLayout.h"

#include <string>
#include <vector>

/** Per-band statistics of the level updates of one input, written as CSV or JSON. */
class BandStatistics
{
public:
    /** warmUpUpdates: updates that fill the RMS window, left out of the mean. */
    BandStatistics(const BandLayout& layout, int warmUpUpdates);

    void addUpdate(const std::vector<float>& levels);

    /** Level in dBFS: 20 log10 of the linear RMS level, -200 for silence. */
    static double toDecibels(double level);

    double meanDecibels(size_t band) const;
    double maxDecibels(size_t band) const;
    double finalDecibels(size_t band) const;
    size_t getNumBands() const noexcept { return layout.bands.size(); }

    /** Writes the summary, as JSON when the path ends in .json and as CSV otherwise. */
    void write(const std::string& path, const std::string& inputPath, float rmsTimeMs) const;

private:
    BandLayout layout;
    int warmUp;
    long updates = 0;
    long meanUpdates = 0;
    std::vector<double> sumOfSquares, maximum, last, allSumOfSquares;
};
