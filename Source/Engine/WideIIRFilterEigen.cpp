/*
 * Runs a fixed-size bank of second-order filters over audio blocks and turns their output into
 * smoothed RMS levels. process() filters packets of neighbouring bands, adds the squared channel
 * mean of each band to sumOfSquares, and lets updateLevelsIfDue() convert the sums once enough
 * samples are gathered. Filter states, sums and sample count carry over from block to block, so
 * block size does not disturb the filtering. The lock covers them together with coefficients and
 * levels, and createFilterBank() picks the template size from the layout's resolution.
 */
#include "Engine/WideIIRFilterEigen.h"

#include "Engine/ScopedFlushDenormals.h"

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

    // Each coefficient column has one row per band, so a segment of it holds the same coefficient
    // for Width neighbouring bands, starting at band first.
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
        // The output is evaluated into a Packet here, before z1 changes; z1 must then be updated
        // before z2, because it needs the old z2. With b = (1, 0, -1), a1 = -1, a2 = 0.5 and
        // cleared states, x = 1 gives out = 1, z1 = 1 and z2 = -1.5; a following x = 0 gives out =
        // 1 and z1 = -0.5.
        const Packet out = b0 * x + z1;
        z1 = (b1 * x - a1 * out) + z2;
        z2 = b2 * x - a2 * out;
        return out;
    }

    const Packet b0, b1, b2, a1, a2;
};
} // namespace

template <int N>
WideIIRFilterEigen<N>::WideIIRFilterEigen(const BandLayout& bandLayout)
    : layout(bandLayout), sampleRate(bandLayout.sampleRate)
{
    channelStates.reserve(reservedChannels);
    // Rows that never receive coefficients, padding included, thus turn finite input into silence
    // and add no energy.
    coefficients.setZero();
    bandQ.setConstant(0.707f);
    levels.setZero();
    previousLevels.setZero();
    levelChanges.setZero();
    sumOfSquares.setZero();
}

template <int N>
void WideIIRFilterEigen<N>::deactivate() noexcept
{
    const juce::SpinLock::ScopedLockType scopedLock(lock);
    // Filter states and partly gathered sums are kept, so analysis resumes from them once
    // coefficients are set again.
    active = false;
}

template <int N>
void WideIIRFilterEigen<N>::setBandCoefficients(size_t band, const BiquadCoefficients& values) noexcept
{
    if (band >= static_cast<size_t>(N))
        return;

    const juce::SpinLock::ScopedLockType scopedLock(lock);
    const auto row = static_cast<Eigen::Index>(band);
    coefficients(row, b0Column) = values.b0;
    coefficients(row, b1Column) = values.b1;
    coefficients(row, b2Column) = values.b2;
    coefficients(row, a1Column) = values.a1;
    coefficients(row, a2Column) = values.a2;
    // One loaded band is enough to start the analysis; bands not yet loaded read as zero until
    // their turn.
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
    const juce::SpinLock::ScopedLockType scopedLock(lock);
    const size_t count = layout.bands.size();
    if (levelsOut.size() != count || levelChangesOut.size() != count)
        return;

    std::copy_n(levels.data(), count, levelsOut.data());
    std::copy_n(levelChanges.data(), count, levelChangesOut.data());
}

template <int N>
void WideIIRFilterEigen<N>::setRmsTime(float milliseconds)
{
    const juce::SpinLock::ScopedLockType scopedLock(lock);
    rmsTimeMs = milliseconds;
    // The fraction is dropped below: 25 ms over a 10 ms interval is 2.5, so two updates are
    // averaged, and anything under 10 ms gives length 0, which leaves levels unsmoothed.
    const float updates = rmsTimeMs / updateIntervalMs;
    // Non-finite or negative times mean no smoothing; the cap keeps the int conversion defined.
    const int length = std::isfinite(updates) ? static_cast<int>(std::clamp(updates, 0.0f, 1.0e6f)) : 0;
    levelHistory.setLength(length);
    changeHistory.setLength(length);
}

template <int N>
float WideIIRFilterEigen<N>::getRmsTime() noexcept
{
    const juce::SpinLock::ScopedLockType scopedLock(lock);
    return rmsTimeMs;
}

