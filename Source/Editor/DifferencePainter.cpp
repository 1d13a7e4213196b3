#include "Editor/DifferencePainter.h"

#include "Editor/BarsPainter.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The difference view's scale: +24 dB at the top, -24 dB at the bottom. */
const SpectrumGeometry::Scale differenceScale{24.0f, 48.0f};
} // namespace

void DifferencePainter::paint(juce::Graphics& g, const GraphPicture& picture, GraphTextPainter& text,
                              int width, int height, const juce::StringArray& statusWords)
{
    const float pxPerDb = differenceScale.pixelsPerDecibel(height);
    const float zero = differenceScale.y(0.0f, pxPerDb);
    const auto shape = SpectrumGeometry::barsFor(width, picture.numBands());
    const auto span = [&](size_t band)
    {
        const float y = differenceScale.y(
            std::clamp(picture.differenceDecibels(band), differenceScale.bottom(), differenceScale.top),
            pxPerDb);
        return std::make_pair(std::min(y, zero), std::max(std::abs(y - zero), 1.0f));
    };
    if (shape.columns)
        for (int x = 0; x < width; ++x)
        {
            const size_t band = picture.columnBand(x, width);
            const auto [top, extent] = span(band);
            g.setColour(BarsPainter::bandColour(picture, band));
            g.fillRect(juce::Rectangle<float>(static_cast<float>(x), top, 1.0f, extent));
        }
    else
        for (size_t band = 0; band < picture.numBands(); ++band)
        {
            const auto [top, extent] = span(band);
            g.setColour(BarsPainter::bandColour(picture, band));
            g.fillRect(juce::Rectangle<float>(static_cast<float>(band) * (shape.barWidth + shape.gap), top,
                                              shape.barWidth, extent));
        }
    g.setColour(juce::Colours::white.withAlpha(0.6f));
    g.fillRect(juce::Rectangle<float>(0.0f, static_cast<float>(static_cast<int>(zero)),
                                      static_cast<float>(width), 1.0f));
    text.paintFrequencyAxis(g, picture.getLayout(), shape, width, height, picture.noteAxis());
    text.paintDecibelScale(g, differenceScale, pxPerDb, height);
    text.paintStatus(g, statusWords, width);
}
