// What one frame of the spectrum graph costs to paint at 1/192 octave (2169 bands at 48 kHz), at
// the editor's default size and twice it: the plain picture, and with the average and reference
// lines on. Painted into a software image, as the analyser's picture is. And a whole frame of new
// levels (the graph taking an update, then painting) in the bars view against the spectrogram
// view, which colours one new row per update and draws its history as an image.
#include "Editor/SpectrumGraphComponent.h"
#include "Instances/LinkedInstances.h"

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

    PaintedGraph(int width, int height, bool withLines, bool spectrogram = false)
        : graph((controller->prepare(48000.0, 512), controller), static_cast<int>(controller->getNumBands()),
                settings)
    {
        settings->spectrogram = spectrogram;
        settings->spectrogramSpan = 0; // 5 s: a second of audio fills a fifth of the picture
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

void frameOfNewLevels(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    PaintedGraph painted(width, height, false, state.range(2) != 0);
    double now = 0.0;
    painted.graph.setClock([&now] { return now; });
    juce::Image image(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    std::vector<float> block(480);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.5f * std::sin(0.13f * static_cast<float>(i));
    const float* channel = block.data();
    for (auto _ : state)
    {
        state.PauseTiming();
        painted.controller->process(&channel, 480, 1); // one level update
        now += 0.01;
        state.ResumeTiming();
        painted.graph.timerCallback();
        juce::Graphics g(image);
        painted.graph.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(image.getPixelAt(width / 2, height / 2));
    }
}
/** The paint with other instances drawn: seven more controllers at 1/192 octave, each registered as
    an instance, fed noise, and linked to the graph, against none. */
void paintWithLinked(benchmark::State& state)
{
    const int width = 1904, height = 704;
    const auto others = static_cast<size_t>(state.range(0));
    PaintedGraph painted(width, height, false);
    std::atomic<float> rmsTime{50.0f};
    std::vector<std::shared_ptr<EQOptimizedProcessor>> controllers;
    std::vector<uint64_t> ids;
    std::vector<DisplaySettings::Link> names;
    std::vector<float> block(512);
    uint32_t seed = 9;
    for (size_t n = 0; n < others; ++n)
    {
        controllers.push_back(std::make_shared<EQOptimizedProcessor>(rmsTime, BandLayout(7), 1));
        controllers.back()->prepare(48000.0, 512);
        for (int k = 0; k < 20; ++k)
        {
            for (auto& sample : block)
            {
                seed = seed * 1664525u + 1013904223u;
                sample = 0.1f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
            }
            const float* channel = block.data();
            controllers.back()->process(&channel, 512, 1);
        }
        ids.push_back(LinkedInstances::shared().add(controllers.back()));
        names.push_back({LinkedInstances::shared().identityOf(ids.back()), {}});
    }
    painted.settings->setLinked(names);
    // A new update of its own makes the graph take the others' levels.
    const float* channel = block.data();
    painted.controller->process(&channel, 512, 1);
    painted.graph.timerCallback();
    juce::Image image(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g(image);
        painted.graph.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(image.getPixelAt(width / 2, height / 2));
    }
    state.counters["lines"] = static_cast<double>(painted.graph.getLinkedLines().size());
    for (const auto id : ids)
        LinkedInstances::shared().remove(id);
}
BENCHMARK(paintWithLinked)->ArgName("others")->Arg(0)->Arg(7)->Unit(benchmark::kMicrosecond);

// Arguments: width, height, view (0 bars, 1 spectrogram).
BENCHMARK(frameOfNewLevels)
    ->ArgNames({"width", "height", "spectrogram"})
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
