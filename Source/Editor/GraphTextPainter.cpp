#include "Editor/GraphTextPainter.h"

#include "Editor/Spectrogram.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour backing(0xff080808); // the graph's background
} // namespace

void GraphTextPainter::begin()
{
    backings.clear();
    peakLabels.clear();
    colourBar = {};
}

void GraphTextPainter::forgetLabels()
{
    labels.clear();
}

void GraphTextPainter::paintBarsAxis(juce::Graphics& g, const BandLayout& axisLayout, int width, int height,
                                     float gap, float barWidth)
{
    // Labels about 100 pixels apart.
    const float pitch = barWidth + gap;
    const size_t n = axisLayout.bands.size();
    const size_t step = static_cast<size_t>(
        std::max(1, static_cast<int>(static_cast<float>(n) * 100.0f / static_cast<float>(width))));
    std::vector<std::pair<double, float>> wanted;
    g.setColour(juce::Colours::white);
    for (size_t i = 0; i < n; i += step)
    {
        const float centre = static_cast<float>(i) * pitch + barWidth * 0.5f;
        g.fillRect(juce::Rectangle<float>(static_cast<float>(static_cast<int>(centre)),
                                          static_cast<float>(height - 5), 1.0f, 5.0f));
        wanted.emplace_back(axisLayout.bands[i].centreFrequency, centre);
    }
    drawLabels(g, placeLabels(wanted, width), height);
}

void GraphTextPainter::paintFrequencyAxis(juce::Graphics& g, const BandLayout& axisLayout,
                                          const SpectrumGeometry::Bars& shape, int width, int height,
                                          bool notes)
{
    if (notes && !axisLayout.bands.empty())
    {
        std::vector<double> centres;
        centres.reserve(axisLayout.bands.size());
        for (const auto& band : axisLayout.bands)
            centres.push_back(band.centreFrequency);
        std::vector<std::pair<std::string, float>> noteLabels;
        for (const auto& [name, frequency] : SpectrumGeometry::noteAxisNotes(centres.front(), centres.back()))
            if (const auto position = SpectrumGeometry::bandPosition(centres, frequency))
                noteLabels.emplace_back(name,
                                        SpectrumGeometry::bandX(*position, shape, width, centres.size()));
        paintNoteAxis(g, noteLabels, width, height);
    }
    else if (shape.columns)
        paintColumnsAxis(g, axisLayout, width, height);
    else
        paintBarsAxis(g, axisLayout, width, height, shape.gap, shape.barWidth);
}

void GraphTextPainter::paintNoteAxis(juce::Graphics& g,
                                     const std::vector<std::pair<std::string, float>>& notes, int width,
                                     int height)
{
    g.setColour(juce::Colours::white);
    for (const auto& note : notes)
        g.fillRect(juce::Rectangle<float>(static_cast<float>(static_cast<int>(note.second)),
                                          static_cast<float>(height - 5), 1.0f, 5.0f));
    const juce::Font font(labelFontHeight);
    drawLabels(g,
               SpectrumGeometry::placeTextLabels(notes, width,
                                                 [&font](const std::string& text)
                                                 { return font.getStringWidthFloat(juce::String(text)); }),
               height);
}

void GraphTextPainter::paintTimeAxis(juce::Graphics& g, double secondsShown, int areaHeight,
                                     std::optional<double> topTime)
{
    if (areaHeight <= 0 || !(secondsShown > 0.0))
        return;
    const double pixelsPerSecond = static_cast<double>(areaHeight) / secondsShown;
    const double step = Spectrogram::timeLabelStep(pixelsPerSecond, 40.0);
    // Seconds ago of the first tick: the top, or the newest whole step of the input's time.
    const double first = topTime ? *topTime - std::floor(*topTime / step) * step : 0.0;
    g.setFont(labelFontHeight);
    for (int k = 0;; ++k)
    {
        const double ago = first + static_cast<double>(k) * step;
        const auto y = static_cast<float>(ago * pixelsPerSecond);
        if (y > static_cast<float>(areaHeight) - 10.0f)
            break;
        g.setColour(juce::Colours::white);
        g.fillRect(juce::Rectangle<float>(0.0f, static_cast<float>(static_cast<int>(y)), 5.0f, 1.0f));
        const auto label = topTime  ? juce::String(static_cast<long>(std::lround(*topTime - ago))) + " s"
                           : k == 0 ? juce::String("now")
                                    : juce::String(static_cast<long>(std::lround(ago))) + " s ago";
        drawTextOnBacking(g, label, juce::Rectangle<float>(15.0f, std::max(y - 6.0f, 1.0f), 60.0f, 12.0f),
                          juce::Justification::left);
    }
}

