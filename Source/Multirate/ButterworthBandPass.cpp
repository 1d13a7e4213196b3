#include "Multirate/ButterworthBandPass.h"

#include "Dsp/BiquadResponse.h"

#include <cmath>
#include <complex>

std::vector<DoubleBiquadCascade::Section> ButterworthBandPass::design(int order, double lower, double upper,
                                                                      double sampleRate)
{
    const double k = 2.0 * sampleRate;
    const double omega1 = k * std::tan(pi * lower / sampleRate);
    const double omega2 = k * std::tan(pi * upper / sampleRate);
    const double centre = std::sqrt(omega1 * omega2);
    const double bandwidth = omega2 - omega1;

    // Each low-pass prototype pole p gives the band-pass poles that solve s^2 - p B s + w0^2 = 0;
    // of every conjugate pair keep the one above the real axis: a section each.
    std::vector<DoubleBiquadCascade::Section> sections;
    for (int i = 0; i < order; ++i)
    {
        const auto prototype = std::polar(1.0, pi * (2.0 * i + order + 1.0) / (2.0 * order));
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
    const double digitalCentre = std::atan(centre / k) * sampleRate / pi;
    DoubleBiquadCascade::scaleGain(
        sections, 1.0 / std::abs(DoubleBiquadCascade(sections).response(digitalCentre, sampleRate)));
    return sections;
}
