// The measurement's band meter on stereo 48 kHz with Fast time weighting: every band at the input
// rate (the reference) beside the multirate bank, in the same run. CPU time; the counter
// "realtime" is seconds of audio measured per second of CPU.
//
// After the runs a summary sets the multirate bank against the reference and against the
// arithmetic bound: the core's calibrated throughput of separate multiplies and adds on its widest
// registers (taken at half the single-precision rate for doubles) over the band filters' work,
// 39 operations per band, channel and sample at the band's own rate (four sections of five
// multiplies and four adds, the square, its share and the sum).
#include "ArithmeticCalibration.h"

#include "Dsp/SimdLevel.h"
#include "Measurement/BandLevelMeter.h"
#include "Measurement/MultirateBandBank.h"

#include "TestSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 4096;
constexpr double operationsPerBandSample = 39.0;

/** Band samples per channel in one second of audio, every band at its stage's rate (or all at
    the input rate). */
double bandSamplesPerSecond(int bandsPerOctave, bool fullRate)
{
    double total = 0.0;
    for (const auto& band : MeasurementBands::standardRange(bandsPerOctave, rate).bands)
        total += rate /
                 static_cast<double>(int64_t{1}
                                     << (fullRate ? 0 : MultirateBandBank::chooseStage(band, rate, 1 << 20)));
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
    state.counters["band_samples"] = bandSamplesPerSecond(bandsPerOctave, fullRate);
}

const calibration::Calibration& bestCalibration()
{
    switch (tolvane::bestSimdLevel())
    {
    case tolvane::SimdLevel::avx512:
        return calibration::avx512::calibration;
    case tolvane::SimdLevel::avx2:
        return calibration::avx2::calibration;
    case tolvane::SimdLevel::sse2:
    case tolvane::SimdLevel::portable:
        break;
    }
    return calibration::sse2::calibration;
}

void arithmetic(benchmark::State& state)
{
    const auto& calibration = bestCalibration();
    constexpr long rounds = 1 << 20;
    for (auto _ : state)
        benchmark::DoNotOptimize(calibration.run(rounds));
    state.counters["operations_per_ns"] =
        benchmark::Counter(2.0 * calibration.chains * calibration.lanes * rounds *
                               static_cast<double>(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate);
}

class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    SummaryReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            for (const auto& [name, counter] : run.counters)
                results[run.benchmark_name()][name] = counter.value;
    }

    std::map<std::string, std::map<std::string, double>> results;
};

void printSummary(const SummaryReporter& reporter)
{
    const auto arithmeticRun = reporter.results.find("arithmetic/min_time:0.200");
    if (arithmeticRun == reporter.results.end())
        return;
    // Doubles: half the lanes of the single-precision calibration.
    const double perNs = arithmeticRun->second.at("operations_per_ns") / 2.0;
    std::printf("\nBound (%s, doubles): %.1f operations/ns\n",
                tolvane::simdLevelName(tolvane::bestSimdLevel()), perNs);
    std::printf("%-14s %14s %14s %8s %16s\n", "bands", "x real time", "reference", "ratio", "of bound");
    for (const int b : {3, 24})
    {
        const auto find = [&](int fullRate) -> const std::map<std::string, double>*
        {
            const auto name = "measureBands/bands_per_octave:" + std::to_string(b) +
                              "/full_rate:" + std::to_string(fullRate) + "/process_time";
            const auto it = reporter.results.find(name);
            return it == reporter.results.end() ? nullptr : &it->second;
        };
        const auto* multirate = find(0);
        const auto* reference = find(1);
        if (multirate == nullptr || reference == nullptr)
            continue;
        const auto boundFraction = [&](const std::map<std::string, double>& r)
        {
            // Two channels' band samples, each worth the operations, against a second of audio.
            const double boundSeconds = 2.0 * r.at("band_samples") * operationsPerBandSample * 1e-9 / perNs;
            return boundSeconds * r.at("realtime");
        };
        std::printf("1/%-12d %14.1f %14.1f %7.2fx %7.0f%% / %.0f%%\n", b, multirate->at("realtime"),
                    reference->at("realtime"), multirate->at("realtime") / reference->at("realtime"),
                    100.0 * boundFraction(*multirate), 100.0 * boundFraction(*reference));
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
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
