#include "Measurement/HalfbandDecimator.h"

#include "Dsp/BiquadResponse.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Order of the filter (taps - 1): a multiple of 4 plus 2, so that the centre tap is odd-indexed
    in neither half and the taps next to it on both sides are non-zero. */
constexpr int order = 86;
/** Kaiser window's shape for about 130 dB of stop band. */
constexpr double beta = 12.3;

double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

std::vector<double> design()
{
    // h[n] = 0.5 sinc(n / 2) w[n] around the centre: zero at every even n but 0.
    std::vector<double> taps(order + 1);
    const double half = order / 2.0;
    double sum = 0.0;
    for (int i = 0; i <= order; ++i)
    {
        const double n = i - half;
        const double sinc = n == 0.0 ? 1.0 : std::sin(dsp::pi * n / 2.0) / (dsp::pi * n / 2.0);
        const double ratio = n / half;
        const double window = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) / besselI0(beta);
        taps[static_cast<size_t>(i)] =
            static_cast<long>(std::lround(n)) % 2 == 0 && n != 0.0 ? 0.0 : 0.5 * sinc * window;
        sum += taps[static_cast<size_t>(i)];
    }
    for (auto& tap : taps)
        tap /= sum; // unity gain at DC
    return taps;
}
} // namespace

const std::vector<double>& HalfbandDecimator::taps()
{
    static const std::vector<double> shared = design();
    return shared;
}

void HalfbandDecimator::reset() noexcept
{
    history.assign(taps().size() - 1, 0.0);
    odd = false;
}

void HalfbandDecimator::process(const double* input, size_t count, std::vector<double>& out)
{
    const auto& h = taps();
    const size_t length = h.size();
    if (history.size() < length - 1)
        history.assign(length - 1, 0.0);
    const size_t kept = length - 1;
    history.insert(history.end(), input, input + count);
    // history[kept + i] is input i; the output at input i uses history[i + 1 .. i + length].
    const size_t centre = kept / 2;
    for (size_t i = 0; i < count; ++i)
    {
        const bool completes = odd;
        odd = !odd;
        if (!completes)
            continue;
        const double* window = history.data() + i; // window[length - 1] is input i
        // Symmetric taps: pairs around the centre, only the odd distances are non-zero.
        double sum = h[centre] * window[centre];
        for (size_t distance = 1; distance <= centre; distance += 2)
            sum += h[centre - distance] * (window[centre - distance] + window[centre + distance]);
        out.push_back(sum);
    }
    history.erase(history.begin(), history.end() - static_cast<long>(kept));
}
