#pragma once

#include "Engine/LevelHistory.h"
#include "Engine/WideIIRFilter.h"

#include <Eigen/Core>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** The filter bank for N bands: N band-pass biquads (transposed direct form II) run side by side on
    every channel, their outputs averaged across channels, squared and accumulated, and turned into
    one RMS level and one level change per band once at least 10 ms of audio has been gathered.

    Per-band data is band-major: one vector of N floats per coefficient, state and accumulator, so
    the band arithmetic runs on whole SIMD packets. The vectors are padded to a whole number of
    packets; the padding bands have zero coefficients and always read zero. */
template <int N>
class WideIIRFilterEigen final : public WideIIRFilter
{
public:
    static constexpr int numBands = N;
    /** Bands processed together in registers across a whole block. */
    static constexpr int packetWidth = 8;
    static constexpr int paddedBands = (N + packetWidth - 1) / packetWidth * packetWidth;

    using BandVector = Eigen::Array<float, paddedBands, 1>;
    /** Column 0 holds every band's first state z1, column 1 the second state z2. */
    using ChannelState = Eigen::Array<float, paddedBands, 2>;
    /** Row i holds band i's b0, b1, b2, a1, a2. */
    using CoefficientMatrix = Eigen::Array<float, paddedBands, 5>;

    explicit WideIIRFilterEigen(const BandLayout& bandLayout);

    void deactivate() noexcept override;
    void setBandCoefficients(size_t band, const BiquadCoefficients& values) noexcept override;
    void setBandQ(size_t band, float q) noexcept override;
    void getLevels(std::vector<float>& levelsOut, std::vector<float>& levelChangesOut) noexcept override;
    void setRmsTime(float milliseconds) override;
    float getRmsTime() noexcept override;
    uint64_t getNumLevelUpdates() noexcept override;
    void reset() noexcept override;
    void process(const float* const* channels, int numSamples, int numChannels) noexcept override;
    const BandLayout* getBandLayout() const noexcept override { return &layout; }

    /** Number of columns of the level histories (the number of updates a level averages). */
    int64_t getHistoryLength() const noexcept { return levelHistory.getLength(); }

private:
    /** Adapts the channel states to a new channel count; remaining channels keep theirs. */
    void prepareChannels(int numChannels);
    template <int Channels>
    void filterBlock(const float* const* channels, int numSamples) noexcept;
    void filterBlockAnyChannels(const float* const* channels, int numSamples) noexcept;
    void updateLevelsIfDue() noexcept;

    juce::SpinLock lock;
    BandLayout layout;
    std::vector<ChannelState> channelStates;
    CoefficientMatrix coefficients;
    BandVector bandQ;
    BandVector levels;
    BandVector previousLevels;
    BandVector levelChanges;
    BandVector sumOfSquares;
    LevelHistory levelHistory{paddedBands};
    LevelHistory changeHistory{paddedBands};
    int64_t numChannels = 0;
    float channelWeight = 0.0f;
    double sampleRate = 0.0;
    const float updateIntervalMs = 10.0f;
    float rmsTimeMs = 10.0f;
    uint64_t samplesAccumulated = 0;
    uint64_t numLevelUpdates = 0;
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
