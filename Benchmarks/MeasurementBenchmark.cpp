// The measurement's band meter on stereo 48 kHz with Fast time weighting: every band at the input
// rate (the reference) beside the multirate bank, in the same run. CPU time; the counter
// "realtime" is seconds of audio measured per second of CPU.
//
// After the runs a summary sets the multirate bank against the reference and against the
// arithmetic bound: the core's calibrated throughput of separate multiplies and adds on its widest
// registers (taken at half the single-precision rate for doubles) over the band filters' work per
// channel and sample at each band's own rate: 27 operations for a band at the input rate (four
// sections of three multiplies and three adds: their numerators are b0 (1 - z^-2)), 39 for a band
// made for a lower rate (four sections of five multiplies and four adds), each with the square,
// its share and the sum.
#include "BenchmarkReport.h"

#include "Dsp/SimdLevel.h"
#include "Measurement/BandLevelMeter.h"
#include "Measurement/MultirateBandBank.h"

#include "TestSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 4096;

/** The band filters' operations per channel in one second of audio, every band at its stage's
    rate (or all at the input rate). */
double bandOperationsPerSecond(int bandsPerOctave, bool fullRate)
{
    const auto bands = MeasurementBands::standardRange(bandsPerOctave, rate).bands;
    const MultirateBandBank bank(bands, rate, 1, fullRate ? 1 : 1 << 20);
    double total = 0.0;
    for (size_t band = 0; band < bands.size(); ++band)
    {
        const auto& stage = bank.getStages()[bank.stageOf(band)];
        total += rate / static_cast<double>(stage.decimation) * (stage.decimation == 1 ? 27.0 : 39.0);
    }
    return total;
}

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
    state.counters["band_operations"] = bandOperationsPerSecond(bandsPerOctave, fullRate);
}

void arithmetic(benchmark::State& state)
{
    benchmarkreport::arithmeticThroughput(state, bestSimdLevel());
}

void printSummary(const benchmarkreport::SummaryReporter& reporter)
{
    const auto* arithmeticRun = reporter.find("arithmetic");
    if (arithmeticRun == nullptr)
        return;
    // Doubles: half the lanes of the single-precision calibration.
    const double perNs = arithmeticRun->counters.at("operations_per_ns") / 2.0;
    std::printf("\nBound (%s, doubles): %.1f operations/ns\n", simdLevelName(bestSimdLevel()), perNs);
    std::printf("%-14s %14s %14s %8s %16s\n", "bands", "x real time", "reference", "ratio", "of bound");
    for (const int b : {3, 24})
    {
        const auto find = [&](int fullRate)
        {
            return reporter.find("measureBands/bands_per_octave:" + std::to_string(b) +
                                 "/full_rate:" + std::to_string(fullRate));
        };
        const auto* multirate = find(0);
        const auto* reference = find(1);
        if (multirate == nullptr || reference == nullptr)
            continue;
        const auto boundFraction = [&](const benchmarkreport::Result& r)
        {
            // Two channels' band operations against a second of audio.
            const double boundSeconds = 2.0 * r.counters.at("band_operations") * 1e-9 / perNs;
            return boundSeconds * r.counters.at("realtime");
        };
        const double multirateSpeed = multirate->counters.at("realtime"),
                     referenceSpeed = reference->counters.at("realtime");
        std::printf("1/%-12d %14.1f %14.1f %7.2fx %7.0f%% / %.0f%%\n", b, multirateSpeed, referenceSpeed,
                    multirateSpeed / referenceSpeed, 100.0 * boundFraction(*multirate),
                    100.0 * boundFraction(*reference));
    }
}
} // namespace

// Arguments: bands per octave, full rate (1) or multirate (0).
BENCHMARK(measureBands)
    ->ArgNames({"bands_per_octave", "full_rate"})
    ->Args({3, 1})
    ->Args({3, 0})
    ->Args({24, 1})
    ->Args({24, 0})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK(arithmetic)->MinTime(0.2);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmarkreport::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