void GraphTextPainter::paintColourBar(juce::Graphics& g, const SpectrumGeometry::Scale& scale, int width,
                                      int areaHeight)
{
    // 10 pixels wide, from 24 pixels down (clear of the status text) over at most 120 pixels, at
    // the right edge or left of what covers it there (the editor's logo), its labels left of it.
    const int barHeight = std::min(120, areaHeight - 48);
    if (barHeight < 20 || width < 100)
        return;
    constexpr int labelRoom = 56, top = 24;
    int left = width - 20;
    for (size_t tries = 0; tries <= covered.size(); ++tries)
    {
        const juce::Rectangle<float> block(static_cast<float>(left - labelRoom), static_cast<float>(top - 6),
                                           static_cast<float>(labelRoom + 10),
                                           static_cast<float>(barHeight + 12));
        const auto in =
            std::find_if(covered.begin(), covered.end(),
                         [&](const juce::Rectangle<float>& area) { return area.intersects(block); });
        if (in == covered.end())
            break;
        left = static_cast<int>(std::floor(in->getX())) - 14;
    }
    if (left - labelRoom < 0)
        return;
    colourBar = juce::Rectangle<float>(static_cast<float>(left), static_cast<float>(top), 10.0f,
                                       static_cast<float>(barHeight));
    for (int y = 0; y < barHeight; ++y)
    {
        g.setColour(Spectrogram::colourAt(1.0f - static_cast<float>(y) / static_cast<float>(barHeight - 1)));
        g.fillRect(left, top + y, 10, 1);
    }
    g.setFont(labelFontHeight);
    const auto decibels = [](float value)
    {
        const auto whole = static_cast<long>(std::lround(value));
        return (whole > 0 ? "+" : "") + juce::String(whole) + " dB";
    };
    const juce::Font font(labelFontHeight);
    const auto place = [&](const juce::String& text, float y)
    {
        const float textWidth = std::ceil(font.getStringWidthFloat(text));
        drawTextOnBacking(g, text, {static_cast<float>(left) - 6.0f - textWidth, y - 6.0f, textWidth, 12.0f},
                          juce::Justification::left);
    };
    place(decibels(scale.top), static_cast<float>(top) + 4.0f);
    place(decibels(scale.bottom()), static_cast<float>(top + barHeight) - 4.0f);
}

void GraphTextPainter::paintPeakLabels(juce::Graphics& g, std::vector<PeakLabels::Box> boxes)
{
    g.setFont(labelFontHeight);
    for (const auto& box : boxes)
        drawTextOnBacking(g, juce::String(box.text), {box.left, box.top, box.width, box.height},
                          juce::Justification::centred);
    peakLabels = std::move(boxes);
}

void GraphTextPainter::drawLabels(juce::Graphics& g, std::vector<SpectrumGeometry::LabelBox> boxes,
                                  int height)
{
    g.setFont(labelFontHeight);
    for (const auto& box : boxes)
        drawTextOnBacking(g, juce::String(box.text),
                          juce::Rectangle<float>(box.left, static_cast<float>(height - 20), box.width, 20.0f),
                          juce::Justification::centred);
    labels = std::move(boxes);
}

juce::Rectangle<float> GraphTextPainter::backingFor(const juce::Font& font, const juce::String& text,
                                                    juce::Rectangle<float> area,
                                                    juce::Justification justification)
{
    const float textWidth = std::ceil(font.getStringWidthFloat(text));
    const float textHeight = std::ceil(font.getHeight());
    auto backing = juce::Rectangle<float>(textWidth + 4.0f, textHeight + 2.0f);
    backing = justification.testFlags(juce::Justification::left)
                  ? backing.withPosition(area.getX() - 2.0f, area.getCentreY() - backing.getHeight() * 0.5f)
                  : backing.withCentre(area.getCentre());
    return backing.getSmallestIntegerContainer().toFloat();
}

void GraphTextPainter::drawTextOnBacking(juce::Graphics& g, const juce::String& text,
                                         juce::Rectangle<float> area, juce::Justification justification)
{
    const auto backing = backingFor(g.getCurrentFont(), text, area, justification);
    g.setColour(::backing);
    g.fillRect(backing);
    backings.push_back(backing);
    g.setColour(juce::Colours::white);
    g.drawText(text, area, justification, false);
}

