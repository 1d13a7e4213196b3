#include "Loudness/LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float none = -std::numeric_limits<float>::infinity();
constexpr int modes =
    EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_HISTOGRAM;

ebur128_state* makeState(double rate, int channels)
{
    auto* state = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), modes);
    if (state != nullptr && channels == 2)
    {
        ebur128_set_channel(state, 0, EBUR128_LEFT);
        ebur128_set_channel(state, 1, EBUR128_RIGHT);
    }
    return state;
}

ebur128_state* stateOf(void* state) noexcept
{
    return static_cast<ebur128_state*>(state);
}

void destroy(void*& state)
{
    if (state != nullptr)
    {
        auto* library = stateOf(state);
        ebur128_destroy(&library);
        state = nullptr;
    }
}

/** A figure from one of the library's functions: -infinity for an error or no loudness. */
template <typename Function>
float loudnessOf(Function function, ebur128_state* state) noexcept
{
    double value = 0.0;
    const int status = function(state, &value);
    return status == EBUR128_SUCCESS && std::isfinite(value) ? static_cast<float>(value) : none;
}
} // namespace

LoudnessMeter::LoudnessMeter()
    : momentary(none), shortTerm(none), integrated(none), range(none), momentaryMax(none), shortTermMax(none)
{
}

LoudnessMeter::~LoudnessMeter()
{
    for (auto*& state : states)
        destroy(state);
}

bool LoudnessMeter::prepare(double sampleRate, int numChannels)
{
    for (auto*& state : states)
        destroy(state);
    rate = sampleRate;
    channelCount = std::clamp(numChannels, 0, 2);
    const bool usable = channelCount > 0 && sampleRate >= 8000.0 && sampleRate <= 2822400.0;
    if (usable)
    {
        states[0] = makeState(sampleRate, channelCount);
        states[1] = makeState(sampleRate, channelCount);
    }
    if (states[0] == nullptr || states[1] == nullptr)
    {
        for (auto*& state : states)
            destroy(state);
        channelCount = 0;
    }
    active.store(0, std::memory_order_release);
    spareReady.store(channelCount > 0, std::memory_order_release);
    resetRequested.store(false, std::memory_order_release);
    interleaved.assign(static_cast<size_t>(runFrames * std::max(channelCount, 1)), 0.0f);
    stepSamples = std::max(1, static_cast<int>(std::lround(sampleRate / 10.0)));
    startAfresh();
    return channelCount > 0;
}

void LoudnessMeter::startAfresh() noexcept
{
    samplesToStep = stepSamples;
    for (auto* figure : {&momentary, &shortTerm, &integrated, &range, &momentaryMax, &shortTermMax})
        figure->store(none, std::memory_order_relaxed);
    measured.store(0, std::memory_order_release);
}

void LoudnessMeter::refreshSpare()
{
    if (channelCount == 0 || spareReady.load(std::memory_order_acquire))
        return;
    // The audio thread left this state when it changed over, and touches it again only once
    // spareReady says so.
    auto*& spare = states[static_cast<size_t>(1 - active.load(std::memory_order_acquire))];
    destroy(spare);
    spare = makeState(rate, channelCount);
    if (spare != nullptr)
        spareReady.store(true, std::memory_order_release);
}

bool LoudnessMeter::process(const float* const* channels, int numSamples, int numChannels) noexcept
{
    if (channelCount == 0)
        return false;
    bool afresh = false;
    if (resetRequested.load(std::memory_order_acquire) && spareReady.load(std::memory_order_acquire))
    {
        active.store(1 - active.load(std::memory_order_relaxed), std::memory_order_release);
        spareReady.store(false, std::memory_order_release);
        startAfresh();
        resetRequested.store(false, std::memory_order_release);
        afresh = true;
    }
    if (numChannels < channelCount)
        return afresh;
    for (int done = 0; done < numSamples;)
    {
        const int count = std::min({numSamples - done, samplesToStep, runFrames});
        add(channels, done, count);
        done += count;
        samplesToStep -= count;
        if (samplesToStep == 0)
        {
            samplesToStep = stepSamples;
            takeFigures();
        }
    }
    measured.fetch_add(numSamples, std::memory_order_release);
    return afresh;
}

void LoudnessMeter::add(const float* const* channels, int offset, int count) noexcept
{
    float* frames = interleaved.data();
    for (int s = 0; s < count; ++s)
        for (int ch = 0; ch < channelCount; ++ch)
        {
            const float x = channels[ch][offset + s];
            frames[s * channelCount + ch] = std::isfinite(x) ? x : 0.0f;
        }
    ebur128_add_frames_float(stateOf(states[static_cast<size_t>(active.load(std::memory_order_relaxed))]),
                             frames, static_cast<size_t>(count));
}

void LoudnessMeter::takeFigures() noexcept
{
    auto* state = stateOf(states[static_cast<size_t>(active.load(std::memory_order_relaxed))]);
    const float m = loudnessOf(ebur128_loudness_momentary, state);
    const float s = loudnessOf(ebur128_loudness_shortterm, state);
    const float i = loudnessOf(ebur128_loudness_global, state);
    // No range before any short-term block passed the gates.
    const float lra = i != none ? loudnessOf(ebur128_loudness_range, state) : none;
    momentary.store(m, std::memory_order_relaxed);
    shortTerm.store(s, std::memory_order_relaxed);
    integrated.store(i, std::memory_order_relaxed);
    range.store(lra, std::memory_order_relaxed);
    // The windows before 400 ms (3 s) of input are read as if silence came before the start.
    if (m > momentaryMax.load(std::memory_order_relaxed))
        momentaryMax.store(m, std::memory_order_relaxed);
    if (s > shortTermMax.load(std::memory_order_relaxed))
        shortTermMax.store(s, std::memory_order_relaxed);
}

LoudnessMeter::Figures LoudnessMeter::figures() const noexcept
{
    return {momentary.load(std::memory_order_relaxed),    shortTerm.load(std::memory_order_relaxed),
            integrated.load(std::memory_order_relaxed),   range.load(std::memory_order_relaxed),
            momentaryMax.load(std::memory_order_relaxed), shortTermMax.load(std::memory_order_relaxed)};
}
