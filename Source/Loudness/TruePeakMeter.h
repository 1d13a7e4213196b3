#pragma once

#include <array>
#include <vector>

/** The true peak of a signal (ITU-R BS.1770-4 Annex 2): each channel interpolated four times by a
    polyphase low-pass (a Kaiser-windowed sinc, 24 taps a phase), whatever the sample rate, and
    the largest magnitude of the interpolated samples kept. */
class TruePeakMeter
{
public:
    static constexpr int factor = 4;
    static constexpr int tapsPerPhase = 24;

    TruePeakMeter();

    /** Room for the channels' histories; clears them. Allocates. */
    void prepare(int numChannels);
    /** Interpolates one block and raises the peak. Audio thread: no allocation. */
    void process(const float* const* channels, int numSamples, int numChannels) noexcept;
    /** Forgets the peak and the histories. Audio thread: no allocation. */
    void reset() noexcept;

    /** The largest interpolated magnitude since the last reset, as a linear value. */
    float peak() const noexcept { return largest; }

private:
    /** The prototype's taps by delay: taps[k][p] weighs the sample k steps back in phase p (the
        four phases side by side, so one sample's four interpolated values are one vector sum). */
    std::array<std::array<float, factor>, tapsPerPhase> taps{};
    /** Per channel the last samples twice over (a sample is written at i and i + tapsPerPhase), so
        a phase's taps always read one contiguous run. */
    std::vector<std::vector<float>> histories;
    int position = 0;
    float largest = 0.0f;
};
