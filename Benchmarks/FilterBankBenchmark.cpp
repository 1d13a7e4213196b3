// The filter bank's cost, all in one run so that ratios hold on a noisy machine; every figure is
// CPU time.
//
// - arithmetic/<isa>: the core's throughput of separate single-precision multiplies and adds on
//   full registers of each instruction set: the bound for the kernels' arithmetic.
// - bank/<path>/res<r>/<mono|stereo>/block<n>: one second of 48 kHz noise through the bank of a
//   resolution, every band in single precision, on each path this processor has; "portable" is
//   the packet loop the bank used before it had kernels, the reference for the speed-ups.
// - precise/<rate>/<with|without>: the finest bank with its double-precision bands, and the same
//   bank with every band in single precision.
// - sharp/<isa>/res<r>/stereo/block512: one second of 48 kHz stereo noise through the sharp bands
//   (four-section band-passes on the multirate bank), on each instruction set this processor has.
// - level-update/L<n>, rebuild: one level update (roots and history means) at 2169 bands, and a
//   full rebuild of layout and bank at 2169 bands.
// - contention/<normal|fifo>/<alone|rebuilds-and-reads>: the median, 99.9th-percentile and worst
//   wall-clock time of a 512-sample block at 1/192 octave, paced as a host paces them, at normal
//   or real-time (SCHED_FIFO) priority, alone or while one thread rebuilds without pause and
//   another reads levels at 200 Hz; the summary sets each against the same blocks alone.
//
// After the runs a summary prints ns per band, channel and sample, the real-time factor, each
// path's speed-up over the portable loop and its fraction of the arithmetic bound.
#include "BenchmarkReport.h"

#include "Analysis/DisplayFilterBank.h"
#include "Analysis/EQOptimizedProcessor.h"
#include "Analysis/SharpBandBank.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int secondOfSamples = 48000;
/** Floating-point operations per band, channel and sample in the kernels: per channel 3 multiplies
    and 3 adds of the section; per band and sample 2 for the channel mean (stereo) and 2 for the
    energy, i.e. 2 more per channel on average; the same 8 for mono (no mean, energy 2). */
constexpr double operationsPerBandChannelSample = 8.0;

const SimdLevel allLevels[] = {SimdLevel::portable, SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512};

std::vector<std::vector<float>> noise(int channels, int samples)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<float> amplitude(-1.0f, 1.0f);
    std::vector<std::vector<float>> audio(static_cast<size_t>(channels),
                                          std::vector<float>(static_cast<size_t>(samples)));
    for (auto& channel : audio)
        for (auto& sample : channel)
            sample = amplitude(random);
    return audio;
}

BandLayout layoutFor(int resolution, double sampleRate, bool withPrecision)
{
    BandLayout layout(resolution);
    layout.computeBands(sampleRate);
    if (!withPrecision)
        for (auto& band : layout.bands)
            band.needsPrecision = false;
    return layout;
}

std::unique_ptr<DisplayFilterBank> loadedBank(const BandLayout& layout, SimdLevel level)
{
    auto bank = createFilterBank(layout, level);
    bank->setRmsTime(50.0f);
    loadBandCoefficients(*bank, layout);
    return bank;
}

void runAudio(WideIIRFilter& bank, const std::vector<std::vector<float>>& audio, int blockSize)
{
    const int samples = static_cast<int>(audio[0].size());
    const int channels = static_cast<int>(audio.size());
    for (int start = 0; start < samples; start += blockSize)
    {
        const float* pointers[2] = {audio[0].data() + start,
                                    channels > 1 ? audio[1].data() + start : nullptr};
        bank.process(pointers, std::min(blockSize, samples - start), channels);
    }
}

void setBankCounters(benchmark::State& state, double bands, int channels, double samples, double sampleRate)
{
    const double work = bands * channels * samples * static_cast<double>(state.iterations());
    state.counters["ns_per_band_channel_sample"] =
        benchmark::Counter(work * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * samples / sampleRate, benchmark::Counter::kIsRate);
}

// ---- arithmetic bound

/** Lane operations per nanosecond measured for each instruction set. */
std::map<SimdLevel, double> operationsPerNanosecond;

