#include "Engine/BandFilterDesign.h"

#include <cmath>

double BandFilterDesign::qualityFactor(double bandRatio) noexcept
{
    return std::sqrt(bandRatio) / (bandRatio - 1.0);
}

BiquadCoefficients BandFilterDesign::bandPass(double centreFrequency, double q, double sampleRate) noexcept
{
    constexpr double pi = 3.141592653589793;

    // The evaluation order below fixes the single-precision results bit for bit.
    const double t = std::tan(centreFrequency * pi / sampleRate);
    const double k = 1.0 / t;
    const double g = 1.0 / q;
    const double h = 1.0 / ((g * k + 1.0) + k * k);
    const double gain = (h * k) / q;

    BiquadCoefficients c;
    c.b0 = static_cast<float>(gain);
    c.b1 = 0.0f;
    c.b2 = static_cast<float>(-gain);
    c.a1 = static_cast<float>((h + h) * (1.0 - k * k));
    c.a2 = static_cast<float>(((1.0 - g * k) + k * k) * h);
    return c;
}
