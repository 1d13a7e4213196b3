#include "Analysis/WideIIRFilterEigen.h"

#include "Dsp/ScopedFlushDenormals.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Channels a new bank has state storage for, so that a stereo stream never allocates on the audio
    thread. */
constexpr size_t reservedChannels = 2;

// Columns of the coefficient matrix.
constexpr Eigen::Index b0Column = 0;
constexpr Eigen::Index b1Column = 1;
constexpr Eigen::Index b2Column = 2;
constexpr Eigen::Index a1Column = 3;
constexpr Eigen::Index a2Column = 4;

/** One packet of bands' coefficients, held in registers while a block runs through them. */
template <int Width>
struct BiquadPacket
{
    using Packet = Eigen::Array<float, Width, 1>;

    template <typename Matrix>
    BiquadPacket(const Matrix& coefficients, Eigen::Index first)
        : b0(coefficients.col(b0Column).template segment<Width>(first)),
          b1(coefficients.col(b1Column).template segment<Width>(first)),
          b2(coefficients.col(b2Column).template segment<Width>(first)),
          a1(coefficients.col(a1Column).template segment<Width>(first)),
          a2(coefficients.col(a2Column).template segment<Width>(first))
    {
    }

    /** One transposed-direct-form-II step of every band for input x; returns the band outputs. */
    template <typename State1, typename State2>
    Packet step(float x, State1&& z1, State2&& z2) const noexcept
    {
        const Packet out = b0 * x + z1;
        z1 = (b1 * x - a1 * out) + z2;
        z2 = b2 * x - a2 * out;
        return out;
    }

    const Packet b0, b1, b2, a1, a2;
};
} // namespace

template <int N>
WideIIRFilterEigen<N>::WideIIRFilterEigen(const BandLayout& bandLayout, SimdLevel level)
    : layout(bandLayout), simdLevel(level), kernels(filterkernels::filterKernels(level)),
      smoothed(paddedBands, bandLayout.bands.size()), preciseBands(layout), sampleRate(bandLayout.sampleRate)
{
    // Made and dropped here, so their memory is touched on this thread: the audio thread that
    // later takes the bank does not meet its first page faults.
    channelStates.resize(reservedChannels, ChannelState::Zero());
    channelStates.clear();
    coefficients.setZero();
    bandQ.setConstant(0.707f);
    levels.setZero();
    sumOfSquares.setZero();

    // The single-precision range, lengthened to whole chunks; bands past its end that run in double
    // precision keep zero coefficients here and so cost nothing but their share of a chunk.
    constexpr auto alignment = static_cast<size_t>(filterkernels::kernelBandAlignment);
    const size_t count = preciseBands.singleEnd() - preciseBands.singleBegin();
    singleBegin = static_cast<int>(preciseBands.singleBegin());
    singleEnd = singleBegin + static_cast<int>((count + alignment - 1) / alignment * alignment);
}

template <int N>
void WideIIRFilterEigen<N>::deactivate() noexcept
{
    active = false;
}

template <int N>
void WideIIRFilterEigen<N>::storeSingle(size_t band, const BiquadCoefficients& values) noexcept
{
    const auto row = static_cast<Eigen::Index>(band);
    const BiquadCoefficients before{coefficients(row, b0Column), coefficients(row, b1Column),
                                    coefficients(row, b2Column), coefficients(row, a1Column),
                                    coefficients(row, a2Column)};
    coefficients(row, b0Column) = values.b0;
    coefficients(row, b1Column) = values.b1;
    coefficients(row, b2Column) = values.b2;
    coefficients(row, a1Column) = values.a1;
    coefficients(row, a2Column) = values.a2;
    nonBandPassBands += nonBandPassFormChange(before, values);
}

template <int N>
void WideIIRFilterEigen<N>::setBandCoefficients(size_t band, const BiquadCoefficients& values) noexcept
{
    if (band >= static_cast<size_t>(N))
        return;

    const long entry = preciseBands.entryOf(band);
    if (entry >= 0)
        preciseBands.setCoefficients(static_cast<size_t>(entry), values.convertedTo<double>());
    else
        storeSingle(band, values);
    active = true;
}