using benchmarkreport::arithmeticThroughput;

// ---- the bank

struct BankCase
{
    SimdLevel level;
    int resolution;
    int channels;
    int blockSize;
};

void bankOneSecond(benchmark::State& state, BankCase c)
{
    const auto layout = layoutFor(c.resolution, 48000.0, false);
    auto bank = loadedBank(layout, c.level);
    const auto audio = noise(c.channels, secondOfSamples);
    for (auto _ : state)
    {
        runAudio(*bank, audio, c.blockSize);
        benchmark::ClobberMemory();
    }
    setBankCounters(state, static_cast<double>(layout.bands.size()), c.channels, secondOfSamples, 48000.0);
}

/** Operations per band and sample of the sharp bands' body: the gain, per section two multiplies
    and two subtractions, the numerator's difference before each section but the first, and the
    energy's multiply and add. */
constexpr double sharpOperationsPerBandSample = 1.0 + 4.0 * 4.0 + 3.0 + 2.0;

void sharpBank(benchmark::State& state, BankCase c)
{
    const auto layout = layoutFor(c.resolution, 48000.0, false);
    SharpBandBank bank(layout, c.level);
    bank.setRmsTime(50.0f);
    const auto audio = noise(c.channels, secondOfSamples);
    for (auto _ : state)
    {
        runAudio(bank, audio, c.blockSize);
        benchmark::ClobberMemory();
    }
    // Each band runs at its stage's rate: the band samples of one second.
    double bandSamples = 0.0;
    for (size_t band = 0; band < layout.bands.size(); ++band)
        bandSamples += 48000.0 / static_cast<double>(size_t{1} << bank.stageOfBand(band));
    state.counters["band_samples"] = bandSamples;
    state.counters["stages"] = static_cast<double>(bank.getNumStages());
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void preciseBank(benchmark::State& state, double sampleRate, bool withPrecision)
{
    const auto layout = layoutFor(7, sampleRate, withPrecision);
    auto bank = loadedBank(layout, bestSimdLevel());
    const int samples = static_cast<int>(sampleRate);
    const auto audio = noise(2, samples);
    for (auto _ : state)
    {
        runAudio(*bank, audio, 512);
        benchmark::ClobberMemory();
    }
    state.counters["precise_bands"] = static_cast<double>(bank->getNumPreciseBands());
    setBankCounters(state, static_cast<double>(layout.bands.size()), 2, samples, sampleRate);
}

void levelUpdate(benchmark::State& state, float rmsTimeMs)
{
    // A bank that believes its rate is 100 Hz updates its levels after every sample, so one
    // one-sample block is one level update (plus one sample of filtering).
    auto layout = layoutFor(7, 48000.0, true);
    layout.sampleRate = 100.0;
    auto bank = loadedBank(layout, bestSimdLevel());
    bank->setRmsTime(rmsTimeMs);
    const float sample = 0.5f;
    const float* pointers[2] = {&sample, &sample};
    for (auto _ : state)
        bank->process(pointers, 1, 2);
}

struct ContentionCase
{
    bool realtimePriority;
    bool contended;
};

/** Gives the calling thread SCHED_FIFO at a middle priority, as hosts run their audio threads;
    false where the system does not allow it. */
bool takeRealtimePriority()
{
    sched_param parameter{};
    parameter.sched_priority = 70;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
}

void giveUpRealtimePriority()
{
    sched_param parameter{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &parameter);
}

void processUnderContention(benchmark::State& state, ContentionCase c)
{
    // 512-sample stereo blocks at 1/192 octave and 48 kHz, one every 5.33 ms (twice real time),
    // as a host's audio thread runs them: at normal or real-time priority, alone or while one
    // thread rebuilds (resolution, rate, RMS time) without pause and another reads levels at
    // 200 Hz as the editor does. Wall-clock time per block: waiting is what this measures. The
    // deadline is the block's 10.67 ms.
    constexpr int blockSize = 512;
    constexpr auto period = std::chrono::microseconds(5333);
    const std::atomic<float> rmsTime{50.0f};
    EQOptimizedProcessor controller(rmsTime, BandLayout(7), 2);
    controller.prepare(48000.0, blockSize);
    std::atomic<bool> running{true};
    std::vector<std::thread> others;
    if (c.contended)
    {
        others.emplace_back(
            [&]
            {
                for (int i = 0; running; ++i)
                {
                    controller.setResolution(7);
                    controller.prepare(i % 2 == 0 ? 48000.0 : 44100.0, blockSize);
                    controller.setRmsTime(static_cast<float>(10 + 10 * (i % 50)));
                }
            });
        others.emplace_back(
            [&]
            {
                std::vector<float> levels, changes;
                for (auto next = std::chrono::steady_clock::now(); running;)
                {
                    next += std::chrono::milliseconds(5);
                    levels.resize(controller.getNumBands());
                    changes.resize(levels.size());
                    controller.getNumLevelUpdates();
                    controller.getLevels(levels, changes);
                    controller.releaseRetired(); // as the plug-in's message thread does
                    std::this_thread::sleep_until(next);
                }
            });
    }
    const bool realtime = c.realtimePriority && takeRealtimePriority();

    const auto audio = noise(2, blockSize);
    const float* pointers[2] = {audio[0].data(), audio[1].data()};
    std::vector<double> microseconds, cpuMicroseconds;
    microseconds.reserve(static_cast<size_t>(state.max_iterations));
    cpuMicroseconds.reserve(static_cast<size_t>(state.max_iterations));
    const auto threadCpuMicroseconds = []
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return 1.0e6 * static_cast<double>(now.tv_sec) + 1.0e-3 * static_cast<double>(now.tv_nsec);
    };
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        next += period;
        std::this_thread::sleep_until(next);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMicroseconds();
        controller.process(pointers, blockSize, 2);
        cpuMicroseconds.push_back(threadCpuMicroseconds() - cpuStart);
        microseconds.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    if (realtime)
        giveUpRealtimePriority();
    running = false;
    for (auto& thread : others)
        thread.join();

    std::sort(microseconds.begin(), microseconds.end());
    const double deadline = 1.0e6 * blockSize / 48000.0;
    state.counters["realtime"] = realtime ? 1.0 : 0.0;
    state.counters["worst_us"] = microseconds.back();
    state.counters["p999_us"] =
        microseconds[static_cast<size_t>(0.999 * static_cast<double>(microseconds.size() - 1))];
    state.counters["median_us"] = microseconds[microseconds.size() / 2];
    // The most processor time one block took: far below the worst wall-clock time, the thread was
    // not running (the scheduler gave its core away), not spinning or waiting on a lock.
    state.counters["worst_cpu_us"] = *std::max_element(cpuMicroseconds.begin(), cpuMicroseconds.end());
    state.counters["over_deadline"] = static_cast<double>(
        microseconds.end() - std::upper_bound(microseconds.begin(), microseconds.end(), deadline));
}

