#include "Loudness/TruePeakMeter.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The zeroth-order modified Bessel function of the first kind, by its series. */
double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}
} // namespace

TruePeakMeter::TruePeakMeter()
{
    // A low-pass at the input's Nyquist frequency at four times its rate, centred on a tap so
    // that the first phase is a pure delay (the samples themselves are among the interpolated
    // values: the true peak never reads below the sample peak) and the others delays of a
    // quarter, a half and three quarters of a sample; each phase scaled to a gain of one.
    constexpr int length = factor * tapsPerPhase;
    constexpr double beta = 7.0;
    constexpr double middle = length / 2.0; // the tap after the last (length) is a zero of the sinc
    const double pi = std::acos(-1.0);
    std::array<double, length> prototype{};
    for (int n = 0; n < length; ++n)
    {
        const double t = (n - middle) / factor;
        const double sinc = t == 0.0 ? 1.0 : std::sin(pi * t) / (pi * t);
        const double ratio = (n - middle) / middle;
        prototype[static_cast<size_t>(n)] =
            sinc * besselI0(beta * std::sqrt(1.0 - ratio * ratio)) / besselI0(beta);
    }
    for (int p = 0; p < factor; ++p)
    {
        double sum = 0.0;
        for (int k = 0; k < tapsPerPhase; ++k)
            sum += prototype[static_cast<size_t>(p + factor * k)];
        for (int k = 0; k < tapsPerPhase; ++k)
            taps[static_cast<size_t>(k)][static_cast<size_t>(p)] =
                static_cast<float>(prototype[static_cast<size_t>(p + factor * k)] / sum);
    }
}

void TruePeakMeter::prepare(int numChannels)
{
    histories.assign(static_cast<size_t>(std::max(numChannels, 0)),
                     std::vector<float>(2 * tapsPerPhase, 0.0f));
    reset();
}

void TruePeakMeter::reset() noexcept
{
    for (auto& history : histories)
        std::fill(history.begin(), history.end(), 0.0f);
    position = 0;
    largest = 0.0f;
}

void TruePeakMeter::process(const float* const* channels, int numSamples, int numChannels) noexcept
{
    const int count = std::min(numChannels, static_cast<int>(histories.size()));
    const int start = position;
    for (int ch = 0; ch < count; ++ch)
    {
        float* history = histories[static_cast<size_t>(ch)].data();
        const float* samples = channels[ch];
        int at = start;
        float peak = largest;
        for (int s = 0; s < numSamples; ++s)
        {
            // The newest sample at history[at], the older ones after it: the run read backwards
            // in time is history[at .. at + tapsPerPhase).
            at = at == 0 ? tapsPerPhase - 1 : at - 1;
            const float x = std::isfinite(samples[s]) ? samples[s] : 0.0f;
            history[at] = x;
            history[at + tapsPerPhase] = x;
            const float* run = history + at;
            std::array<float, factor> y{};
            for (int k = 0; k < tapsPerPhase; ++k)
                for (int p = 0; p < factor; ++p)
                    y[static_cast<size_t>(p)] +=
                        taps[static_cast<size_t>(k)][static_cast<size_t>(p)] * run[k];
            for (const float value : y)
                peak = std::max(peak, std::fabs(value));
        }
        largest = peak;
        if (ch == count - 1)
            position = at;
    }
}
