// The measurement's band meter on stereo 48 kHz with Fast time weighting: every band at the input
// rate (the reference) beside the multirate bank, in the same run. CPU time; the counter
// "realtime" is seconds of audio measured per second of CPU.
#include "Measurement/BandLevelMeter.h"

#include "TestSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 4096;

void measureBands(benchmark::State& state)
{
    const int bandsPerOctave = static_cast<int>(state.range(0));
    const bool fullRate = state.range(1) != 0;
    const auto left = testsignals::uniformNoise(blockSize, 0.2f, 1),
               right = testsignals::uniformNoise(blockSize, 0.2f, 2);
    const float* channels[] = {left.data(), right.data()};
    BandLevelMeter::Settings settings;
    settings.timeWeighting = BandLevelMeter::TimeWeighting::fast;
    settings.fullRate = fullRate;
    BandLevelMeter meter(MeasurementBands::standardRange(bandsPerOctave, rate).bands, rate, 2, settings);
    for (auto _ : state)
        meter.process(channels, blockSize);
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * blockSize / rate, benchmark::Counter::kIsRate);
}
// Arguments: bands per octave, full rate (1) or multirate (0).
BENCHMARK(measureBands)
    ->ArgNames({"bands_per_octave", "full_rate"})
    ->Args({3, 1})
    ->Args({3, 0})
    ->Args({24, 1})
    ->Args({24, 0})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
} // namespace

BENCHMARK_MAIN();
