#pragma once

#include "Multirate/ButterworthBandPass.h"
#include "Multirate/DoubleBiquadCascade.h"

#include <cstdint>
#include <vector>

/** Designs the measurement filters in double precision by the bilinear transform. */
class MeasurementFilterDesign
{
public:
    /** The prototype order of the band filters (ButterworthBandPass::order). */
    static constexpr int bandPassOrder = ButterworthBandPass::order;

    /** The bands' Butterworth band-pass (ButterworthBandPass::design). */
    static std::vector<DoubleBiquadCascade::Section> butterworthBandPass(int order, double lower,
                                                                         double upper, double sampleRate)
    {
        return ButterworthBandPass::design(order, lower, upper, sampleRate);
    }

    /** The band-pass butterworthBandPass designs at sampleRate (of bandPassOrder), made to run at sampleRate
       / decimation (a power of two) with the response it has at sampleRate wherever the lower rate carries a
       signal untouched: its poles are the input-rate poles mapped to the lower rate (p^decimation: every
       resonance exact), its numerator (of the same order as the denominator) fitted by least squares to the
       input-rate response, relative to it down to -90 dB, from a 64th of the lower edge to 0.4 of the lower
       rate. Redesigning at the lower rate by the bilinear transform instead bends the skirts towards the
       lower Nyquist frequency. A decimation of 1 gives butterworthBandPass's sections. */
    static std::vector<DoubleBiquadCascade::Section> matchedBandPass(double lower, double upper,
                                                                     double sampleRate, int64_t decimation);

    /** The frequency weightings of sound level meters. */
    enum class Weighting
    {
        Z,
        A,
        C
    };

    /** The weighting's analytic value in dB (A(1 kHz) = C(1 kHz) = 0; Z is 0 everywhere). */
    static double weightingDecibels(Weighting weighting, double frequency);

    /** The weighting as sections (none for Z): its poles by the bilinear transform, the 12194 Hz
        pair prewarped so the top octave stays close to the curve, the gain set to the curve at
        1 kHz. */
    static std::vector<DoubleBiquadCascade::Section> weightingFilter(Weighting weighting, double sampleRate);
};
