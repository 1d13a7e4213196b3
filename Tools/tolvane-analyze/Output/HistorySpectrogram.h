#pragma once

#include "Measurement/BandLevelMeter.h"
#include "Measurement/MeasurementBands.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** measure's spectrogram: a history's band levels over the input's time, time across (left to
    right), bands up (the lowest at the bottom), in the plug-in spectrogram's colours over the 80 dB
    below the loudest level (rounded up to 10 dB), with time and frequency axes and a colour bar.
    History rows are folded into the picture's columns as they come (each column the energy mean
    of the rows whose intervals cover it), so memory does not grow with the input's length; a
    column no row covers stays blank. */
class HistorySpectrogram
{
public:
    HistorySpectrogram(std::vector<MeasurementBand> bands, double durationSeconds, double intervalSeconds,
                       int width, int height);

    void add(const BandLevelMeter::HistoryRow& row);

    /** Draws the picture as a day's: time labels as the clock from midnight (00:00, 03:00, ...),
        and every column no row covers marked by a grey strip along the plot's top (a gap in the
        recording, not silence). */
    void showAsDay() noexcept { asDay = true; }

    juce::Image render() const;

    /** The plot's place in the picture: left of it the band labels, right the colour bar, below the
        time labels. */
    juce::Rectangle<int> plotArea() const noexcept;
    /** The column a time (seconds from the start) falls in. */
    int columnAt(double seconds) const noexcept;

private:
    std::vector<MeasurementBand> bands;
    double duration, interval;
    int width, height;
    /** Per plot column and band: the sum of the rows' energies and their count. */
    std::vector<double> energy;
    std::vector<int> rows;
    bool asDay = false;
};
