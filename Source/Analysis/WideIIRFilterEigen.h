#pragma once

#include "Analysis/DisplayFilterBank.h"
#include "Analysis/FilterKernels.h"
#include "Analysis/LevelUpdateCycle.h"
#include "Analysis/PreciseBands.h"
#include "Analysis/SmoothedLevels.h"

#include <Eigen/Core>

#include <atomic>
#include <cstdint>
#include <vector>

/** The filter bank for N bands: N band-pass biquads (transposed direct form II) run side by side on
    every channel, their outputs averaged across channels, squared and accumulated, and turned into
    one RMS level and one level change per band once at least 10 ms of audio has been gathered.

    Per-band data is band-major: one vector of N floats per coefficient, state and accumulator, so
    the band arithmetic runs on whole SIMD registers. The vectors are padded beyond N; the padding
    bands, like the rows of the bands run in double precision, have zero coefficients and always
    read zero.

    Mono and stereo blocks of constant-Q coefficients (b1 = 0, b2 = -b0) run on the kernels of the
    instruction set chosen when the bank was built; other coefficients and channel counts run the
    portable packet loop. Both give the same results. The bands the layout marks as needing
    precision run in double precision (PreciseBands). */
template <int N>
class WideIIRFilterEigen final : public DisplayFilterBank
{
public:
    static constexpr int numBands = N;
    /** Bands the portable loop runs together in registers across a whole block. */
    static constexpr int packetWidth = 8;
    /** N rounded up to whole kernel chunks, plus one chunk: the single-precision range starts at
        the first band that runs in single precision, wherever that is, and still ends on a whole
        chunk. */
    static constexpr int paddedBands = (N + filterkernels::kernelBandAlignment - 1) /
                                           filterkernels::kernelBandAlignment *
                                           filterkernels::kernelBandAlignment +
                                       filterkernels::kernelBandAlignment;

    using BandVector = Eigen::Array<float, paddedBands, 1>;
    /** Column 0 holds every band's first state negated (-z1), column 1 the second (-z2). */
    using ChannelState = Eigen::Array<float, paddedBands, 2>;
    /** Row i holds band i's b0, b1, b2, a1, a2. */
    using CoefficientMatrix = Eigen::Array<float, paddedBands, 5>;

    /** simdLevel must be supported by this processor (see isSimdLevelSupported). */
    explicit WideIIRFilterEigen(const BandLayout& bandLayout, SimdLevel simdLevel = bestSimdLevel());

    void deactivate() noexcept override;
    void setBandCoefficients(size_t band, const BiquadCoefficients& values) noexcept override;
    void setPreciseBandCoefficients(size_t band, const PreciseBiquadCoefficients& values) noexcept override;
    void setBandQ(size_t band, float q) noexcept override;
    void getLevels(std::vector<float>& levelsOut, std::vector<float>& levelChangesOut) noexcept override;
    void setRmsTime(float milliseconds) override;
    void fillHistories(const float* levelsIn, const float* levelChangesIn) noexcept override;
    void continueFrom(const WideIIRFilter& previous) noexcept override;
    float getRmsTime() const noexcept override { return smoothed.getRmsTime(); }
    uint64_t getNumLevelUpdates() const noexcept override { return updates.getNumUpdates(); }
    void reset() noexcept override;
    void process(const float* const* channels, int numSamples, int numChannels) noexcept override;
    const BandLayout* getBandLayout() const noexcept override { return &layout; }
    SimdLevel getSimdLevel() const noexcept override { return simdLevel; }
    size_t getNumPreciseBands() const noexcept override { return preciseBands.size(); }

    /** Number of columns of the level histories (the number of updates a level averages). */
    int64_t getHistoryLength() const noexcept { return smoothed.getHistoryLength(); }

private:
    /** Adapts the channel states to a new channel count; remaining channels keep theirs. */
    void prepareChannels(int numChannels);
    void storeSingle(size_t band, const BiquadCoefficients& values) noexcept;
    /** Runs the block through the kernels where they can take it and the portable loops elsewhere. */
    void filter(const float* const* channels, int numSamples) noexcept;
    template <int Channels>
    void filterBlock(const float* const* channels, int numSamples) noexcept;
    void filterBlockAnyChannels(const float* const* channels, int numSamples) noexcept;
    void updateLevelsIfDue() noexcept;

    BandLayout layout;
    SimdLevel simdLevel;
    const filterkernels::FilterKernels* kernels;
    std::vector<ChannelState> channelStates;
    CoefficientMatrix coefficients;
    BandVector bandQ;
    BandVector levels;
    BandVector sumOfSquares;
    /** The levels and changes of each update, smoothed, for readers on other threads. */
    SmoothedLevels smoothed;
    PreciseBands preciseBands;
    /** The single-precision bands' range, from the first of them, lengthened to whole kernel
        chunks. */
    int singleBegin = 0;
    int singleEnd = 0;
    /** Bands whose coefficients are not in band-pass form: the kernels run only when there are none. */
    int nonBandPassBands = 0;
    int64_t numChannels = 0;
    float channelWeight = 0.0f;
    double sampleRate = 0.0;
    LevelUpdateCycle updates{static_cast<size_t>(paddedBands)};
    bool active = false;
};

extern template class WideIIRFilterEigen<11>;
extern template class WideIIRFilterEigen<33>;
extern template class WideIIRFilterEigen<67>;
extern template class WideIIRFilterEigen<135>;
extern template class WideIIRFilterEigen<271>;
extern template class WideIIRFilterEigen<543>;
extern template class WideIIRFilterEigen<1085>;
extern template class WideIIRFilterEigen<2169>;
