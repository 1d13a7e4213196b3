/*
 * Keeps a scrolling picture of levels over time. A reset fixes the size and the time span; each
 * add then turns elapsed time into rows, written into a level array and an image that share one
 * row numbering. The head index steps backwards through that ring, and painting and lookup both
 * start from it, so what is read at a pixel is what is drawn there. Colours come from the stored
 * levels, which lets a new scale repaint the old rows.
 */
#include "Editor/Spectrogram.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
/** The viridis map at nine evenly spaced points (its published anchor colours). */
constexpr std::array<juce::uint32, 9> viridis{0xff440154, 0xff472c7a, 0xff3b518b, 0xff2c718e, 0xff21908d,
                                              0xff27ad81, 0xff5cc863, 0xffaadc32, 0xfffde725};
} // namespace

juce::Colour Spectrogram::colourAt(float fraction) noexcept
{
    // NaN and infinities take the bottom colour, since clamping would let a NaN through to the
    // index.
    const float clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    const float scaled = clamped * static_cast<float>(viridis.size() - 1);
    // A fraction of 0.3 scales to 2.4: entry 2 blended 0.4 of the way to entry 3. At 1 the index
    // is held at 7, so entry 8 still exists as its partner.
    const auto index = std::min(static_cast<size_t>(scaled), viridis.size() - 2);
    return juce::Colour(viridis[index])
        .interpolatedWith(juce::Colour(viridis[index + 1]), scaled - static_cast<float>(index));
}

juce::Colour Spectrogram::colourOf(float decibels, const SpectrumGeometry::Scale& scale) noexcept
{
    return colourAt((decibels - scale.bottom()) / scale.range);
}

double Spectrogram::timeLabelStep(double pixelsPerSecond, double minimumPixels) noexcept
{
    constexpr double steps[] = {1.0,   2.0,   5.0,    10.0,   20.0,   30.0,    60.0,   120.0,
                                300.0, 600.0, 1800.0, 3600.0, 7200.0, 10800.0, 21600.0};
    // At 3 pixels per second and a minimum of 50, 10 s gives 30 pixels and 20 s gives 60, so the
    // step is 20.
    for (const double step : steps)
        if (step * pixelsPerSecond >= minimumPixels)
            return step;
    return steps[std::size(steps) - 1];
}

void Spectrogram::reset(int newWidth, int newHeight, double newSeconds, const SpectrumGeometry::Scale& scale)
{
    width = std::max(newWidth, 0);
    height = std::max(newHeight, 0);
    seconds = newSeconds > 0.0 ? newSeconds : 1.0;
    head = 0;
    rowsAdded = 0;
    pendingSeconds = 0.0;
    decibels.assign(static_cast<size_t>(width) * static_cast<size_t>(height),
                    SpectrumGeometry::silenceDecibels);
    image = width > 0 && height > 0
                ? juce::Image(juce::Image::RGB, width, height, false, juce::SoftwareImageType())
                : juce::Image();
    if (image.isValid())
        image.clear(image.getBounds(), colourOf(SpectrumGeometry::silenceDecibels, scale));
}

int Spectrogram::add(const std::vector<float>& columnDecibels, double elapsedSeconds,
                     const SpectrumGeometry::Scale& scale)
{
    if (!image.isValid() || columnDecibels.size() < static_cast<size_t>(width) || !(elapsedSeconds > 0.0))
        return 0;
    pendingSeconds += elapsedSeconds;
    const double rowTime = secondsPerRow();
    // A long gap fills the whole picture at most.
    const auto due =
        static_cast<int>(std::min(std::floor(pendingSeconds / rowTime), static_cast<double>(height)));
    // With 0.1 s per row, 0.25 s adds two rows and carries 0.05 s over. Whole rows beyond the
    // picture's height are dropped, not carried.
    pendingSeconds = std::fmod(pendingSeconds, rowTime);
    for (int n = 0; n < due; ++n)
    {
        // Adding the height first keeps the remainder from going negative: in 100 rows, 0 steps to
        // 99.
        head = (head + height - 1) % height;
        std::copy_n(columnDecibels.begin(), width,
                    decibels.begin() + static_cast<long>(head) * static_cast<long>(width));
        // Reads the levels just copied, so it must follow the copy.
        colourRow(head, scale);
        rowsAdded = std::min(rowsAdded + 1, height);
    }
    return due;
}

void Spectrogram::recolour(const SpectrumGeometry::Scale& scale)
{
    for (int row = 0; row < height; ++row)
        colourRow(row, scale);
}

void Spectrogram::colourRow(int row, const SpectrumGeometry::Scale& scale)
{
    const juce::Image::BitmapData pixels(image, 0, row, width, 1, juce::Image::BitmapData::writeOnly);
    const float* values = decibels.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x)
        pixels.setPixelColour(x, 0, colourOf(values[x], scale));
}

void Spectrogram::paint(juce::Graphics& g, juce::Point<int> topLeft) const
{
    if (!image.isValid())
        return;
    // The ring from head down is the top of the picture, the rows before head follow it.
    // Unscaled copies of opaque pixels: the renderer's fastest path.
    const int firstPart = height - head;
    g.drawImageAt(image.getClippedImage({0, head, width, firstPart}), topLeft.x, topLeft.y);
    if (head > 0)
        g.drawImageAt(image.getClippedImage({0, 0, width, head}), topLeft.x, topLeft.y + firstPart);
}

std::optional<std::pair<float, double>> Spectrogram::valueAt(int x, int y) const noexcept
{
    if (x < 0 || x >= width || y < 0 || y >= rowsAdded)
        return std::nullopt;
    // Row y of the picture lies y rows after head, wrapping at the ring's end as the two painted
    // pieces do.
    const int row = (head + y) % height;
    return std::make_pair(
        decibels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)],
        static_cast<double>(y) * secondsPerRow());
}
