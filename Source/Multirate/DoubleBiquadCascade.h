#pragma once

#include "Dsp/BiquadCoefficients.h"

#include <complex>
#include <vector>

/** Second-order sections in series, in double precision (transposed direct form II): the
    measurement filters, whose low bands need more than single precision to keep their passband. */
class DoubleBiquadCascade
{
public:
    /** y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]. */
    using Section = BiquadSection<double>;

    DoubleBiquadCascade() = default;
    explicit DoubleBiquadCascade(std::vector<Section> sections);

    /** Filters the samples in place. */
    void process(double* samples, int count) noexcept;

    /** Filters two signals in place through two cascades at once, each as process() would (their
        recursions overlap); cascades of the same sections. */
    static void processTogether(DoubleBiquadCascade& first, double* firstSamples, DoubleBiquadCascade& second,
                                double* secondSamples, int count) noexcept;

    /** Back to silence. */
    void reset() noexcept;

    /** The cascade's complex response at a frequency. */
    std::complex<double> response(double frequency, double sampleRate) const noexcept;

    const std::vector<Section>& getSections() const noexcept { return sections; }

    /** Scales the sections' numerators together by gain, a root of it per section. */
    static void scaleGain(std::vector<Section>& sections, double gain);

private:
    template <size_t Signals>
    static void runTogether(DoubleBiquadCascade* const* cascades, double* const* signals, int count) noexcept;

    struct State
    {
        double z1 = 0.0, z2 = 0.0;
    };
    std::vector<Section> sections;
    std::vector<State> states;
};
