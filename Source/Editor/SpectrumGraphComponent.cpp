#include "Editor/SpectrumGraphComponent.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour backgroundColour(0xff080808);
constexpr float topDecibels = 10.0f;
constexpr float decibelRange = 80.0f;
constexpr float silenceDecibels = -100.0f;
constexpr float labelFontHeight = 9.0f;
} // namespace

SpectrumGraphComponent::SpectrumGraphComponent(std::shared_ptr<EQOptimizedProcessor> sharedController,
                                               int bandCount)
    : controller(std::move(sharedController))
{
    resizeBuffers(bandCount);
    setOpaque(true);
    startTimer(5);
}

SpectrumGraphComponent::~SpectrumGraphComponent()
{
    stopTimer();
}

float SpectrumGraphComponent::levelGainFor(int resolution) noexcept
{
    static constexpr float gains[BandLayout::numResolutions] = {
        1.0f, 1.7320508f, 2.4494898f, 3.4641016f, 4.8989797f, 6.9282031f, 9.7979593f, 13.856406f};
    return gains[std::clamp(resolution, 0, BandLayout::numResolutions - 1)];
}

juce::String SpectrumGraphComponent::frequencyLabel(double centreFrequency)
{
    return juce::String(static_cast<juce::int64>(centreFrequency)) + " Hz";
}

void SpectrumGraphComponent::resizeBuffers(int bandCount)
{
    {
        const juce::SpinLock::ScopedLockType scopedLock(lock);
        // Read the generation first: a rebuild in between makes the next paint refresh again.
        layoutGeneration = controller->getLayoutGeneration();
        const int resolution = controller->getResolution();
        layout = controller->getBandLayout();
        levelGain = levelGainFor(resolution);
        levels.assign(static_cast<size_t>(std::max(bandCount, 0)), 0.0f);
        levelChanges.assign(levels.size(), 0.0f);
    }
    repaint();
}

void SpectrumGraphComponent::timerCallback()
{
    {
        const juce::SpinLock::ScopedLockType scopedLock(lock);
        controller->getLevels(levels, levelChanges);
    }
    repaint();
}

void SpectrumGraphComponent::resized()
{
}

juce::Colour SpectrumGraphComponent::bandColour(size_t band) const
{
    const float change = std::abs(levelChanges[band]);
    const float hue = static_cast<float>(band) * 0.75f / static_cast<float>(levels.size());
    return juce::Colour(hue, 0.25f + 75.0f * change, 0.1f + 100.0f * change, static_cast<juce::uint8>(255));
}

float SpectrumGraphComponent::barTop(size_t band, float pxPerDb) const
{
    const float value = levels[band] * levelGain;
    const float decibels =
        value > 0.0f ? std::max(20.0f * std::log10(value), silenceDecibels) : silenceDecibels;
    return (topDecibels - decibels) * pxPerDb;
}

void SpectrumGraphComponent::paint(juce::Graphics& g)
{
    // A new layout (other band count, rate or resolution) resets the buffers; this frame has no bars.
    const auto bandCount = controller->getNumBands();
    if (bandCount != levels.size() || controller->getLayoutGeneration() != layoutGeneration)
        resizeBuffers(static_cast<int>(bandCount));

    const int width = getWidth();
    const int height = getHeight();
    g.fillAll(backgroundColour);

    const float scaleHeight = static_cast<float>(std::max(height, 2));
    const float bottom = scaleHeight;
    const float pxPerDb = (scaleHeight - 1.0f) / decibelRange;

    const auto n = static_cast<float>(levels.size());
    if (!levels.empty() && width > 0)
    {
        const float w = static_cast<float>(width);
        const float slot = w / n;
        const float gap = slot >= 4.0f ? w * 0.2f / n : 0.0f;
        if (gap != 0.0f)
        {
            float barWidth = (w - (n - 1.0f) * gap) / n;
            if (!(barWidth > 0.0f))
                barWidth = 0.0f;
            paintBars(g, width, height, gap, barWidth, bottom, pxPerDb);
        }
        else
        {
            paintColumns(g, width, height, bottom, pxPerDb);
        }
    }

    paintDecibelScale(g, pxPerDb);
}