/** A second of stereo 512-sample blocks through the controller at 1/192 octave, 48 kHz, with or
    without the compare input (a second bank, fed its own stereo signal). */
void compareInput(benchmark::State& state, bool compare)
{
    const std::atomic<float> rmsTime{50.0f};
    EQOptimizedProcessor controller(rmsTime, BandLayout(7), 2);
    controller.prepare(48000.0, 512, std::nullopt, std::nullopt, std::nullopt, compare);
    std::vector<std::vector<float>> audio(4, std::vector<float>(48000));
    uint32_t seed = 5;
    for (auto& channel : audio)
        for (auto& sample : channel)
        {
            seed = seed * 1664525u + 1013904223u;
            sample = 0.25f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
    for (auto _ : state)
        for (size_t start = 0; start + 512 <= 48000; start += 512)
        {
            const float* main[] = {audio[0].data() + start, audio[1].data() + start};
            const float* other[] = {audio[2].data() + start, audio[3].data() + start};
            controller.process(main, 512, 2, compare ? other : nullptr, compare ? 2 : 0);
        }
}

void rebuild(benchmark::State& state)
{
    const std::atomic<float> rmsTime{50.0f};
    EQOptimizedProcessor controller(rmsTime, BandLayout(7), 2);
    for (auto _ : state)
        controller.prepare(48000.0, 512);
}

// ---- summary

using benchmarkreport::Result;
using benchmarkreport::SummaryReporter;

std::string sharpName(const BankCase& c)
{
    return std::string("sharp/") + simdLevelName(c.level) + "/res" + std::to_string(c.resolution) +
           (c.channels == 1 ? "/mono" : "/stereo") + "/block" + std::to_string(c.blockSize);
}

std::string bankName(const BankCase& c)
{
    return std::string("bank/") + simdLevelName(c.level) + "/res" + std::to_string(c.resolution) +
           (c.channels == 1 ? "/mono" : "/stereo") + "/block" + std::to_string(c.blockSize);
}

void printSummary(const SummaryReporter& reporter)
{
    const auto find = [&](const std::string& name)
    {
        return reporter.find(name);
    };

    std::printf("\nArithmetic bound (8 operations per band, channel and sample):\n");
    for (const auto level : allLevels)
    {
        if (level == SimdLevel::portable || !isSimdLevelSupported(level))
            continue;
        if (const auto* r = find(std::string("arithmetic/") + simdLevelName(level)))
        {
            const double perNs = r->counters.at("operations_per_ns");
            operationsPerNanosecond[level] = perNs;
            std::printf("  %-7s %7.1f operations/ns  bound %.4f ns per band, channel and sample\n",
                        simdLevelName(level), perNs, operationsPerBandChannelSample / perNs);
        }
    }
    operationsPerNanosecond[SimdLevel::portable] = operationsPerNanosecond[SimdLevel::sse2];

    std::printf("\n%-34s %10s %12s %9s %9s\n", "bank (single precision)", "ns/b·ch·s", "x real time",
                "speed-up", "of bound");
    for (int resolution = 0; resolution < BandLayout::numResolutions; ++resolution)
        for (int channels : {2, 1})
            for (int blockSize : {64, 512, 4096})
            {
                const auto* reference =
                    find(bankName({SimdLevel::portable, resolution, channels, blockSize}));
                for (const auto level : allLevels)
                {
                    const BankCase c{level, resolution, channels, blockSize};
                    const auto* r = find(bankName(c));
                    if (r == nullptr || reference == nullptr)
                        continue;
                    const double ns = r->counters.at("ns_per_band_channel_sample");
                    const double bound = operationsPerBandChannelSample / operationsPerNanosecond[level];
                    std::printf("%-34s %10.4f %12.1f %8.2fx %8.0f%%\n", bankName(c).c_str() + 5, ns,
                                r->counters.at("realtime_factor"),
                                reference->counters.at("ns_per_band_channel_sample") / ns,
                                100.0 * bound / ns);
                }
            }

    std::printf("\n%-30s %7s %12s %12s %9s\n", "sharp bands", "stages", "band·s/s", "x real time",
                "of bound");
    for (int resolution = 0; resolution < BandLayout::numResolutions; ++resolution)
        for (const auto level : allLevels)
        {
            const BankCase c{level, resolution, 2, 512};
            if (const auto* r = find(sharpName(c)))
            {
                // The channels' mean is filtered once: the work is that of the band samples.
                const double seconds = 1.0 / r->counters.at("realtime_factor");
                const double bound = r->counters.at("band_samples") * sharpOperationsPerBandSample * 1e-9 /
                                     operationsPerNanosecond[level];
                std::printf("%-30s %7.0f %12.0f %12.1f %8.0f%%\n", sharpName(c).c_str() + 6,
                            r->counters.at("stages"), r->counters.at("band_samples"),
                            r->counters.at("realtime_factor"), 100.0 * bound / seconds);
            }
        }

    std::printf("\nDouble-precision bands, 1/192 octave stereo, blocks of 512, %s:\n",
                simdLevelName(bestSimdLevel()));
    for (const char* rate : {"48000", "96000", "192000"})
    {
        const auto* with = find(std::string("precise/") + rate + "/with");
        const auto* without = find(std::string("precise/") + rate + "/without");
        if (with != nullptr && without != nullptr)
            std::printf(
                "  %6s Hz: %4.0f bands in double precision, %7.1fx real time, %.2fx the cost of all-single\n",
                rate, with->counters.at("precise_bands"), with->counters.at("realtime_factor"),
                with->cpuTimePerIteration / without->cpuTimePerIteration);
    }

    std::printf("\n512-sample blocks at 1/192 octave, deadline 10667 us: contended against alone\n");
    for (const char* priority : {"normal", "fifo"})
    {
        const auto* alone = find(std::string("contention/") + priority + "/alone");
        const auto* contended = find(std::string("contention/") + priority + "/rebuilds-and-reads");
        if (alone == nullptr || contended == nullptr)
            continue;
        const bool realtime =
            alone->counters.at("realtime") > 0.0 && contended->counters.at("realtime") > 0.0;
        std::printf("  %-6s%s median %6.0f / %6.0f us, p99.9 %6.0f / %6.0f us, worst %6.0f / %6.0f us "
                    "(%.2fx), most processor time %4.0f / %4.0f us, over the deadline %.0f / %.0f\n",
                    priority, realtime || std::string(priority) == "normal" ? "" : " (SCHED_FIFO refused)",
                    contended->counters.at("median_us"), alone->counters.at("median_us"),
                    contended->counters.at("p999_us"), alone->counters.at("p999_us"),
                    contended->counters.at("worst_us"), alone->counters.at("worst_us"),
                    contended->counters.at("worst_us") / alone->counters.at("worst_us"),
                    contended->counters.at("worst_cpu_us"), alone->counters.at("worst_cpu_us"),
                    contended->counters.at("over_deadline"), alone->counters.at("over_deadline"));
    }
}
} // namespace

