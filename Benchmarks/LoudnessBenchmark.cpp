// The loudness strip's cost beside the plug-in's own: the loudness meter alone and with the true
// peak (and the correlation: the whole strip), stereo at 48 and 96 kHz, and the processor's block
// at the default resolution with and without the strip. "x_real_time" is how many seconds of
// audio one second of one core measures.
#include "Loudness/LoudnessMeter.h"
#include "Loudness/StripMeters.h"
#include "Plugin/TolvaneAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;

std::vector<std::vector<float>> noise(int seconds, double rate)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(static_cast<size_t>(seconds * rate)));
    for (auto& channel : channels)
        for (auto& x : channel)
            x = uniform(random);
    return channels;
}

void report(benchmark::State& state, double rate, size_t samples)
{
    state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(samples) / rate,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

/** Loudness alone (range 0) or the whole strip, loudness with true peak and correlation (1). */
void loudness(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const bool strip = state.range(1) != 0;
    const auto signal = noise(10, rate);
    LoudnessMeter meter;
    StripMeters meters;
    meter.prepare(rate, 2);
    meters.prepare(rate, 2, 50.0f);
    for (auto _ : state)
        for (size_t at = 0; at + blockSize <= signal[0].size(); at += blockSize)
        {
            const float* channels[] = {signal[0].data() + at, signal[1].data() + at};
            if (strip)
                meters.process(channels, blockSize, 2);
            else
                meter.process(channels, blockSize, 2);
        }
    report(state, rate, signal[0].size());
}

/** The processor's processBlock at 1/3 octave, without (0) and with (1) the loudness strip. */
void processorBlock(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    TolvaneAudioProcessor processor;
    processor.displaySettings->set(DisplayChoice::loudness, static_cast<int>(state.range(1)));
    processor.prepareToPlay(rate, blockSize);
    const auto signal = noise(10, rate);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
        for (size_t at = 0; at + blockSize <= signal[0].size(); at += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, signal[static_cast<size_t>(ch)].data() + at, blockSize);
            processor.processBlock(buffer, midi);
        }
    report(state, rate, signal[0].size());
}
} // namespace

BENCHMARK(loudness)
    ->ArgsProduct({{48000, 96000}, {0, 1}})
    ->ArgNames({"rate", "strip"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(processorBlock)
    ->ArgsProduct({{48000, 96000}, {0, 1}})
    ->ArgNames({"rate", "strip"})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
