#pragma once

#include "Loudness/LoudnessMeter.h"
#include "Loudness/StereoCorrelation.h"
#include "Loudness/TruePeakMeter.h"

#include <atomic>

/** The meters of the strip beside the spectrum, run together on the audio thread: loudness, true
    peak and the stereo correlation over the RMS time. One reset starts all of them afresh. */
class StripMeters
{
public:
    struct Figures
    {
        LoudnessMeter::Figures loudness;
        /** The largest true peak since the start, in dBTP; -infinity for silence. */
        float truePeakDbtp;
        /** -1 to +1; NaN for none (one channel, silence). */
        float correlation;
    };

    /** Measures numChannels (one or two) at the rate; starts afresh. Allocates. */
    void prepare(double sampleRate, int numChannels, float rmsTimeMs);
    /** The correlation's averaging time; taken by the audio thread at its next block. Any thread. */
    void setRmsTime(float milliseconds) noexcept
    {
        pendingTime.store(milliseconds, std::memory_order_release);
    }
    /** Audio thread: no allocation, lock or wait. */
    void process(const float* const* channels, int numSamples, int numChannels) noexcept;

    void requestReset() noexcept { loudness.requestReset(); }
    /** Makes the loudness meter's next spare state; off the audio thread (a timer). */
    void refreshSpare() { loudness.refreshSpare(); }

    Figures figures() const noexcept;
    /** Samples measured since the last (re)start. */
    int64_t samplesMeasured() const noexcept { return loudness.samplesMeasured(); }

private:
    LoudnessMeter loudness;
    TruePeakMeter truePeak;
    StereoCorrelation correlation;
    double rate = 0.0;
    float time = 0.0f;
    std::atomic<float> pendingTime{0.0f};
    std::atomic<float> truePeakLevel{0.0f};
};
