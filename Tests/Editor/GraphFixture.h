#pragma once

#include "Editor/SpectrumGraphComponent.h"

#include "LayoutHelpers.h"
#include "TestSignals.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

/** A real controller and bank fed with audio, and a graph drawing its levels into an image. */
struct GraphFixture
{
    std::atomic<float> rmsTime{50.0f};
    std::shared_ptr<EQOptimizedProcessor> controller;
    double sampleRate = 44100.0;

    explicit GraphFixture(int resolution, double rate = 44100.0, float rmsTimeMs = 50.0f)
        : controller(std::make_shared<EQOptimizedProcessor>(rmsTime, BandLayout(resolution), 1)),
          sampleRate(rate)
    {
        rmsTime = rmsTimeMs;
        controller->prepare(rate, 512);
    }

    void feed(const std::vector<float>& samples, int blockSize = 512)
    {
        for (size_t start = 0; start + static_cast<size_t>(blockSize) <= samples.size();
             start += static_cast<size_t>(blockSize))
        {
            const float* channel = samples.data() + start;
            controller->process(&channel, blockSize, 1);
        }
    }

    /** Uniform noise of the given peak amplitude. */
    static std::vector<float> noise(size_t count, float amplitude, uint32_t seed = 99)
    {
        std::vector<float> samples(count);
        for (auto& s : samples)
        {
            seed = seed * 1664525u + 1013904223u;
            s = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
        return samples;
    }

    /** Feeds the samples a tenth of a second at a time (in blocks of 480), the graph's clock
        moving on by as much and the graph taking the levels after each; afterEach gets the start
        of each tenth fed. */
    void feedGraph(SpectrumGraphComponent& graph, const std::vector<float>& samples, double& now,
                   const std::function<void(size_t)>& afterEach = {})
    {
        const auto tenth = static_cast<size_t>(sampleRate / 10.0);
        for (size_t start = 0; start + tenth <= samples.size(); start += tenth)
        {
            feed(std::vector<float>(samples.begin() + static_cast<long>(start),
                                    samples.begin() + static_cast<long>(start + tenth)),
                 480);
            now += 0.1;
            graph.timerCallback();
            if (afterEach)
                afterEach(start);
        }
    }

    static juce::Image render(juce::Component& component)
    {
        juce::Image image(juce::Image::ARGB, std::max(component.getWidth(), 1),
                          std::max(component.getHeight(), 1), true, juce::SoftwareImageType());
        juce::Graphics g(image);
        component.paintEntireComponent(g, false);
        return image;
    }
};

/** Helpers the graph's tests share. */
namespace graphtest
{
inline juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> position,
                                     juce::ModifierKeys modifiers = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                            &component, now, position, now, 1, false);
}

/** The pixels at which two pictures of the same size differ. */
inline std::vector<juce::Point<int>> differences(const juce::Image& a, const juce::Image& b)
{
    std::vector<juce::Point<int>> points;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                points.emplace_back(x, y);
    return points;
}

using layouthelpers::bandNearest;
} // namespace graphtest
