// What one frame of the spectrum graph costs to paint at 1/192 octave (2169 bands at 48 kHz), at
// the editor's default size and twice it: the plain picture, and with the average and reference
// lines on. Painted into a software image, as the analyser's picture is.
#include "Editor/SpectrumGraphComponent.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace
{
struct PaintedGraph
{
    std::atomic<float> rmsTime{50.0f};
    std::shared_ptr<EQOptimizedProcessor> controller =
        std::make_shared<EQOptimizedProcessor>(rmsTime, BandLayout(7), 1);
    std::shared_ptr<DisplaySettings> settings = std::make_shared<DisplaySettings>();
    SpectrumGraphComponent graph;

    PaintedGraph(int width, int height, bool withLines)
        : graph((controller->prepare(48000.0, 512), controller), static_cast<int>(controller->getNumBands()),
                settings)
    {
        graph.setSize(width, height);
        settings->average = withLines;
        graph.timerCallback();
        // Noise with a tone, a second of it, the graph taking every update.
        std::vector<float> block(512);
        uint32_t seed = 1;
        for (int n = 0; n < 94; ++n)
        {
            for (size_t i = 0; i < block.size(); ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                block[i] = 0.1f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) +
                           0.5f * std::sin(0.13f * static_cast<float>(static_cast<size_t>(n) * 512 + i));
            }
            const float* channel = block.data();
            controller->process(&channel, 512, 1);
            graph.timerCallback();
        }
        if (withLines)
            graph.captureReference();
        graph.timerCallback();
    }
};

void paintGraph(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    PaintedGraph painted(width, height, state.range(2) != 0);
    juce::Image image(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g(image);
        painted.graph.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(image.getPixelAt(width / 2, height / 2));
    }
}
// Arguments: width, height, lines (0 plain, 1 average and reference).
BENCHMARK(paintGraph)
    ->ArgNames({"width", "height", "lines"})
    ->Args({952, 352, 0})
    ->Args({952, 352, 1})
    ->Args({1904, 704, 0})
    ->Args({1904, 704, 1})
    ->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
