#include "Multirate/HalfbandDecimator.h"

#include "Dsp/BiquadResponse.h"
#include "Dsp/SimdLevel.h"
#include "Multirate/HalfbandKernels.h"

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
        const double sinc = n == 0.0 ? 1.0 : std::sin(pi * n / 2.0) / (pi * n / 2.0);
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
/** The non-zero taps on one side of the centre, nearest first, in the decimator's precision. */
template <typename Sample>
const std::vector<Sample>& pairTaps()
{
    static const std::vector<Sample> shared = []
    {
        const auto& h = HalfbandDecimator::taps();
        const size_t centre = (h.size() - 1) / 2;
        std::vector<Sample> side;
        for (size_t k = 0; k < (centre + 1) / 2; ++k)
            side.push_back(static_cast<Sample>(h[centre - (2 * k + 1)]));
        return side;
    }();
    return shared;
}

/** The inner sums for the fastest instruction set of this processor, chosen at the first call. */
template <typename Sample>
halfband::FilterPairs<Sample> filterPairs()
{
    static const halfband::FilterPairs<Sample> chosen =
        entryFor<halfband::FilterPairs<Sample>>(bestSimdLevel(), &halfband::sse2::filterPairs,
                                                &halfband::avx2::filterPairs, &halfband::avx512::filterPairs);
    return chosen;
}
} // namespace

template <typename Sample>
const std::vector<double>& HalfbandDecimatorOf<Sample>::taps()
{
    static const std::vector<double> shared = design();
    return shared;
}

template <typename Sample>
void HalfbandDecimatorOf<Sample>::reset() noexcept
{
    history.assign(taps().size() - 1, Sample{});
    odd = false;
}

template <typename Sample>
void HalfbandDecimatorOf<Sample>::reserve(size_t maxCount)
{
    // The shared tables are made here, not at the first call of process.
    pairTaps<Sample>();
    filterPairs<Sample>();
    const size_t kept = taps().size() - 1;
    if (history.size() < kept)
        history.assign(kept, Sample{});
    history.reserve(kept + maxCount);
    between.reserve(maxCount / 2 + kept);
    centres.reserve(maxCount / 2 + 1);
}

template <typename Sample>
void HalfbandDecimatorOf<Sample>::continueFrom(const HalfbandDecimatorOf& other) noexcept
{
    // Between calls the history holds exactly the last inputs the taps need.
    const size_t kept = taps().size() - 1;
    if (other.history.size() == kept && history.size() == kept)
        std::copy(other.history.begin(), other.history.end(), history.begin());
    odd = other.odd;
}

template <typename Sample>
void HalfbandDecimatorOf<Sample>::process(const Sample* input, size_t count, std::vector<Sample>& out)
{
    const size_t before = out.size();
    out.resize(before + (count + 1) / 2);
    out.resize(before + process(input, count, out.data() + before));
}

template <typename Sample>
size_t HalfbandDecimatorOf<Sample>::process(const Sample* input, size_t count, Sample* out)
{
    const auto& h = taps();
    const size_t kept = h.size() - 1;
    if (history.size() < kept)
        history.assign(kept, Sample{});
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
        const auto centreTap = static_cast<Sample>(h[centre]);
        for (size_t n = 0; n < outputs; ++n)
            centres[n] = centreTap * history[first + centre + 2 * n];
        filterPairs<Sample>()(between.data(), pairs, pairTaps<Sample>().data(), centres.data(), outputs);
        std::copy(centres.begin(), centres.end(), out);
    }
    history.erase(history.begin(), history.end() - static_cast<long>(kept));
    return outputs;
}

template class HalfbandDecimatorOf<double>;
template class HalfbandDecimatorOf<float>;
