/*
 * Builds a grid of band centres outwards from 440 Hz and designs one band-pass filter per centre.
 * computeBands gets the spacing from the resolution, counts the steps that fit below Nyquist,
 * fills the lower side until the total is reached, and has BandFilterDesign make each filter and
 * decide its precision.
 */
#include "Analysis/BandLayout.h"

#include "Analysis/BandFilterDesign.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace
{
constexpr double anchorFrequency = 440.0;
constexpr double referenceRateCap = 44100.0;
constexpr const char* resolutionNames[BandLayout::numResolutions] = {
    "1/1 octave",  "1/3 octave",  "1/6 octave",  "1/12 octave",
    "1/24 octave", "1/48 octave", "1/96 octave", "1/192 octave"};
constexpr int fullBandCounts[BandLayout::numResolutions] = {11, 33, 67, 135, 271, 543, 1085, 2169};
} // namespace

int BandLayout::bandsPerOctave(int resolutionIndex) noexcept
{
    return resolutionIndex <= 0 ? 1 : 3 << (resolutionIndex - 1);
}

double BandLayout::bandRatio(int resolutionIndex) noexcept
{
    // The rounding to float is part of the grid: a double exponent would shift the 1/3 octave
    // centres slightly.
    const float exponent = 1.0f / static_cast<float>(bandsPerOctave(resolutionIndex));
    return std::pow(2.0, static_cast<double>(exponent));
}

int BandLayout::fullBandCount(int resolutionIndex) noexcept
{
    return resolutionIndex >= 0 && resolutionIndex < numResolutions ? fullBandCounts[resolutionIndex] : 0;
}

const char* BandLayout::resolutionName(int resolutionIndex) noexcept
{
    return resolutionIndex >= 0 && resolutionIndex < numResolutions ? resolutionNames[resolutionIndex] : "";
}

void BandLayout::computeBands(double newSampleRate)
{
    sampleRate = newSampleRate;
    bands.clear();

    // Below 880 Hz not even one octave fits around 440 Hz: no bands, and no filter above Nyquist.
    if (!std::isfinite(newSampleRate) || newSampleRate < 2.0 * anchorFrequency)
        return;

    const int perOctave = bandsPerOctave(resolution);
    const double ratio = bandRatio(resolution);

    // Centres never reach 22050 Hz: every rate from 44100 Hz up gives the same grid.
    const double referenceRate = std::min(newSampleRate, referenceRateCap);
    const double nyquist = referenceRate * 0.5;
    // The cast drops a partial step. At 44100 Hz log2(22050 / 440) is about 5.647, so one band per
    // octave gives 5 steps and 11 bands, and three give 16 steps and 33 bands, as in
    // fullBandCounts.
    const auto halfCount = static_cast<int>(perOctave * std::log2(nyquist / anchorFrequency));
    const auto bandCount = static_cast<size_t>(2 * halfCount + 1);

    // Centres come from repeated multiplication and division, step by step from 440 Hz.
    std::deque<double> centres{anchorFrequency};
    for (int step = 0; step < halfCount; ++step)
    {
        const double candidate = ratio * centres.back();
        if (candidate >= nyquist)
            break;
        centres.push_back(candidate);
    }
    // Reaches the full count even if the loop above stopped early; push_front keeps the centres
    // ascending.
    while (centres.size() < bandCount)
        centres.push_front(centres.front() / ratio);

    const double q = BandFilterDesign::qualityFactor(ratio);
    bands.reserve(bandCount);
    for (const double centre : centres)
    {
        BandSpec band;
        band.centreFrequency = centre;
        // The filter needs the real rate, not the capped one: at 96000 Hz the centres equal those
        // at 44100 Hz but the coefficients differ.
        band.preciseCoefficients = BandFilterDesign::preciseBandPass(centre, q, newSampleRate);
        band.coefficients = band.preciseCoefficients.convertedTo<float>();
        band.needsPrecision = BandFilterDesign::needsPrecision(band.coefficients, centre, newSampleRate);
        bands.push_back(band);
    }
}
