#include "Editor/BarsPainter.h"

#include "Editor/GraphLinePainter.h"
#include "Editor/GraphReadout.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour peakMarkColour(0xffe8e8e8);
const juce::Colour averageLineColour(0xffffd040);
const juce::Colour referenceLineColour(0xff40d0ff);
const juce::Colour compareLineColour(0xffff6ad5);
const juce::Colour correlationLineColour(0xfff0f0f0);
/** The linked instances' lines, in the order they were linked. */
const juce::uint32 linkedLineColours[] = {0xff80ff80, 0xffffa040, 0xffa0a0ff, 0xffff7070,
                                          0xff70ffff, 0xffffff70, 0xffd070ff, 0xffc0c0c0};

float barTop(const GraphPicture& picture, size_t band, float pxPerDb)
{
    return picture.getScale().y(picture.drawnDecibels(band), pxPerDb);
}

void paintBars(juce::Graphics& g, const GraphPicture& picture, const SpectrumGeometry::Bars& shape,
               float bottom, float pxPerDb)
{
    const float pitch = shape.barWidth + shape.gap;
    for (size_t band = 0; band < picture.numBands(); ++band)
    {
        const float top = barTop(picture, band, pxPerDb);
        g.setColour(BarsPainter::bandColour(picture, band));
        g.fillRect(juce::Rectangle<float>(static_cast<float>(band) * pitch, top, shape.barWidth,
                                          std::max(bottom - top, 0.0f)));
    }
}

void paintColumns(juce::Graphics& g, const GraphPicture& picture, int width, float bottom, float pxPerDb)
{
    for (int x = 0; x < width; ++x)
    {
        // The loudest of the bands that fall on this column, so a tone reads the same wherever
        // it falls; its colour is that band's.
        const size_t band = picture.columnBand(x, width);
        const float top = barTop(picture, band, pxPerDb);
        g.setColour(BarsPainter::bandColour(picture, band));
        if (top < bottom)
            g.fillRect(juce::Rectangle<float>(static_cast<float>(x), top, 1.0f, bottom - top));
    }
}

void paintLine(juce::Graphics& g, const GraphPicture& picture, const std::vector<float>& decibels,
               juce::Colour colour, const SpectrumGeometry::Bars& shape, int width, float pxPerDb)
{
    g.setColour(colour);
    GraphLinePainter::paintLine(g, shape, width, picture.numBands(), picture.getScale(), pxPerDb,
                                [&](size_t band) { return picture.lineDecibels(decibels, band); });
}

/** None for a band that has shown nothing above silence. */
void paintMarks(juce::Graphics& g, const GraphPicture& picture, const PeakHold& hold, juce::Colour colour,
                const SpectrumGeometry::Bars& shape, int width, float pxPerDb)
{
    const double now = picture.pictureTime();
    g.setColour(colour);
    GraphLinePainter::paintMarks(g, shape, width, picture.numBands(), picture.getScale(), pxPerDb,
                                 [&](size_t band) { return hold.markAt(band, now); });
}

/** The band correlation as a line on a scale of its own: +1 at the top, 0 in the middle, -1 at
    the top of the frequency axis, with a dotted zero line; broken where a band has none. */
void paintCorrelationLine(juce::Graphics& g, const GraphPicture& picture, const SpectrumGeometry::Bars& shape,
                          int width, float bottom)
{
    const auto& correlation = picture.getBandCorrelation();
    const size_t n = correlation.size();
    const float middle = std::max(bottom - static_cast<float>(GraphTextPainter::axisHeight), 2.0f) / 2.0f;
    g.setColour(juce::Colour(0x60ffffff));
    const float dashes[] = {3.0f, 4.0f};
    g.drawDashedLine(juce::Line<float>(0.0f, middle, static_cast<float>(width), middle), dashes, 2, 1.0f);
    g.setColour(correlationLineColour);
    juce::Path line;
    bool drawing = false;
    for (size_t band = 0; band < n; ++band)
    {
        if (!std::isfinite(correlation[band]))
        {
            drawing = false;
            continue;
        }
        const float x = SpectrumGeometry::bandX(static_cast<double>(band), shape, width, n);
        const float y = middle * (1.0f - juce::jlimit(-1.0f, 1.0f, correlation[band]));
        if (drawing)
            line.lineTo(x, y);
        else
            line.startNewSubPath(x, y);
        drawing = true;
    }
    g.strokePath(line, juce::PathStrokeType(1.5f));
}