int main(int argc, char** argv)
{
    for (const auto level : allLevels)
        if (level != SimdLevel::portable && isSimdLevelSupported(level))
            benchmark::RegisterBenchmark((std::string("arithmetic/") + simdLevelName(level)).c_str(),
                                         arithmeticThroughput, level)
                ->MinTime(0.2);

    for (int resolution = 0; resolution < BandLayout::numResolutions; ++resolution)
        for (int channels : {2, 1})
            for (int blockSize : {64, 512, 4096})
                for (const auto level : allLevels)
                    if (isSimdLevelSupported(level))
                    {
                        const BankCase c{level, resolution, channels, blockSize};
                        benchmark::RegisterBenchmark(bankName(c).c_str(), bankOneSecond, c)
                            ->Unit(benchmark::kMillisecond)
                            ->MinTime(0.2);
                    }

    for (int resolution = 0; resolution < BandLayout::numResolutions; ++resolution)
        for (const auto level : allLevels)
            if (level != SimdLevel::portable && isSimdLevelSupported(level))
            {
                const BankCase c{level, resolution, 2, 512};
                benchmark::RegisterBenchmark(sharpName(c).c_str(), sharpBank, c)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.2);
            }

    for (double rate : {48000.0, 96000.0, 192000.0})
        for (bool withPrecision : {true, false})
            benchmark::RegisterBenchmark((std::string("precise/") + std::to_string(static_cast<int>(rate)) +
                                          (withPrecision ? "/with" : "/without"))
                                             .c_str(),
                                         preciseBank, rate, withPrecision)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);

    for (float rmsTime : {50.0f, 500.0f})
        benchmark::RegisterBenchmark(
            ("level-update/L" + std::to_string(static_cast<int>(rmsTime / 10))).c_str(), levelUpdate, rmsTime)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rebuild/res7", rebuild)->Unit(benchmark::kMillisecond);
    for (const bool compare : {false, true})
        benchmark::RegisterBenchmark(compare ? "compare/res7/stereo/on" : "compare/res7/stereo/off",
                                     compareInput, compare)
            ->Unit(benchmark::kMillisecond);
    for (bool realtimePriority : {false, true})
        for (bool contended : {false, true})
            benchmark::RegisterBenchmark((std::string("contention/") +
                                          (realtimePriority ? "fifo" : "normal") +
                                          (contended ? "/rebuilds-and-reads" : "/alone"))
                                             .c_str(),
                                         processUnderContention, ContentionCase{realtimePriority, contended})
                ->Unit(benchmark::kMicrosecond)
                ->Iterations(3000)
                ->UseRealTime();

    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
