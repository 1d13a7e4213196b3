#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** Programme loudness as ITU-R BS.1770-4 and EBU R 128 define it, measured by libebur128 in its
    histogram mode (whose gating and loudness range keep no list of blocks, so adding samples never
    allocates): momentary (400 ms) and short-term (3 s) loudness, their maxima, integrated
    loudness (absolute gate -70 LUFS, relative gate -10 LU) and the loudness range (EBU Tech 3342).

    The figures are taken every 100 ms of input, counted in samples, so they are the same whatever
    the blocks. A reset starts every figure afresh without allocating on the audio thread: the
    audio thread changes over to a spare state made beforehand, and refreshSpare (any other
    thread) makes the next one. */
class LoudnessMeter
{
public:
    /** Loudness in LUFS, a range in LU; -infinity where there is none yet (silence, nothing above
        the gates). */
    struct Figures
    {
        float momentary;
        float shortTerm;
        float integrated;
        float range;
        float momentaryMax;
        float shortTermMax;
    };

    LoudnessMeter();
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    /** Measures one or two channels (a third and more are not counted) at the rate; starts
        afresh. False (and the meter measuring nothing) when the library refuses the rate. Not on
        the audio thread: allocates. */
    bool prepare(double sampleRate, int numChannels);

    /** Adds one block; true when a reset asked for was taken at its start. Audio thread: no
        allocation, lock or wait. */
    bool process(const float* const* channels, int numSamples, int numChannels) noexcept;

    /** Asks for a fresh start: taken at the next block that finds a spare state ready. Any
        thread. */
    void requestReset() noexcept { resetRequested.store(true, std::memory_order_release); }
    /** True once a reset asked for has been taken (and before any). */
    bool resetDone() const noexcept { return !resetRequested.load(std::memory_order_acquire); }
    /** Makes a new spare state after the audio thread took the last one. Not on the audio thread;
        one thread at a time. */
    void refreshSpare();

    /** The newest figures, from any thread. */
    Figures figures() const noexcept;
    /** Samples measured since the last (re)start. */
    int64_t samplesMeasured() const noexcept { return measured.load(std::memory_order_acquire); }

private:
    /** Feeds a run of whole frames that ends at or before the next 100 ms step. */
    void add(const float* const* channels, int offset, int count) noexcept;
    /** Takes the figures of the state at a 100 ms step. */
    void takeFigures() noexcept;
    void startAfresh() noexcept;

    /** The library's states (ebur128_state, an unnamed struct that cannot be declared here). */
    std::array<void*, 2> states{{nullptr, nullptr}};
    std::atomic<int> active{0};
    std::atomic<bool> spareReady{false};
    std::atomic<bool> resetRequested{false};
    double rate = 0.0;
    int channelCount = 0;
    int stepSamples = 0;
    int samplesToStep = 0;
    /** Frames interleaved for the library, a run at a time. */
    std::vector<float> interleaved;
    static constexpr int runFrames = 1024;

    std::atomic<float> momentary, shortTerm, integrated, range, momentaryMax, shortTermMax;
    std::atomic<int64_t> measured{0};
};