void paintPeakLabels(juce::Graphics& g, const GraphPicture& picture, GraphTextPainter& text,
                     const SpectrumGeometry::Bars& shape, int width, int height, float pxPerDb)
{
    const size_t n = std::min(picture.numBands(), picture.getLayout().bands.size());
    std::vector<PeakLabels::Wanted> wanted;
    for (const auto& peak : picture.labelledPeaks())
        wanted.push_back(
            {PeakLabels::text(peak.frequency, GraphReadout::frequencyText(peak.frequency).toStdString()),
             SpectrumGeometry::bandX(static_cast<double>(peak.band), shape, width, n),
             barTop(picture, peak.band, pxPerDb)});
    const juce::Font font(GraphTextPainter::labelFontHeight);
    std::vector<PeakLabels::Box> obstacles;
    for (const auto& backing : text.getBackings())
        obstacles.push_back({{}, backing.getX(), backing.getY(), backing.getWidth(), backing.getHeight()});
    for (const auto& area : text.getCovered())
        obstacles.push_back({{}, area.getX(), area.getY(), area.getWidth(), area.getHeight()});
    text.paintPeakLabels(
        g, PeakLabels::place(
               wanted, static_cast<float>(width), 0.0f, static_cast<float>(height), font.getHeight(),
               [&font](const std::string& label) { return font.getStringWidthFloat(juce::String(label)); },
               obstacles));
}
} // namespace

juce::Colour BarsPainter::correlationColour(float correlation)
{
    // Green for +1 (mono-like), grey for 0 (wide), red for -1 (out of phase).
    const float c = juce::jlimit(-1.0f, 1.0f, correlation);
    const juce::Colour grey(0xff8a8a8a);
    return c >= 0.0f ? grey.interpolatedWith(juce::Colour(0xff40d070), c)
                     : grey.interpolatedWith(juce::Colour(0xffe04040), -c);
}

juce::Colour BarsPainter::bandColour(const GraphPicture& picture, size_t band)
{
    const auto n = picture.numBands();
    const auto& correlation = picture.getBandCorrelation();
    if (picture.correlationAsColour() && band < correlation.size() && std::isfinite(correlation[band]))
        return correlationColour(correlation[band]);
    const auto colour =
        picture.steadyColour()
            ? SpectrumGeometry::steadyBandColour(band, n, picture.drawnDecibels(band), picture.getScale())
            : SpectrumGeometry::bandColour(band, n, picture.getLevelChanges()[band]);
    return juce::Colour(colour.hue, colour.saturation, colour.brightness, static_cast<juce::uint8>(255));
}

void BarsPainter::paint(juce::Graphics& g, const GraphPicture& picture, GraphTextPainter& text, int width,
                        int height, const juce::StringArray& statusWords)
{
    const auto& scale = picture.getScale();
    const float bottom = static_cast<float>(std::max(height, 2));
    const float pxPerDb = scale.pixelsPerDecibel(height);
    const size_t n = picture.numBands();
    const auto& nominal = picture.getNominalLayout();
    if (n > 0 && width > 0)
    {
        const auto shape = SpectrumGeometry::barsFor(width, n);
        if (shape.columns)
            paintColumns(g, picture, width, bottom, pxPerDb);
        else
            paintBars(g, picture, shape, bottom, pxPerDb);
        if (picture.peaksShown() && picture.getPeakHold().size() == n)
            paintMarks(g, picture, picture.getPeakHold(), peakMarkColour, shape, width, pxPerDb);
        if (picture.getAverageDecibels().size() == n)
            paintLine(g, picture, picture.getAverageDecibels(), averageLineColour, shape, width, pxPerDb);
        if (picture.getReferenceDecibels().size() == n)
            paintLine(g, picture, picture.getReferenceDecibels(), referenceLineColour, shape, width, pxPerDb);
        const auto& linked = picture.getLinkedDecibels();
        for (size_t line = 0; line < linked.size(); ++line)
            if (linked[line].size() == n)
                paintLine(g, picture, linked[line],
                          juce::Colour(linkedLineColours[line % std::size(linkedLineColours)]), shape, width,
                          pxPerDb);
        if (picture.getCompareDecibels().size() == n)
        {
            paintLine(g, picture, picture.getCompareDecibels(), compareLineColour, shape, width, pxPerDb);
            if (picture.peaksShown() && picture.getComparePeakHold().size() == n)
                paintMarks(g, picture, picture.getComparePeakHold(), compareLineColour, shape, width,
                           pxPerDb);
        }
        if (picture.getBandCorrelation().size() == n && !picture.correlationAsColour())
            paintCorrelationLine(g, picture, shape, width, bottom);
        // The axis and labels over everything drawn, so they stay readable.
        text.paintFrequencyAxis(g, picture.getLayout(), shape, width, height, picture.noteAxis());
    }
    else if (width > 0 && !nominal.bands.empty())
    {
        // No audio yet (the host has not started it): the frequency axis of the grid as it would
        // be at 48 kHz, so the graph is never blank.
        text.paintFrequencyAxis(g, nominal, SpectrumGeometry::barsFor(width, nominal.bands.size()), width,
                                height, picture.noteAxis());
    }
    else
        text.forgetLabels();
    text.paintDecibelScale(g, scale, pxPerDb, height);
    text.paintStatus(g, statusWords, width);
    // Peak labels last, clear of every other text.
    if (picture.peakLabelCount() > 0 && n > 0 && width > 0)
        paintPeakLabels(g, picture, text, SpectrumGeometry::barsFor(width, n), width, height, pxPerDb);
}
