#include "Editor/SpectrogramView.h"

#include "Analysis/SmoothedLevels.h"

#include <algorithm>

void SpectrogramView::reset(const GraphPicture& picture, int graphWidth, int graphHeight, bool always)
{
    const bool shown = picture.spectrogramShown();
    const int width = shown ? graphWidth : 0;
    const int height = shown ? std::max(graphHeight - GraphTextPainter::axisHeight, 0) : 0;
    if (always || width != spectrogram.getWidth() || height != spectrogram.getHeight())
    {
        spectrogram.reset(width, height, picture.spectrogramSeconds(), picture.getScale());
        lastTime = -1.0;
    }
}

void SpectrogramView::addRows(const GraphPicture& picture, double now)
{
    // The time since the last levels, a level update's at the start; a long pause (the audio
    // stopped) counts as a quarter of a second, so the picture does not fill with one row's levels.
    constexpr double firstInterval = static_cast<double>(SmoothedLevels::updateIntervalMs) / 1000.0;
    const double elapsed = lastTime < 0.0 ? firstInterval : std::min(now - lastTime, 0.25);
    lastTime = now;
    if (spectrogram.getWidth() > 0 && picture.numBands() == picture.getLayout().bands.size() &&
        picture.numBands() > 0)
    {
        // The levels are worked out into columns only for an update that makes a row (a row
        // spans many updates when the picture covers a long time).
        if (spectrogram.wouldAddRow(elapsed))
            spectrogram.add(picture.columnDecibels(spectrogram.getWidth()), elapsed, picture.getScale());
        else
            spectrogram.addTime(elapsed);
    }
}

void SpectrogramView::paint(juce::Graphics& g, const GraphPicture& picture, GraphTextPainter& text, int width,
                            int height, const juce::StringArray& statusWords) const
{
    const int areaHeight = std::max(height - GraphTextPainter::axisHeight, 0);
    spectrogram.paint(g, {0, 0});
    const auto& nominal = picture.getNominalLayout();
    if (picture.numBands() > 0)
        text.paintFrequencyAxis(g, picture.getLayout(), SpectrumGeometry::barsFor(width, picture.numBands()),
                                width, height, picture.noteAxis());
    else if (!nominal.bands.empty())
        text.paintFrequencyAxis(g, nominal, SpectrumGeometry::barsFor(width, nominal.bands.size()), width,
                                height, picture.noteAxis());
    else
        text.forgetLabels();
    // The analyser's whole input: seconds from its start, the picture's time at the top.
    text.paintTimeAxis(g, picture.spectrogramSeconds(), areaHeight,
                       picture.showsWholeSpectrogram() ? std::optional<double>(lastTime) : std::nullopt);
    text.paintColourBar(g, picture.getScale(), width, areaHeight);
    text.paintStatus(g, statusWords, width);
}
