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
    // Centres come from repeated multiplication: 55 Hz is stored as 54.999..., so round.
    return juce::String(static_cast<juce::int64>(std::llround(centreFrequency))) + " Hz";
}

std::vector<SpectrumGraphComponent::LabelBox>
SpectrumGraphComponent::placeLabels(const std::vector<std::pair<double, float>>& wanted, int width)
{
    constexpr float minimumGap = 4.0f;
    const juce::Font font(labelFontHeight);
    std::vector<LabelBox> boxes;
    for (const auto& [frequency, x] : wanted)
    {
        LabelBox box{frequencyLabel(frequency), 0.0f, 0.0f};
        box.width = std::ceil(font.getStringWidthFloat(box.text));
        box.left =
            std::clamp(x - box.width * 0.5f, 0.0f, std::max(static_cast<float>(width) - box.width, 0.0f));
        if (box.width > static_cast<float>(width))
            continue;
        if (!boxes.empty() && box.left < boxes.back().left + boxes.back().width + minimumGap)
            continue;
        boxes.push_back(box);
    }
    return boxes;
}

std::pair<size_t, size_t> SpectrumGraphComponent::columnBands(int x, int width, size_t numBands) noexcept
{
    const auto at = [&](int column)
    {
        return std::min(static_cast<size_t>(static_cast<double>(column) * static_cast<double>(numBands) /
                                            static_cast<double>(width)),
                        numBands - 1);
    };
    const size_t first = at(x);
    const size_t end = x + 1 >= width ? numBands : std::max(at(x + 1), first + 1);
    return {first, end};
}

void SpectrumGraphComponent::resizeBuffers(int bandCount)
{
    {
        const juce::SpinLock::ScopedLockType scopedLock(lock);
        // Read the generation first: a rebuild in between makes the next tick refresh again.
        layoutGeneration = controller->getLayoutGeneration();
        const int resolution = controller->getResolution();
        layout = controller->getBandLayout();
        levelGain = levelGainFor(resolution);
        levels.assign(static_cast<size_t>(std::max(bandCount, 0)), 0.0f);
        levelChanges.assign(levels.size(), 0.0f);
        levelUpdatesSeen = 0;
    }
}

void SpectrumGraphComponent::timerCallback()
{
    // Repaint only for something new: a new layout (other band count, rate or resolution), which
    // starts from empty buffers, or a level update of the controller (one every 10 ms or more).
    const bool newLayout =
        controller->getLayoutGeneration() != layoutGeneration || controller->getNumBands() != levels.size();
    if (newLayout)
        resizeBuffers(static_cast<int>(controller->getNumBands()));

    const auto updates = controller->getNumLevelUpdates();
    const bool newLevels = updates != levelUpdatesSeen;
    if (newLevels)
    {
        const juce::SpinLock::ScopedLockType scopedLock(lock);
        controller->getLevels(levels, levelChanges);
        levelUpdatesSeen = updates;
    }
    if (newLayout || newLevels)
    {
        ++repaintRequests;
        repaint();
    }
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

    if (levels.empty() || width <= 0)
        drawnLabels.clear();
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
    std::vector<std::pair<double, float>> wanted;
    g.setColour(juce::Colours::white);
    for (size_t i = 0; i < n && i < layout.bands.size(); i += step)
    {
        const float centre = static_cast<float>(i) * pitch + barWidth * 0.5f;
        g.fillRect(juce::Rectangle<float>(static_cast<float>(static_cast<int>(centre)),
                                          static_cast<float>(height - 5), 1.0f, 5.0f));
        wanted.emplace_back(layout.bands[i].centreFrequency, centre);
    }
    drawLabels(g, placeLabels(wanted, width), height);
}

void SpectrumGraphComponent::drawLabels(juce::Graphics& g, std::vector<LabelBox> boxes, int height) const
{
    g.setColour(juce::Colours::white);
    g.setFont(labelFontHeight);
    for (const auto& box : boxes)
        g.drawText(box.text,
                   juce::Rectangle<float>(box.left, static_cast<float>(height - 20), box.width, 20.0f),
                   juce::Justification::centred, false);
    drawnLabels = std::move(boxes);
}

void SpectrumGraphComponent::paintColumns(juce::Graphics& g, int width, int height, float bottom,
                                          float pxPerDb) const
{
    const size_t n = levels.size();
    const float perPixel = 1.0f / static_cast<float>(width);
    for (int x = 0; x < width; ++x)
    {
        // The loudest of the bands that fall on this column, so a tone reads the same wherever
        // it falls; its colour is that band's.
        const auto [first, end] = columnBands(x, width, n);
        size_t band = first;
        for (size_t candidate = first + 1; candidate < end; ++candidate)
            if (levels[candidate] > levels[band])
                band = candidate;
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
    // The first and last band at the edges, four more at a fifth, two fifths ... of the width.
    std::vector<std::pair<double, float>> wanted;
    const auto bandAt = [&](size_t band)
    {
        return layout.bands[std::min(band, layout.bands.size() - 1)].centreFrequency;
    };
    wanted.emplace_back(bandAt(0), 0.0f);
    for (int k = 2; k <= 8; k += 2)
    {
        const float centre = static_cast<float>(k) * (w1 / 10.0f);
        wanted.emplace_back(bandAt(static_cast<size_t>(centre * perPixel * static_cast<float>(n))), centre);
    }
    wanted.emplace_back(bandAt(n - 1), static_cast<float>(width));
    drawLabels(g, placeLabels(wanted, width), height);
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
