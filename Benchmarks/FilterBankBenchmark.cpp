// One second of stereo 48 kHz noise through the filter bank of every resolution, in host-sized
// blocks. Reports the cost per band, channel and sample, and the real-time factor (seconds of audio
// analysed per second of processing).
#include "Engine/WideIIRFilter.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;
constexpr int blockSize = 512;
constexpr int numSamples = 48000;

void filterBankOneSecond(benchmark::State& state)
{
    const int resolution = static_cast<int>(state.range(0));
    BandLayout layout(resolution);
    layout.computeBands(sampleRate);
    auto bank = createFilterBank(layout);
    bank->setRmsTime(50.0f);
    for (size_t band = 0; band < layout.bands.size(); ++band)
        bank->setBandCoefficients(band, layout.bands[band].coefficients);

    std::mt19937 random(1);
    std::uniform_real_distribution<float> amplitude(-1.0f, 1.0f);
    std::vector<std::vector<float>> audio(numChannels, std::vector<float>(numSamples));
    for (auto& channel : audio)
        for (auto& sample : channel)
            sample = amplitude(random);

    for (auto _ : state)
    {
        for (int start = 0; start < numSamples; start += blockSize)
        {
            const float* channels[numChannels] = {audio[0].data() + start, audio[1].data() + start};
            bank->process(channels, std::min(blockSize, numSamples - start), numChannels);
        }
        benchmark::ClobberMemory();
    }

    const double bands = static_cast<double>(layout.bands.size());
    const double work = bands * numChannels * numSamples;
    state.counters["bands"] = bands;
    state.counters["ns_per_band_channel_sample"] =
        benchmark::Counter(work * static_cast<double>(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(filterBankOneSecond)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
