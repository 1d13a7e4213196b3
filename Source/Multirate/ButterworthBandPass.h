#pragma once

#include "Multirate/DoubleBiquadCascade.h"

#include <vector>

/** The Butterworth band-pass both the measurement's bands and the display's sharp bands run, in
    double precision by the bilinear transform. */
class ButterworthBandPass
{
public:
    /** The prototype order of the bands: four second-order sections per band, which keep every
        band of the measured range inside the class-1 attenuation limits. */
    static constexpr int order = 4;

    /** A Butterworth band-pass of the given prototype order (order sections) between two edges,
        with the edges prewarped so that they fall where asked; unity gain at the centre. */
    static std::vector<DoubleBiquadCascade::Section> design(int order, double lower, double upper,
                                                            double sampleRate);
};