template <int N>
uint64_t WideIIRFilterEigen<N>::getNumLevelUpdates() noexcept
{
    const juce::SpinLock::ScopedLockType scopedLock(lock);
    return numLevelUpdates;
}

template <int N>
void WideIIRFilterEigen<N>::reset() noexcept
{
    const juce::SpinLock::ScopedLockType scopedLock(lock);
    // Only the filter memory is cleared. Energy already summed, the levels and their histories
    // stay, so the next update still includes samples from before the reset.
    for (auto& state : channelStates)
        state.setZero();
}

// Adapts the per-channel states to the stream; the caller must hold the lock.
template <int N>
void WideIIRFilterEigen<N>::prepareChannels(int newNumChannels)
{
    if (newNumChannels == numChannels)
        return;
    // Channels that remain keep their states and added ones start from silence. Going from two
    // channels to one and back therefore restarts the second.
    channelStates.resize(static_cast<size_t>(newNumChannels), ChannelState::Zero());
    numChannels = newNumChannels;
    channelWeight = 1.0f / static_cast<float>(numChannels);
}

template <int N>
void WideIIRFilterEigen<N>::process(const float* const* channels, int numSamples, int newNumChannels) noexcept
{
    const juce::SpinLock::ScopedLockType scopedLock(lock);
    const ScopedFlushDenormals flushDenormals;

    // Done even while inactive, so the states already fit the stream when the bank is activated.
    prepareChannels(std::max(newNumChannels, 0));
    if (!active)
        return;

    if (numSamples > 0)
    {
        switch (numChannels)
        {
        case 0:
            break; // nothing to read: the channel mean is zero
        case 1:
            filterBlock<1>(channels, numSamples);
            break;
        case 2:
            filterBlock<2>(channels, numSamples);
            break;
        default:
            filterBlockAnyChannels(channels, numSamples);
            break;
        }
        // Samples count even with zero channels, so a stream without channels pulls the levels
        // down instead of freezing them.
        samplesAccumulated += static_cast<uint64_t>(numSamples);
    }

    // Checked once per block, so an update spans whole blocks: at 48 kHz with a 10 ms interval and
    // blocks of 256, every second block brings one, covering 512 samples.
    updateLevelsIfDue();
}

// Each band's arithmetic follows the per-sample recurrence exactly; only the loop order differs:
// a packet of bands is run over the whole block with its states held in registers, then the next.
template <int N>
template <int Channels>
void WideIIRFilterEigen<N>::filterBlock(const float* const* channels, int numSamples) noexcept
{
    using Packet = typename BiquadPacket<packetWidth>::Packet;
    using PacketMap = Eigen::Map<Packet>;
    const float weight = channelWeight;

    // The bound must be a multiple of packetWidth, or the last segment would reach past the padded
    // rows.
    for (Eigen::Index first = 0; first < paddedBands; first += packetWidth)
    {
        const BiquadPacket<packetWidth> filter(coefficients, first);
        Packet z1[Channels];
        Packet z2[Channels];
        for (int ch = 0; ch < Channels; ++ch)
        {
            z1[ch] = channelStates[static_cast<size_t>(ch)].col(0).template segment<packetWidth>(first);
            z2[ch] = channelStates[static_cast<size_t>(ch)].col(1).template segment<packetWidth>(first);
        }
        PacketMap energy(sumOfSquares.data() + first);
        Packet accumulated = energy;

        for (int s = 0; s < numSamples; ++s)
        {
            // Outputs are averaged before squaring, so phase matters: 0.5 and -0.5 in two channels
            // cancel to no energy, while 0.5 in both adds 0.25.
            Packet mean = Packet::Zero();
            for (int ch = 0; ch < Channels; ++ch)
                mean += filter.step(channels[ch][s], z1[ch], z2[ch]) * weight;
            accumulated += mean * mean;
        }

        // The working copies must go back to the members, or the next block would restart from old
        // states and lose this block's energy.
        energy = accumulated;
        for (int ch = 0; ch < Channels; ++ch)
        {
            channelStates[static_cast<size_t>(ch)].col(0).template segment<packetWidth>(first) = z1[ch];
            channelStates[static_cast<size_t>(ch)].col(1).template segment<packetWidth>(first) = z2[ch];
        }
    }
}