template <int N>
void WideIIRFilterEigen<N>::setPreciseBandCoefficients(size_t band,
                                                       const PreciseBiquadCoefficients& values) noexcept
{
    if (band >= static_cast<size_t>(N))
        return;

    const long entry = preciseBands.entryOf(band);
    if (entry >= 0)
        preciseBands.setCoefficients(static_cast<size_t>(entry), values);
    else
        storeSingle(band, values.convertedTo<float>());
    active = true;
}

template <int N>
void WideIIRFilterEigen<N>::setBandQ(size_t band, float q) noexcept
{
    if (band < static_cast<size_t>(N))
        bandQ(static_cast<Eigen::Index>(band)) = q;
}

template <int N>
void WideIIRFilterEigen<N>::getLevels(std::vector<float>& levelsOut,
                                      std::vector<float>& levelChangesOut) noexcept
{
    smoothed.read(levelsOut, levelChangesOut);
}

template <int N>
void WideIIRFilterEigen<N>::setRmsTime(float milliseconds)
{
    smoothed.setRmsTime(milliseconds);
}

template <int N>
void WideIIRFilterEigen<N>::fillHistories(const float* levelsIn, const float* levelChangesIn) noexcept
{
    smoothed.fill(levelsIn, levelChangesIn);
}

template <int N>
void WideIIRFilterEigen<N>::continueFrom(const WideIIRFilter& previous) noexcept
{
    const auto* other = dynamic_cast<const WideIIRFilterEigen<N>*>(&previous);
    if (other == nullptr || other == this)
        return;
    // Channel states are taken only where they fit the room this bank has, so nothing allocates;
    // a bank given more channels than that starts them from silence.
    if (other->channelStates.size() <= channelStates.capacity())
    {
        channelStates.assign(other->channelStates.begin(), other->channelStates.end());
        numChannels = other->numChannels;
        channelWeight = other->channelWeight;
        preciseBands.continueFrom(other->preciseBands);
    }
    sumOfSquares = other->sumOfSquares;
    levels = other->levels;
    updates.continueFrom(other->updates);
}

template <int N>
void WideIIRFilterEigen<N>::reset() noexcept
{
    for (auto& state : channelStates)
        state.setZero();
    preciseBands.resetStates();
}

template <int N>
void WideIIRFilterEigen<N>::prepareChannels(int newNumChannels)
{
    if (newNumChannels == numChannels)
        return;
    channelStates.resize(static_cast<size_t>(newNumChannels), ChannelState::Zero());
    preciseBands.setNumChannels(newNumChannels);
    numChannels = newNumChannels;
    // With no channel there is nothing to weigh (filter() reads nothing then).
    channelWeight = numChannels > 0 ? 1.0f / static_cast<float>(numChannels) : 0.0f;
}

template <int N>
void WideIIRFilterEigen<N>::process(const float* const* channels, int numSamples, int newNumChannels) noexcept
{
    const ScopedFlushDenormals flushDenormals;

    prepareChannels(std::max(newNumChannels, 0));
    if (!active)
        return;

    if (numSamples > 0)
    {
        filter(channels, numSamples);
        updates.gather(static_cast<uint64_t>(numSamples));
    }

    updateLevelsIfDue();
}

