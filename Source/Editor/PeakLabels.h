#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

/** Labels on the strongest peaks of a spectrum: which bands are peaks worth naming, and where
    their labels go so that none overlaps another or leaves the graph. No GUI. */
namespace PeakLabels
{
/** How far a peak must stand above its neighbourhood, and how close two labelled peaks may be. */
inline constexpr float prominenceDecibels = 6.0f;
inline constexpr double minimumOctavesApart = 1.0 / 3.0;

/** The strongest peaks, at most maxPeaks, strongest first: bands whose level is above
    floorDecibels, higher than the band below and no lower than the band above, and at least
    prominenceDecibels above the lowest level within a third of an octave (at least one band) on
    each side (at an edge of the spectrum, on the side there is); a peak closer than a third of an octave to a
   stronger one is left out. centres (ascending) and decibels have one value per band. */
std::vector<size_t> strongestPeaks(const std::vector<float>& decibels, const std::vector<double>& centres,
                                   size_t maxPeaks, float floorDecibels);

/** The frequency of a peak band, refined by a parabola through its level and its neighbours' (in
    dB over band steps, between the centres in log frequency): a tone between two centres reads
    near its own frequency, a tone at a centre reads the centre. */
double peakFrequency(const std::vector<float>& decibels, const std::vector<double>& centres, size_t band);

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
