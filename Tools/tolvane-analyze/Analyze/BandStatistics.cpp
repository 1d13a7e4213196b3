#include "Analyze/BandStatistics.h"

#include "Output/ReportText.h"

#include "Output/OutputFile.h"

#include "Editor/SpectrumGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr double silenceDecibels = -200.0;

using ReportText::jsonString;
using ReportText::number;
} // namespace

BandStatistics::BandStatistics(const BandLayout& bandLayout, int warmUpUpdates)
    : layout(bandLayout), warmUp(std::max(warmUpUpdates, 0)), sumOfSquares(bandLayout.bands.size()),
      maximum(bandLayout.bands.size()), last(bandLayout.bands.size()),
      allSumOfSquares(bandLayout.bands.size())
{
}

void BandStatistics::addUpdate(const std::vector<float>& levels)
{
    ++updates;
    const bool counted = updates > warmUp;
    meanUpdates += counted ? 1 : 0;
    for (size_t band = 0; band < levels.size() && band < last.size(); ++band)
    {
        const double level = levels[band];
        if (counted)
            sumOfSquares[band] += level * level;
        allSumOfSquares[band] += level * level;
        maximum[band] = std::max(maximum[band], level);
        last[band] = level;
    }
}

double BandStatistics::toDecibels(double level)
{
    return level > 0.0 ? std::max(20.0 * std::log10(level), silenceDecibels) : silenceDecibels;
}

double BandStatistics::meanDecibels(size_t band) const
{
    // Inputs shorter than the RMS window have no settled updates: use them all.
    if (meanUpdates > 0)
        return toDecibels(std::sqrt(sumOfSquares[band] / static_cast<double>(meanUpdates)));
    return updates > 0 ? toDecibels(std::sqrt(allSumOfSquares[band] / static_cast<double>(updates)))
                       : silenceDecibels;
}

double BandStatistics::maxDecibels(size_t band) const
{
    return toDecibels(maximum[band]);
}

double BandStatistics::finalDecibels(size_t band) const
{
    return toDecibels(last[band]);
}

void BandStatistics::write(const std::string& path, const std::string& inputPath, float rmsTimeMs,
                           const Extras& extras) const
{
    const Comparison* comparison = extras.comparison;
    const std::vector<Peak>* peaks = extras.peaks;
    const BandStatistics* compare = comparison != nullptr ? &comparison->compare : nullptr;
    const auto difference = [&](size_t band)
    {
        return comparison->comparedMain.meanDecibels(band) - compare->meanDecibels(band);
    };
    OutputFile file(path);
    auto& out = file.stream();
    const bool json = path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;

    if (json)
    {
        out << "{\n  \"input\": " << jsonString(juce::String(inputPath)) << ",\n";
        if (compare != nullptr)
            out << "  \"compare\": " << jsonString(juce::String(comparison->comparePath)) << ",\n";
        out << "  \"sample_rate\": " << number(layout.sampleRate) << ",\n"
            << "  \"resolution\": " << jsonString(BandLayout::resolutionName(layout.resolution)) << ",\n"
            << "  \"rms_time_ms\": " << number(rmsTimeMs) << ",\n"
            << "  \"level_updates\": " << juce::String(updates) << ",\n";
        if (peaks != nullptr)
        {
            out << "  \"peaks\": [";
            for (size_t i = 0; i < peaks->size(); ++i)
            {
                const auto& peak = (*peaks)[i];
                out << (i == 0 ? "\n" : ",\n") << "    {\"frequency_hz\": " << number(peak.frequency)
                    << ", \"note\": " << jsonString(juce::String(peak.note))
                    << ", \"cents\": " << juce::String(static_cast<juce::int64>(peak.cents))
                    << ", \"level_dbfs\": " << number(toDecibels(std::pow(10.0, peak.levelDbfs / 20.0)))
                    << "}";
            }
            out << (peaks->empty() ? "],\n" : "\n  ],\n");
        }
        const auto figure = [](double value)
        {
            return std::isfinite(value) ? number(value) : juce::String("null");
        };
        if (extras.bandCorrelation != nullptr)
            out << "  \"correlation\": " << figure(extras.correlation) << ",\n";
        if (const auto* loudness = extras.loudness)
        {
            out << "  \"loudness\": {\"integrated_lufs\": " << figure(loudness->loudness.integrated)
                << ", \"momentary_max_lufs\": " << figure(loudness->loudness.momentaryMax)
                << ", \"short_term_max_lufs\": " << figure(loudness->loudness.shortTermMax)
                << ", \"loudness_range_lu\": " << figure(loudness->loudness.range)
                << ", \"true_peak_dbtp\": " << figure(loudness->truePeakDbtp) << "},\n";
        }
        out << "  \"bands\": [";
        for (size_t band = 0; band < layout.bands.size(); ++band)
        {
            const double centre = layout.bands[band].centreFrequency;
            out << (band == 0 ? "\n" : ",\n")
                << "    {\"band\": " << juce::String(static_cast<juce::int64>(band))
                << ", \"centre_hz\": " << number(centre)
                << ", \"label\": " << jsonString(juce::String(SpectrumGeometry::frequencyLabel(centre)))
                << ", \"mean_dbfs\": " << number(meanDecibels(band))
                << ", \"max_dbfs\": " << number(maxDecibels(band))
                << ", \"final_dbfs\": " << number(finalDecibels(band));
            if (compare != nullptr)
                out << ", \"compare_mean_dbfs\": " << number(compare->meanDecibels(band))
                    << ", \"difference_db\": " << number(difference(band));
            if (extras.bandCorrelation != nullptr && band < extras.bandCorrelation->size())
                out << ", \"correlation\": " << figure((*extras.bandCorrelation)[band]);
            out << "}";
        }
        out << "\n  ]\n}\n";
    }
    else
    {
        out << "band,centre_hz,label,mean_dbfs,max_dbfs,final_dbfs"
            << (compare != nullptr ? ",compare_mean_dbfs,difference_db\n" : "\n");
        for (size_t band = 0; band < layout.bands.size(); ++band)
        {
            const double centre = layout.bands[band].centreFrequency;
            out << juce::String(static_cast<juce::int64>(band)) << "," << number(centre) << ","
                << juce::String(SpectrumGeometry::frequencyLabel(centre)) << "," << number(meanDecibels(band))
                << "," << number(maxDecibels(band)) << "," << number(finalDecibels(band));
            if (compare != nullptr)
                out << "," << number(compare->meanDecibels(band)) << "," << number(difference(band));
            out << "\n";
        }
    }
    file.commit();
}