void GraphTextPainter::paintStatus(juce::Graphics& g, const juce::StringArray& words, int width)
{
    if (words.isEmpty())
        return;
    // Top left, right of the dB labels, and no further than what covers its row (the editor's
    // logo): a text too long for that is cut short with an ellipsis.
    g.setFont(labelFontHeight + 2.0f);
    const juce::Rectangle<float> row(72.0f, 4.0f, static_cast<float>(std::max(0, width - 76)), 16.0f);
    float right = row.getRight();
    for (const auto& area : covered)
        if (area.getY() < row.getBottom() + 1.0f && area.getBottom() > row.getY() - 1.0f &&
            area.getX() > row.getX())
            right = std::min(right, area.getX() - 4.0f);
    auto text = words.joinIntoString("  ·  ");
    const auto& font = g.getCurrentFont();
    const float room = right - row.getX() - 4.0f;
    if (room < 20.0f)
        return;
    while (text.isNotEmpty() && font.getStringWidthFloat(text) > room)
        text = text.dropLastCharacters(2).trimEnd() + juce::String::charToString(0x2026);
    drawTextOnBacking(g, text, row.withRight(right), juce::Justification::left);
}

void GraphTextPainter::paintColumnsAxis(juce::Graphics& g, const BandLayout& axisLayout, int width,
                                        int height)
{
    const size_t n = axisLayout.bands.size();
    const float perPixel = 1.0f / static_cast<float>(width);
    g.setColour(juce::Colours::white);
    g.setFont(labelFontHeight);
    const float w1 = static_cast<float>(width - 1);
    for (int k = 0; k < 10; ++k)
        g.fillRect(juce::Rectangle<float>(
            static_cast<float>(static_cast<int>(w1 / 22050.0f * 2205.0f * static_cast<float>(k))),
            static_cast<float>(height - 5), 1.0f, 5.0f));

    if (n == 0)
        return;
    // The first and last band at the edges, four more at a fifth, two fifths ... of the width.
    std::vector<std::pair<double, float>> wanted;
    const auto bandAt = [&](size_t band)
    {
        return axisLayout.bands[std::min(band, n - 1)].centreFrequency;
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

void GraphTextPainter::paintDecibelScale(juce::Graphics& g, const SpectrumGeometry::Scale& scale,
                                         float pxPerDb, int graphHeight)
{
    const auto marks = SpectrumGeometry::scaleMarks(scale, pxPerDb);
    g.setColour(juce::Colours::white);
    for (const auto& mark : marks)
        g.fillRect(juce::Rectangle<float>(0.0f, static_cast<float>(static_cast<int>(mark.tickY)),
                                          mark.tickLength, 1.0f));

    // "0 dB" further in, beside its longer tick.
    g.setFont(labelFontHeight);
    // The range's ends: the top just under the top edge, the bottom just above the frequency
    // labels (its tick is at the bottom edge). A mark's label that would run into one of them is
    // left out (the difference view's -20 dB beside its -24 dB end).
    const auto endLabel = [](float decibels)
    {
        const auto whole = static_cast<long>(std::lround(decibels));
        return (whole > 0 ? "+" : "") + juce::String(whole) + " dB";
    };
    const float height = static_cast<float>(graphHeight);
    const bool ends = height >= 80.0f;
    const juce::Rectangle<float> topEnd(15.0f, 1.0f, 40.0f, 12.0f),
        bottomEnd(15.0f, height - 33.0f, 40.0f, 12.0f);
    const auto& font = g.getCurrentFont();
    const auto left = juce::Justification(juce::Justification::left);
    const auto endBackings = {backingFor(font, endLabel(scale.top), topEnd, left).reduced(0.5f),
                              backingFor(font, endLabel(scale.bottom()), bottomEnd, left).reduced(0.5f)};
    for (const auto& mark : marks)
    {
        if (mark.label.empty())
            continue;
        const bool zero = mark.tickLength > 5.0f;
        const float y = scale.y(mark.decibels, pxPerDb) - (zero ? 10.0f : 11.0f);
        const juce::Rectangle<float> area(zero ? 25.0f : 15.0f, static_cast<float>(static_cast<int>(y)),
                                          40.0f, 20.0f);
        const auto own = backingFor(font, juce::String(mark.label), area, left).reduced(0.5f);
        if (ends && std::any_of(endBackings.begin(), endBackings.end(),
                                [&](const juce::Rectangle<float>& end) { return end.intersects(own); }))
            continue;
        drawTextOnBacking(g, juce::String(mark.label), area, juce::Justification::left);
    }
    if (ends)
    {
        drawTextOnBacking(g, endLabel(scale.top), topEnd, juce::Justification::left);
        drawTextOnBacking(g, endLabel(scale.bottom()), bottomEnd, juce::Justification::left);
    }
}

std::vector<SpectrumGeometry::LabelBox>
GraphTextPainter::placeLabels(const std::vector<std::pair<double, float>>& wanted, int width)
{
    const juce::Font font(labelFontHeight);
    return SpectrumGeometry::placeLabels(wanted, width,
                                         [&font](const std::string& text)
                                         { return font.getStringWidthFloat(juce::String(text)); });
}