template <int N>
void WideIIRFilterEigen<N>::filter(const float* const* channels, int numSamples) noexcept
{
    if (numChannels == 0)
        return; // nothing to read: the channel mean is zero

    const bool kernelChannels = kernels != nullptr && (numChannels == 1 || numChannels == 2);
    const bool singleOnKernels = kernelChannels && nonBandPassBands == 0;
    const bool preciseOnKernels = kernels != nullptr && preciseBands.runsOnKernels();

    if (singleOnKernels || preciseOnKernels)
    {
        filterkernels::KernelBlock block{};
        float* nz1[2] = {};
        float* nz2[2] = {};
        if (singleOnKernels)
        {
            for (size_t ch = 0; ch < static_cast<size_t>(numChannels); ++ch)
            {
                nz1[ch] = channelStates[ch].col(0).data() + singleBegin;
                nz2[ch] = channelStates[ch].col(1).data() + singleBegin;
            }
            block.single = {coefficients.col(b0Column).data() + singleBegin,
                            coefficients.col(a1Column).data() + singleBegin,
                            coefficients.col(a2Column).data() + singleBegin,
                            nz1,
                            nz2,
                            sumOfSquares.data() + singleBegin,
                            singleEnd - singleBegin};
        }
        if (preciseOnKernels)
            block.precise = preciseBands.kernelArrays();
        block.left = channels[0];
        block.right = numChannels == 2 ? channels[1] : nullptr;
        block.numSamples = numSamples;
        block.weight = channelWeight;
        kernels->filter(block);
    }

    if (!singleOnKernels)
    {
        if (numChannels == 1)
            filterBlock<1>(channels, numSamples);
        else if (numChannels == 2)
            filterBlock<2>(channels, numSamples);
        else
            filterBlockAnyChannels(channels, numSamples);
    }
    if (!preciseOnKernels)
        preciseBands.processWithoutKernels(channels, numSamples, static_cast<double>(channelWeight));
}

// The portable path: each band's arithmetic follows the per-sample recurrence exactly; only the
// loop order differs: a packet of bands is run over the whole block with its states held in
// registers, then the next. States are stored negated (exact), so they are negated on the way in
// and out.
template <int N>
template <int Channels>
void WideIIRFilterEigen<N>::filterBlock(const float* const* channels, int numSamples) noexcept
{
    using Packet = typename BiquadPacket<packetWidth>::Packet;
    using PacketMap = Eigen::Map<Packet>;
    const float weight = channelWeight;

    for (Eigen::Index first = singleBegin; first < singleEnd; first += packetWidth)
    {
        const BiquadPacket<packetWidth> filter(coefficients, first);
        Packet z1[Channels];
        Packet z2[Channels];
        for (int ch = 0; ch < Channels; ++ch)
        {
            z1[ch] = -channelStates[static_cast<size_t>(ch)].col(0).template segment<packetWidth>(first);
            z2[ch] = -channelStates[static_cast<size_t>(ch)].col(1).template segment<packetWidth>(first);
        }
        PacketMap energy(sumOfSquares.data() + first);
        Packet accumulated = energy;

        for (int s = 0; s < numSamples; ++s)
        {
            Packet mean = Packet::Zero();
            for (int ch = 0; ch < Channels; ++ch)
                mean += filter.step(channels[ch][s], z1[ch], z2[ch]) * weight;
            accumulated += mean * mean;
        }

        energy = accumulated;
        for (int ch = 0; ch < Channels; ++ch)
        {
            channelStates[static_cast<size_t>(ch)].col(0).template segment<packetWidth>(first) = -z1[ch];
            channelStates[static_cast<size_t>(ch)].col(1).template segment<packetWidth>(first) = -z2[ch];
        }
    }
}

template <int N>
void WideIIRFilterEigen<N>::filterBlockAnyChannels(const float* const* channels, int numSamples) noexcept
{
    using Packet = typename BiquadPacket<packetWidth>::Packet;
    const float weight = channelWeight;

    for (Eigen::Index first = singleBegin; first < singleEnd; first += packetWidth)
    {
        const BiquadPacket<packetWidth> filter(coefficients, first);
        Eigen::Map<Packet> energy(sumOfSquares.data() + first);

        for (int s = 0; s < numSamples; ++s)
        {
            Packet mean = Packet::Zero();
            for (int64_t ch = 0; ch < numChannels; ++ch)
            {
                auto nz1 = channelStates[static_cast<size_t>(ch)].col(0).template segment<packetWidth>(first);
                auto nz2 = channelStates[static_cast<size_t>(ch)].col(1).template segment<packetWidth>(first);
                Packet z1 = -nz1;
                Packet z2 = -nz2;
                mean += filter.step(channels[ch][s], z1, z2) * weight;
                nz1 = -z1;
                nz2 = -z2;
            }
            energy += mean * mean;
        }
    }
}

