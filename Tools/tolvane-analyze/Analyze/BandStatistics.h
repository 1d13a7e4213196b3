#pragma once

#include "Analysis/BandLayout.h"
#include "Loudness/StripMeters.h"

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

    /** What a summary compares with: the compare input's statistics and this input's over the same
        updates (a shorter compare input ends the comparison early). */
    struct Comparison
    {
        const BandStatistics& compare;
        const BandStatistics& comparedMain;
        std::string comparePath;
    };

    /** A labelled peak as the picture names it: the tone's frequency, its nearest note and the
        cents from it, and the peak band's level. */
    struct Peak
    {
        double frequency = 0.0;
        std::string note;
        long cents = 0;
        double levelDbfs = 0.0;
    };

    /** What a summary holds beside the bands' statistics, each when given. */
    struct Extras
    {
        const Comparison* comparison = nullptr;
        /** The labelled peaks (JSON only). */
        const std::vector<Peak>* peaks = nullptr;
        /** The loudness strip's figures over the whole input (JSON only). */
        const StripMeters::Figures* loudness = nullptr;
        /** Each band's correlation of left and right over the whole input, and the whole
            signal's (JSON only; NaN for none). */
        const std::vector<float>* bandCorrelation = nullptr;
        double correlation = 0.0;
    };

    /** Writes the summary, as JSON when the path ends in .json and as CSV otherwise; comparing,
        each band also gets the compare input's mean and the difference of the two means over the
        updates compared ("compare_mean_dbfs", "difference_db"). Given peaks, a JSON summary lists
        them ("peaks", strongest first); given loudness, it holds an object "loudness" (LUFS, LU
        and dBTP; null where there is none, as for silence); given the band correlation, each band
        row and the summary hold a "correlation" (-1 to +1, null for none). */
    void write(const std::string& path, const std::string& inputPath, float rmsTimeMs,
               const Extras& extras) const;

private:
    BandLayout layout;
    int warmUp;
    long updates = 0;
    long meanUpdates = 0;
    std::vector<double> sumOfSquares, maximum, last, allSumOfSquares;
};
