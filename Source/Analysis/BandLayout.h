#pragma once

#include "Dsp/BiquadCoefficients.h"

#include <vector>

/** One analysis band: its centre frequency in Hz and the band-pass filter that measures it. */
struct BandSpec
{
    double centreFrequency = 0.0;
    /** The filter rounded to single precision: what the bank runs unless needsPrecision is set. */
    BiquadCoefficients coefficients;
    /** The same filter as designed, in double precision. */
    PreciseBiquadCoefficients preciseCoefficients;
    /** True when the single-precision filter misses unity gain at the centre by more than
        BandFilterDesign::singlePrecisionToleranceDb: the bank then runs this band in double
        precision. */
    bool needsPrecision = false;

    bool operator==(const BandSpec& other) const noexcept
    {
        return centreFrequency == other.centreFrequency && coefficients == other.coefficients &&
               preciseCoefficients == other.preciseCoefficients && needsPrecision == other.needsPrecision;
    }
    bool operator!=(const BandSpec& other) const noexcept { return !(*this == other); }
};

/** The fractional-octave band grid for one resolution and one sample rate, anchored at 440 Hz.

    A plain value type: the controller, every filter bank and the spectrum graph each keep their own
    copy. */
struct BandLayout
{
    /** Number of resolutions, from "1/1 octave" (0) to "1/192 octave" (7). */
    static constexpr int numResolutions = 8;

    /** Resolution index 0 to 7. */
    int resolution = 0;
    /** Bands in ascending order of centre frequency. */
    std::vector<BandSpec> bands;
    /** The sample rate the bands were last computed for; 0 before the first computeBands(). */
    double sampleRate = 0.0;

    explicit BandLayout(int resolutionIndex = 0) : resolution(resolutionIndex) {}

    /** Replaces sampleRate and bands with the grid for this resolution at the given rate. Rates
        below 880 Hz (and non-finite rates) give an empty band list. Allocates: never call it from
        the audio thread. */
    void computeBands(double newSampleRate);

    /** Bands per octave: 1 for resolution 0 (or less), 3 << (resolution - 1) above. */
    static int bandsPerOctave(int resolution) noexcept;

    /** Ratio of neighbouring centre frequencies: 2 raised to 1/B, with 1/B rounded to single
        precision first. */
    static double bandRatio(int resolution) noexcept;

    /** The band count every sample rate of 44100 Hz and above gives; also the size of the filter
        bank built for the resolution. 0 for a resolution outside 0 to 7. */
    static int fullBandCount(int resolution) noexcept;

    /** The resolution's display name, e.g. "1/3 octave"; empty outside 0 to 7. */
    static const char* resolutionName(int resolution) noexcept;

    bool operator==(const BandLayout& other) const noexcept
    {
        return resolution == other.resolution && bands == other.bands && sampleRate == other.sampleRate;
    }
    bool operator!=(const BandLayout& other) const noexcept { return !(*this == other); }
};
