#include "Measurement/MeasurementFilterDesign.h"

#include "Dsp/BiquadResponse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace
{
using Section = DoubleBiquadCascade::Section;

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
/** The real coefficients x (columns of m) that minimise |m x - y| in the least-squares sense, by
    Householder QR (better conditioned than the normal equations). m is rows x Columns, row-major. */
template <size_t Columns>
std::array<double, Columns> leastSquares(std::vector<double> m, std::vector<double> y)
{
    const size_t rows = y.size();
    for (size_t k = 0; k < Columns; ++k)
    {
        double norm = 0.0;
        for (size_t i = k; i < rows; ++i)
            norm += m[i * Columns + k] * m[i * Columns + k];
        norm = std::sqrt(norm);
        const double alpha = m[k * Columns + k] > 0.0 ? -norm : norm;
        // v = column k below the diagonal minus alpha e_k; reflect the columns after it and y.
        std::vector<double> v(rows - k);
        for (size_t i = k; i < rows; ++i)
            v[i - k] = m[i * Columns + k];
        v[0] -= alpha;
        double vv = 0.0;
        for (const double value : v)
            vv += value * value;
        if (vv == 0.0)
            continue;
        for (size_t j = k; j < Columns; ++j)
        {
            double dot = 0.0;
            for (size_t i = k; i < rows; ++i)
                dot += v[i - k] * m[i * Columns + j];
            for (size_t i = k; i < rows; ++i)
                m[i * Columns + j] -= 2.0 * dot / vv * v[i - k];
        }
        double dot = 0.0;
        for (size_t i = k; i < rows; ++i)
            dot += v[i - k] * y[i];
        for (size_t i = k; i < rows; ++i)
            y[i] -= 2.0 * dot / vv * v[i - k];
    }
    std::array<double, Columns> x{};
    for (size_t k = Columns; k-- > 0;)
    {
        double sum = y[k];
        for (size_t j = k + 1; j < Columns; ++j)
            sum -= m[k * Columns + j] * x[j];
        x[k] = sum / m[k * Columns + k];
    }
    return x;
}

/** The roots of c[0] z^n + c[1] z^(n-1) + ... + c[n] (Durand-Kerner, then Newton polishing). */
std::vector<std::complex<double>> polynomialRoots(const std::vector<double>& c)
{
    const size_t n = c.size() - 1;
    const auto value = [&](std::complex<double> z)
    {
        std::complex<double> sum = c[0];
        for (size_t i = 1; i <= n; ++i)
            sum = sum * z + c[i];
        return sum;
    };
    std::vector<std::complex<double>> roots(n);
    for (size_t i = 0; i < n; ++i)
        roots[i] = std::pow(std::complex<double>(0.4, 0.9), static_cast<double>(i));
    for (int iteration = 0; iteration < 500; ++iteration)
    {
        double change = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            std::complex<double> denominator = c[0];
            for (size_t j = 0; j < n; ++j)
                if (j != i)
                    denominator *= roots[i] - roots[j];
            const auto step = value(roots[i]) / denominator;
            roots[i] -= step;
            change = std::max(change, std::abs(step));
        }
        if (change < 1.0e-15)
            break;
    }
    return roots;
}

/** z^(2^k) by squaring. */
std::complex<double> powerOfTwoPower(std::complex<double> z, int64_t power)
{
    for (int64_t p = 1; p < power; p *= 2)
        z *= z;
    return z;
}
} // namespace

