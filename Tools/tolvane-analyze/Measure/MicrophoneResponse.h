#pragma once

#include "Multirate/DoubleBiquadCascade.h"

#include <istream>
#include <optional>
#include <string>
#include <vector>

/** A microphone's or recorder's frequency response as calibration files give it: per line a
    frequency in Hz and the response in dB (what the microphone adds; further columns, such as a
    phase, are passed over), separated by commas, tabs or spaces; "#" and "*" start comments; a
    quoted header line may state the sensitivity ("Sens Factor =-1.378dB, ..."), and one line of
    column names may come before the numbers. Levels are corrected by subtracting the response:
    bands by its value at their mid-band frequency, the broadband signal by a filter fitted to it. */
class MicrophoneResponse
{
public:
    /** Reads the file; throws AnalysisError with the line that is wrong (no numbers, a frequency
        not above the one before, a value that is not a finite number). */
    explicit MicrophoneResponse(const std::string& path);
    /** The same from a stream, `name` naming it in errors. */
    MicrophoneResponse(std::istream& in, const std::string& name);

    /** The response at a frequency: interpolated linearly on the logarithm of the frequency,
        held at the first or last value beyond the file's ends. */
    double at(double frequency) const noexcept;
    double lowestFrequency() const noexcept { return points.front().first; }
    double highestFrequency() const noexcept { return points.back().first; }
    /** The sensitivity the header line states, in dB, when it states one. */
    std::optional<double> sensitivityDecibels() const noexcept { return sensitivity; }

    /** The broadband correction: a cascade of peaking filters (Q 1.4) a sixth of an octave apart
        from 20 Hz up to 0.45 of the sample rate, with a low and a high shelf, whose gains are fitted
        by least squares (with a little ridge) to minus the response on a grid of 48 points an
        octave from 10 Hz to 0.49 of the sample rate, each section's dB response taken as linear in
        its gain, then refined three times on the residual of the filters as designed. */
    struct Fit
    {
        std::vector<DoubleBiquadCascade::Section> sections;
        /** The largest difference (dB) between the cascade and minus the response from 20 Hz to
            20 kHz (or 0.45 of the sample rate, if lower). */
        double maximumErrorDecibels = 0.0;
        double checkedUpTo = 0.0;
    };
    Fit fitCorrection(double sampleRate) const;

private:
    std::vector<std::pair<double, double>> points;
    std::optional<double> sensitivity;
};
