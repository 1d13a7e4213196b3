#include "Measurement/MeasurementFilterDesign.h"

#include "Dsp/BiquadResponse.h"

#include <cmath>
#include <complex>

namespace
{
using Section = DoubleBiquadCascade::Section;

/** Scales the sections' numerators together by gain, a root per section. */
void applyGain(std::vector<Section>& sections, double gain)
{
    const double each = std::pow(gain, 1.0 / static_cast<double>(sections.size()));
    for (auto& s : sections)
    {
        s.b0 *= each;
        s.b1 *= each;
        s.b2 *= each;
    }
}

/** The analog pole at -omega (rad/s) in the z plane. */
double bilinearRealPole(double omega, double sampleRate)
{
    const double k = 2.0 * sampleRate;
    return (k - omega) / (k + omega);
}

Section realPolePair(double pole1, double pole2, double zero)
{
    // Zeros both at z = zero (1: at DC, -1: at half the sample rate).
    return {1.0, -2.0 * zero, 1.0, -(pole1 + pole2), pole1 * pole2};
}
} // namespace

std::vector<Section> MeasurementFilterDesign::butterworthBandPass(int order, double lower, double upper,
                                                                  double sampleRate)
{
    const double k = 2.0 * sampleRate;
    const double omega1 = k * std::tan(dsp::pi * lower / sampleRate);
    const double omega2 = k * std::tan(dsp::pi * upper / sampleRate);
    const double centre = std::sqrt(omega1 * omega2);
    const double bandwidth = omega2 - omega1;

    // Each low-pass prototype pole p gives the band-pass poles that solve s^2 - p B s + w0^2 = 0;
    // of every conjugate pair keep the one above the real axis: a section each.
    std::vector<Section> sections;
    for (int i = 0; i < order; ++i)
    {
        const auto prototype = std::polar(1.0, dsp::pi * (2.0 * i + order + 1.0) / (2.0 * order));
        const auto pb = prototype * bandwidth;
        const auto root = std::sqrt(pb * pb - 4.0 * centre * centre);
        for (const auto s : {(pb + root) * 0.5, (pb - root) * 0.5})
        {
            if (s.imag() <= 0.0)
                continue;
            const auto z = (k + s) / (k - s);
            // Zeros at z = 1 and z = -1: the band-pass's zeros at DC and at infinity.
            sections.push_back({1.0, 0.0, -1.0, -2.0 * z.real(), std::norm(z)});
        }
    }
    // Unity gain at the centre, which the prewarping puts at atan(w0 / k) * fs / pi.
    const double digitalCentre = std::atan(centre / k) * sampleRate / dsp::pi;
    applyGain(sections, 1.0 / std::abs(DoubleBiquadCascade(sections).response(digitalCentre, sampleRate)));
    return sections;
}

double MeasurementFilterDesign::weightingDecibels(Weighting weighting, double frequency)
{
    const double f2 = frequency * frequency;
    constexpr double p1 = 20.6 * 20.6, p2 = 107.7 * 107.7, p3 = 737.9 * 737.9, p4 = 12194.0 * 12194.0;
    switch (weighting)
    {
    case Weighting::A:
        return 20.0 * std::log10(p4 * f2 * f2 / ((f2 + p1) * std::sqrt((f2 + p2) * (f2 + p3)) * (f2 + p4))) +
               2.0;
    case Weighting::C:
        return 20.0 * std::log10(p4 * f2 / ((f2 + p1) * (f2 + p4))) + 0.06;
    case Weighting::Z:
        break;
    }
    return 0.0;
}

std::vector<Section> MeasurementFilterDesign::weightingFilter(Weighting weighting, double sampleRate)
{
    if (weighting == Weighting::Z)
        return {};
    const auto pole = [&](double hertz)
    {
        return bilinearRealPole(2.0 * dsp::pi * hertz, sampleRate);
    };
    // Prewarped where the pole lies well below half the sample rate.
    const double high =
        12194.0 < 0.45 * sampleRate
            ? bilinearRealPole(2.0 * sampleRate * std::tan(dsp::pi * 12194.0 / sampleRate), sampleRate)
            : pole(12194.0);
    std::vector<Section> sections{realPolePair(pole(20.6), pole(20.6), 1.0), realPolePair(high, high, -1.0)};
    if (weighting == Weighting::A)
        sections.push_back(realPolePair(pole(107.7), pole(737.9), 1.0));
    const double atOneKilohertz = std::abs(DoubleBiquadCascade(sections).response(1000.0, sampleRate));
    applyGain(sections, std::pow(10.0, weightingDecibels(weighting, 1000.0) / 20.0) / atOneKilohertz);
    return sections;
}