std::vector<Section> MeasurementFilterDesign::matchedBandPass(double lower, double upper, double sampleRate,
                                                              int64_t decimation)
{
    const auto atInputRate = butterworthBandPass(bandPassOrder, lower, upper, sampleRate);
    if (decimation <= 1)
        return atInputRate;
    const DoubleBiquadCascade inputFilter(atInputRate);
    const double rate = sampleRate / static_cast<double>(decimation);

    // The poles: each section's pair raised to the decimation.
    std::vector<Section> sections;
    for (const auto& section : atInputRate)
    {
        const std::complex<double> root =
            std::sqrt(std::complex<double>(section.a1 * section.a1 - 4.0 * section.a2, 0.0));
        const auto p1 = powerOfTwoPower((-section.a1 + root) * 0.5, decimation),
                   p2 = powerOfTwoPower((-section.a1 - root) * 0.5, decimation);
        sections.push_back({1.0, 0.0, 0.0, -(p1 + p2).real(), (p1 * p2).real()});
    }
    const DoubleBiquadCascade poles(sections);

    // The numerator c0 + c1 z^-1 + ... + c8 z^-8, fitted so that numerator / poles follows the
    // input-rate response up to 0.4 of the lower rate (what its decimators pass untouched), each
    // frequency's error relative to that response (or to -90 dB where it is lower).
    constexpr size_t fitted = 2 * bandPassOrder + 1;
    constexpr int points = 600;
    const double floor = std::pow(10.0, -90.0 / 20.0);
    std::vector<double> m, y;
    m.reserve(2 * points * fitted);
    y.reserve(2 * points);
    const double from = lower / 64.0, to = 0.4 * rate;
    for (int i = 0; i < points; ++i)
    {
        const double frequency = from * std::pow(to / from, i / (points - 1.0));
        const auto target = inputFilter.response(frequency, sampleRate);
        const auto denominator = 1.0 / poles.response(frequency, rate); // the poles' own polynomial
        const auto z1 = std::polar(1.0, -2.0 * pi * frequency / rate);
        const double weight = 1.0 / (std::max(std::abs(target), floor) * std::abs(denominator));
        std::complex<double> basis[fitted];
        basis[0] = weight;
        for (size_t k = 1; k < fitted; ++k)
            basis[k] = basis[k - 1] * z1;
        const auto right = target * denominator * weight;
        for (const bool imaginary : {false, true})
        {
            for (const auto& b : basis)
                m.push_back(imaginary ? b.imag() : b.real());
            y.push_back(imaginary ? right.imag() : right.real());
        }
    }
    const auto c = leastSquares<fitted>(std::move(m), std::move(y));

    // The numerator's roots in pairs, a pair to a section (conjugates together, real roots with
    // each other): sorted by imaginary part, conjugates sit symmetrically about the middle, real
    // roots in it, so the first pairs with the last, the second with the one before, and so on.
    auto roots = polynomialRoots(std::vector<double>(c.begin(), c.end()));
    std::sort(roots.begin(), roots.end(), [](auto a, auto b) { return a.imag() < b.imag(); });
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto r1 = roots[i], r2 = roots[roots.size() - 1 - i];
        sections[i].b0 = 1.0;
        sections[i].b1 = -(r1 + r2).real();
        sections[i].b2 = (r1 * r2).real();
    }
    // c0 spread over the sections, its sign on the first.
    const double each = std::pow(std::abs(c[0]), 1.0 / static_cast<double>(sections.size()));
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const double gain = i == 0 && c[0] < 0.0 ? -each : each;
        sections[i].b0 *= gain;
        sections[i].b1 *= gain;
        sections[i].b2 *= gain;
    }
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
        return bilinearRealPole(2.0 * pi * hertz, sampleRate);
    };
    // Prewarped where the pole lies well below half the sample rate.
    const double high =
        12194.0 < 0.45 * sampleRate
            ? bilinearRealPole(2.0 * sampleRate * std::tan(pi * 12194.0 / sampleRate), sampleRate)
            : pole(12194.0);
    std::vector<Section> sections{realPolePair(pole(20.6), pole(20.6), 1.0), realPolePair(high, high, -1.0)};
    if (weighting == Weighting::A)
        sections.push_back(realPolePair(pole(107.7), pole(737.9), 1.0));
    const double atOneKilohertz = std::abs(DoubleBiquadCascade(sections).response(1000.0, sampleRate));
    DoubleBiquadCascade::scaleGain(sections, std::pow(10.0, weightingDecibels(weighting, 1000.0) / 20.0) /
                                                 atOneKilohertz);
    return sections;
}