void SpectrumGraphComponent::paintBars(juce::Graphics& g, int width, int height, float gap, float barWidth,
                                       float bottom, float pxPerDb) const
{
    const float pitch = barWidth + gap;
    const size_t n = levels.size();
    for (size_t i = 0; i < n; ++i)
    {
        const float top = barTop(i, pxPerDb);
        const float barHeight = std::max(bottom - top, 0.0f);
        g.setColour(bandColour(i));
        g.fillRect(juce::Rectangle<float>(static_cast<float>(i) * pitch, top, barWidth, barHeight));
    }

    // Labels about 100 pixels apart.
    const size_t step = static_cast<size_t>(
        std::max(1, static_cast<int>(static_cast<float>(n) * 100.0f / static_cast<float>(width))));
    g.setFont(labelFontHeight);
    for (size_t i = 0; i < n && i < layout.bands.size(); i += step)
    {
        g.setColour(juce::Colours::white);
        const float centre = static_cast<float>(i) * pitch + barWidth * 0.5f;
        g.fillRect(juce::Rectangle<float>(static_cast<float>(static_cast<int>(centre)),
                                          static_cast<float>(height - 5), 1.0f, 5.0f));
        g.drawText(frequencyLabel(layout.bands[i].centreFrequency), static_cast<int>(centre - 40.0f),
                   height - 20, 80, 20, juce::Justification::centred, true);
    }
}

void SpectrumGraphComponent::paintColumns(juce::Graphics& g, int width, int height, float bottom,
                                          float pxPerDb) const
{
    const size_t n = levels.size();
    const float perPixel = 1.0f / static_cast<float>(width);
    for (int x = 0; x < width; ++x)
    {
        const auto band =
            std::min(static_cast<size_t>(static_cast<float>(x) * perPixel * static_cast<float>(n)), n - 1);
        const float top = barTop(band, pxPerDb);
        g.setColour(bandColour(band));
        if (top < bottom)
            g.fillRect(juce::Rectangle<float>(static_cast<float>(x), top, 1.0f, bottom - top));
    }

    g.setColour(juce::Colours::white);
    g.setFont(labelFontHeight);
    const float w1 = static_cast<float>(width - 1);
    for (int k = 0; k < 10; ++k)
        g.fillRect(juce::Rectangle<float>(
            static_cast<float>(static_cast<int>(w1 / 22050.0f * 2205.0f * static_cast<float>(k))),
            static_cast<float>(height - 5), 1.0f, 5.0f));

    if (layout.bands.empty())
        return;
    const auto labelOf = [this](size_t band)
    {
        return frequencyLabel(layout.bands[std::min(band, layout.bands.size() - 1)].centreFrequency);
    };
    g.drawText(labelOf(0), 10, height - 20, 40, 20, juce::Justification::left, true);
    g.drawText(labelOf(n - 1), width - 50, height - 20, 40, 20, juce::Justification::right, true);
    for (int k = 2; k <= 8; k += 2)
    {
        const float centre = static_cast<float>(k) * (w1 / 10.0f);
        const auto band = static_cast<size_t>(centre * perPixel * static_cast<float>(n));
        g.drawText(labelOf(band), static_cast<int>(centre - 40.0f), height - 20, 80, 20,
                   juce::Justification::centred, true);
    }
}

void SpectrumGraphComponent::paintDecibelScale(juce::Graphics& g, float pxPerDb)
{
    g.setColour(juce::Colours::white);
    const float tenDb = 10.0f * pxPerDb;
    for (int k = 1; k <= 8; ++k)
        g.fillRect(juce::Rectangle<float>(
            0.0f, static_cast<float>(static_cast<int>(static_cast<float>(k) * tenDb)), 5.0f, 1.0f));
    g.fillRect(juce::Rectangle<float>(0.0f, static_cast<float>(static_cast<int>(tenDb)), 15.0f, 1.0f));

    g.setFont(labelFontHeight);
    const auto label = [&g](const char* text, int x, float y)
    {
        g.drawText(text, x, static_cast<int>(y), 40, 20, juce::Justification::left, true);
    };
    label("0 dB", 25, tenDb - 10.0f);
    label("-20 dB", 15, 30.0f * pxPerDb - 11.0f);
    label("-40 dB", 15, 50.0f * pxPerDb - 11.0f);
    label("-60 dB", 15, 70.0f * pxPerDb - 11.0f);
}
