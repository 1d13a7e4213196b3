#pragma once

#include <atomic>
#include <cstdint>

/** Which part of each block of the compare input is analysed: only what a host feeds. Without
    buffers nothing is analysed; once the input has carried digital silence for a second or more
    (LV2 hosts leave unconnected ports silent, and an idle side-chain is silent too) nothing is
    until its first non-zero sample, from which the analysis resumes. It starts without a signal.
    The audio thread calls admit(); any thread may ask hasSignal(). */
class CompareGate
{
public:
    /** The silence that stops the analysis: one second at this rate. */
    void setSampleRate(double sampleRate) noexcept;

    /** Looks at one block of the compare input (null when the host gave none) and returns the
        first of its samples to analyse: 0 for all of them, numSamples for none. Audio thread: no
        allocation, no lock. */
    int admit(const float* const* channels, int numChannels, int numSamples) noexcept;

    /** True while the compare input carries a signal: after a non-zero sample and before a
        second of silence. */
    bool hasSignal() const noexcept { return signal.load(std::memory_order_acquire); }

private:
    int64_t silenceLimit = 48000;
    /** Samples of silence since the last non-zero one; at the limit while there is no signal. */
    int64_t silentRun = silenceLimit;
    std::atomic<bool> signal{false};
};
