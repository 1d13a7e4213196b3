#pragma once

// What the benchmarks share: the arithmetic bound's measurement and a console reporter that keeps
// every run's figures for a summary after the table. Not for the per-instruction-set calibration
// files, which must hold nothing but their own code.
#include "ArithmeticCalibration.h"

#include "Dsp/SimdLevel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace benchmarkreport
{
/** The calibration built for a level (SSE2's for the portable level). */
inline const calibration::Calibration& calibrationFor(SimdLevel level)
{
    return *entryFor(level, &calibration::sse2::calibration, &calibration::avx2::calibration,
                     &calibration::avx512::calibration);
}

/** The core's throughput of separate single-precision multiplies and adds on full registers of the
    level: the counter "operations_per_ns" (lane operations per nanosecond). */
inline void arithmeticThroughput(benchmark::State& state, SimdLevel level)
{
    const auto& calibration = calibrationFor(level);
    constexpr long rounds = 1 << 20;
    for (auto _ : state)
        benchmark::DoNotOptimize(calibration.run(rounds));
    const double operations = 2.0 * calibration.chains * calibration.lanes * rounds;
    state.counters["operations_per_ns"] = benchmark::Counter(
        operations * static_cast<double>(state.iterations()) * 1e-9, benchmark::Counter::kIsRate);
}

/** One run's CPU time (in the benchmark's unit) and counters. */
struct Result
{
    double cpuTimePerIteration;
    std::map<std::string, double> counters;
};

/** The console's table, and every run kept under its name and arguments ("name/arg:value/...",
    without the run's options such as its minimum time): with repetitions, their median. */
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    /** Colours only on a terminal, so a saved report stays plain text. */
    SummaryReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
        {
            // With --benchmark_repetitions the summary reads the repetitions' median; the other
            // aggregates (mean, deviation, its coefficient) are no run's figures.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            Result result{run.GetAdjustedCPUTime(), {}};
            for (const auto& [name, counter] : run.counters)
                result.counters[name] = counter.value;
            const auto& name = run.run_name;
            results[name.function_name + (name.args.empty() ? "" : "/" + name.args)] = result;
        }
    }

    /** The run of that name, or none. */
    const Result* find(const std::string& name) const
    {
        const auto it = results.find(name);
        return it == results.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Result> results;
};
} // namespace benchmarkreport