template <int N>
void WideIIRFilterEigen<N>::updateLevelsIfDue() noexcept
{
    if (!updates.isDue(sampleRate))
        return;

    updates.begin(levels.data());
    // Correctly rounded roots, the same on every instruction set (on the kernels' where there are
    // kernels).
    const float count = static_cast<float>(updates.getSamplesGathered());
    if (kernels != nullptr)
        kernels->rootMeans(sumOfSquares.data(), static_cast<size_t>(paddedBands), count, levels.data());
    else
        for (Eigen::Index band = 0; band < paddedBands; ++band)
            levels(band) = std::sqrt(sumOfSquares(band) / count);
    preciseBands.takeLevels(levels.data(), static_cast<double>(updates.getSamplesGathered()), kernels);
    preciseBands.flushTinyStates();
    // A band that met NaN or infinite input, or whose energy overflowed (the double-precision
    // bands' much later), reads 0 and starts again from silence, so the histories only ever hold
    // finite values and the band recovers as soon as the input is sane again.
    LevelUpdateCycle::restartOverflowed(levels.data(), static_cast<size_t>(paddedBands),
                                        [this](size_t band)
                                        {
                                            for (auto& state : channelStates)
                                                state.row(static_cast<Eigen::Index>(band)).setZero();
                                            const long entry = preciseBands.entryOf(band);
                                            if (entry >= 0)
                                                preciseBands.resetEntry(static_cast<size_t>(entry));
                                        });
    sumOfSquares.setZero();
    updates.publish(levels.data(), smoothed, kernels);
}

template class WideIIRFilterEigen<11>;
template class WideIIRFilterEigen<33>;
template class WideIIRFilterEigen<67>;
template class WideIIRFilterEigen<135>;
template class WideIIRFilterEigen<271>;
template class WideIIRFilterEigen<543>;
template class WideIIRFilterEigen<1085>;
template class WideIIRFilterEigen<2169>;

std::unique_ptr<DisplayFilterBank> createFilterBank(const BandLayout& layout)
{
    return createFilterBank(layout, bestSimdLevel());
}

std::unique_ptr<DisplayFilterBank> createFilterBank(const BandLayout& layout, SimdLevel simdLevel)
{
    if (!isSimdLevelSupported(simdLevel))
        return nullptr;

    switch (layout.resolution)
    {
    case 0:
        return std::make_unique<WideIIRFilterEigen<11>>(layout, simdLevel);
    case 1:
        return std::make_unique<WideIIRFilterEigen<33>>(layout, simdLevel);
    case 2:
        return std::make_unique<WideIIRFilterEigen<67>>(layout, simdLevel);
    case 3:
        return std::make_unique<WideIIRFilterEigen<135>>(layout, simdLevel);
    case 4:
        return std::make_unique<WideIIRFilterEigen<271>>(layout, simdLevel);
    case 5:
        return std::make_unique<WideIIRFilterEigen<543>>(layout, simdLevel);
    case 6:
        return std::make_unique<WideIIRFilterEigen<1085>>(layout, simdLevel);
    case 7:
        return std::make_unique<WideIIRFilterEigen<2169>>(layout, simdLevel);
    default:
        return nullptr;
    }
}

void loadBandCoefficients(DisplayFilterBank& bank, const BandLayout& layout) noexcept
{
    // The bank rounds them for the bands it runs in single precision, giving the layout's
    // single-precision coefficients bit for bit.
    for (size_t band = 0; band < layout.bands.size(); ++band)
        bank.setPreciseBandCoefficients(band, layout.bands[band].preciseCoefficients);
}
