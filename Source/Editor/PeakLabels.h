#pragma once

#include "Analysis/BandResponses.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

/** Labels on the strongest peaks of a spectrum: which bands are peaks worth naming, and where
    their labels go so that none overlaps another or leaves the graph. No GUI. */
namespace PeakLabels
{
/** How far a peak must stand above the spectrum around it. */
inline constexpr float prominenceDecibels = 6.0f;

/** How far the band stands above the spectrum around it, as a topographic prominence: its level
    minus the higher of the two lowest levels between it and the nearest higher band on each side
    (or the end of the spectrum when there is none). On a side with no band at all (the band is at
    an end) only the other side counts, so a tone in the lowest band is a peak. */
float prominence(const std::vector<float>& decibels, size_t band);

/** The strongest peaks, at most maxPeaks, strongest first: bands whose level is above
    floorDecibels, higher than the band below and no lower than the band above, with a prominence
    of at least prominenceDecibels. A tone that stands over the spectrum is a peak wherever it
    falls (at a band's centre, at its edge or between two bands, whose bars then read alike), and
    two tones are two peaks wherever the spectrum dips by the prominence between them. decibels
    has one value per band, in ascending frequency. */
std::vector<size_t> strongestPeaks(const std::vector<float>& decibels, size_t maxPeaks, float floorDecibels);

/** The frequency of the pure tone that gives the peak band and its neighbours the levels they
    read, from the bands' known responses: the frequency between the neighbours' centres whose
    responses best give the neighbours' level differences to the peak band (least squares in dB,
    each neighbour weighed by its power, so one far down the skirt counts little). decibels are
    the bands' levels as measured (no tilt; a gain common to all bands cancels). A peak without a
    neighbour above silence reads its band's centre. */
double toneFrequency(const std::vector<float>& decibels, const std::vector<double>& centres,
                     const BandResponses& responses, size_t band);

/** A label's text ("440 Hz A4 +2": the frequency as the readout writes it, then the note) for
    the frequency. */
std::string text(double frequency, const std::string& frequencyText);

/** One label and its box. */
struct Box
{
    std::string text;
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    float right() const noexcept { return left + width; }
    float bottom() const noexcept { return top + height; }
};

/** A label wanted over a peak: its text, the x of the peak and the y of its top. */
struct Wanted
{
    std::string text;
    float x = 0.0f;
    float peakTop = 0.0f;
};

/** Places the labels in order (the strongest first): each centred over its peak with its bottom
    3 pixels above the peak's top, moved inside [0, width] and no higher than top; one that would
    overlap (or come within 2 pixels of) a label already placed moves up above it; one that then
    no longer fits between top and bottom, or is wider than the graph, is left out. Obstacles (other
    text on the graph) are avoided as placed labels are. */
std::vector<Box> place(const std::vector<Wanted>& wanted, float width, float top, float bottom,
                       float textHeight, const std::function<float(const std::string&)>& textWidth,
                       const std::vector<Box>& obstacles = {});
} // namespace PeakLabels
