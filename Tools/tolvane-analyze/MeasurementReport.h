#pragma once

#include "Measurement/BandLevelMeter.h"

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

/** What one input's measurement produced, and how it is written: the summary (CSV or JSON), the
    history (CSV, one column per band headed by its nominal label) and the picture (PNG). */
class MeasurementReport
{
public:
    /** How the levels were taken, for the JSON summary. */
    struct Conditions
    {
        std::string input;
        double sampleRate = 0.0;
        int bandsPerOctave = 3;
        std::string weighting, timeWeighting;
        double intervalSeconds = 0.0, calibrationDecibels = 0.0;
        std::vector<MeasurementBand> dropped;
    };

    /** Writes as JSON when the path ends in .json, as CSV otherwise; throws AnalysisError. */
    static void writeSummary(const std::string& path, const BandLevelMeter& meter,
                             const Conditions& conditions);
    static void writeHistory(const std::string& path, const BandLevelMeter& meter);

    /** The band Leq as bars in the plug-in's style: hue by band over the near-black background, an
        80 dB scale whose top is the 10 dB step above the loudest band, nominal labels below. */
    static juce::Image drawPicture(const BandLevelMeter& meter, int width, int height);
};
