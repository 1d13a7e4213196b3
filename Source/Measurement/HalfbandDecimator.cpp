#include "Measurement/HalfbandDecimator.h"

#include "Dsp/BiquadResponse.h"
#include "Dsp/SimdLevel.h"
#include "Measurement/HalfbandKernels.h"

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
/** The non-zero taps on one side of the centre, nearest first. */
const std::vector<double>& pairTaps()
{
    static const std::vector<double> shared = []
    {
        const auto& h = HalfbandDecimator::taps();
        const size_t centre = (h.size() - 1) / 2;
        std::vector<double> side;
        for (size_t k = 0; k < (centre + 1) / 2; ++k)
            side.push_back(h[centre - (2 * k + 1)]);
        return side;
    }();
    return shared;
}

/** The inner sums for the fastest instruction set of this processor, chosen at the first call. */
halfband::FilterPairs filterPairs()
{
    static const halfband::FilterPairs chosen = []
    {
        switch (tolvane::bestSimdLevel())
        {
        case tolvane::SimdLevel::avx512:
            return &halfband::avx512::filterPairs;
        case tolvane::SimdLevel::avx2:
            return &halfband::avx2::filterPairs;
        case tolvane::SimdLevel::sse2:
        case tolvane::SimdLevel::portable:
            break;
        }
        return &halfband::sse2::filterPairs;
    }();
    return chosen;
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

void HalfbandDecimator::reserve(size_t maxCount)
{
    // The shared tables are made here, not at the first call of process.
    pairTaps();
    filterPairs();
    const size_t kept = taps().size() - 1;
    if (history.size() < kept)
        history.assign(kept, 0.0);
    history.reserve(kept + maxCount);
    between.reserve(maxCount / 2 + kept);
    centres.reserve(maxCount / 2 + 1);
}

void HalfbandDecimator::continueFrom(const HalfbandDecimator& other) noexcept
{
    // Between calls the history holds exactly the last inputs the taps need.
    const size_t kept = taps().size() - 1;
    if (other.history.size() == kept && history.size() == kept)
        std::copy(other.history.begin(), other.history.end(), history.begin());
    odd = other.odd;
}

void HalfbandDecimator::process(const double* input, size_t count, std::vector<double>& out)
{
    const size_t before = out.size();
    out.resize(before + (count + 1) / 2);
    out.resize(before + process(input, count, out.data() + before));
}

size_t HalfbandDecimator::process(const double* input, size_t count, double* out)
{
    const auto& h = taps();
    const size_t kept = h.size() - 1;
    if (history.size() < kept)
        history.assign(kept, 0.0);
    history.insert(history.end(), input, input + count);
    // history[kept + i] is input i; the output completed at input i is the taps over
    // history[i .. i + kept], its centre at history[i + centre].
    const size_t centre = kept / 2;
    const size_t first = odd ? 0 : 1; // the first input of this call that completes an output
    const size_t outputs = count > first ? (count - first + 1) / 2 : 0;
    odd = (count % 2 == 0) == odd;
    if (outputs > 0)
    {
        // Polyphase: the centre taps read every other sample, the pairs the samples between, so
        // both become contiguous rows and every output is worked on side by side.
        const size_t pairs = (centre + 1) / 2; // non-zero taps on each side
        between.resize(outputs + 2 * pairs - 1);
        centres.resize(outputs);
        for (size_t t = 0; t < between.size(); ++t)
            between[t] = history[first + 2 * t];
        for (size_t n = 0; n < outputs; ++n)
            centres[n] = h[centre] * history[first + centre + 2 * n];
        filterPairs()(between.data(), pairs, pairTaps().data(), centres.data(), outputs);
        std::copy(centres.begin(), centres.end(), out);
    }
    history.erase(history.begin(), history.end() - static_cast<long>(kept));
    return outputs;
}