template <int N>
void WideIIRFilterEigen<N>::filterBlockAnyChannels(const float* const* channels, int numSamples) noexcept
{
    using Packet = typename BiquadPacket<packetWidth>::Packet;
    const float weight = channelWeight;

    for (Eigen::Index first = 0; first < paddedBands; first += packetWidth)
    {
        const BiquadPacket<packetWidth> filter(coefficients, first);
        Eigen::Map<Packet> energy(sumOfSquares.data() + first);

        for (int s = 0; s < numSamples; ++s)
        {
            Packet mean = Packet::Zero();
            for (int64_t ch = 0; ch < numChannels; ++ch)
            {
                // The number of channels is not known at compile time, so there are no local state
                // arrays: step() writes through these segments straight into the stored states at
                // every sample.
                auto& state = channelStates[static_cast<size_t>(ch)];
                mean += filter.step(channels[ch][s], state.col(0).template segment<packetWidth>(first),
                                    state.col(1).template segment<packetWidth>(first)) *
                        weight;
            }
            energy += mean * mean;
        }
    }
}

template <int N>
void WideIIRFilterEigen<N>::updateLevelsIfDue() noexcept
{
    const double gathered = static_cast<double>(static_cast<float>(samplesAccumulated)) / sampleRate;
    // The float quotient for 10 ms is slightly below 0.01 when widened, so exactly 480 samples at
    // 48 kHz are enough for an update.
    const auto interval = static_cast<double>(updateIntervalMs / 1000.0f);
    if (gathered < interval)
        return;

    // levels still holds the smoothed result of the last update, so the change is the new raw RMS
    // minus the old smoothed level. It must be taken before pushAndAverage() overwrites levels.
    // With two-update smoothing and a raw level of 1 from the start, the first update stores 0.5,
    // and the second sees a change of 0.5 although the input is steady.
    previousLevels = levels;
    levels = (sumOfSquares / static_cast<float>(samplesAccumulated)).sqrt();
    levelChanges = levels - previousLevels;
    samplesAccumulated = 0;
    sumOfSquares.setZero();
    levelHistory.pushAndAverage(levels.data(), levels.data());
    changeHistory.pushAndAverage(levelChanges.data(), levelChanges.data());
    ++numLevelUpdates;
}

// The member definitions live in this source file, so other translation units that use a size link
// against these instantiations. Keep the list in step with the switch in createFilterBank().
template class WideIIRFilterEigen<11>;
template class WideIIRFilterEigen<33>;
template class WideIIRFilterEigen<67>;
template class WideIIRFilterEigen<135>;
template class WideIIRFilterEigen<271>;
template class WideIIRFilterEigen<543>;
template class WideIIRFilterEigen<1085>;
template class WideIIRFilterEigen<2169>;

// The chosen size must be at least the layout's band count, since getLevels() copies that many
// values out of the fixed-size arrays. The bank stays inactive until coefficients are loaded.
std::unique_ptr<WideIIRFilter> createFilterBank(const BandLayout& layout)
{
    switch (layout.resolution)
    {
    case 0:
        return std::make_unique<WideIIRFilterEigen<11>>(layout);
    case 1:
        return std::make_unique<WideIIRFilterEigen<33>>(layout);
    case 2:
        return std::make_unique<WideIIRFilterEigen<67>>(layout);
    case 3:
        return std::make_unique<WideIIRFilterEigen<135>>(layout);
    case 4:
        return std::make_unique<WideIIRFilterEigen<271>>(layout);
    case 5:
        return std::make_unique<WideIIRFilterEigen<543>>(layout);
    case 6:
        return std::make_unique<WideIIRFilterEigen<1085>>(layout);
    case 7:
        return std::make_unique<WideIIRFilterEigen<2169>>(layout);
    // EQOptimizedProcessor limits the resolution beforehand and uses the result without a null
    // test, so a new resolution needs its own case here.
    default:
        return nullptr;
    }
}
