#include "Output/HistorySpectrogram.h"

#include "Editor/Spectrogram.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int leftMargin = 44, rightMargin = 56, topMargin = 8, bottomMargin = 20;
const juce::Colour background(0xff080808);
} // namespace

HistorySpectrogram::HistorySpectrogram(std::vector<MeasurementBand> measuredBands, double durationSeconds,
                                       double intervalSeconds, int pictureWidth, int pictureHeight)
    : bands(std::move(measuredBands)), duration(std::max(durationSeconds, 1e-3)), interval(intervalSeconds),
      width(pictureWidth), height(pictureHeight)
{
    const auto columns = static_cast<size_t>(std::max(plotArea().getWidth(), 0));
    energy.assign(columns * bands.size(), 0.0);
    rows.assign(columns, 0);
}

juce::Rectangle<int> HistorySpectrogram::plotArea() const noexcept
{
    return {leftMargin, topMargin, std::max(width - leftMargin - rightMargin, 0),
            std::max(height - topMargin - bottomMargin, 0)};
}

int HistorySpectrogram::columnAt(double seconds) const noexcept
{
    const int columns = plotArea().getWidth();
    return std::clamp(static_cast<int>(std::floor(seconds / duration * columns)), 0,
                      std::max(columns - 1, 0));
}

void HistorySpectrogram::add(const BandLevelMeter::HistoryRow& row)
{
    if (rows.empty() || row.levels.size() < bands.size())
        return;
    // A row's time is its interval's end: it fills the columns its interval covers (at least the
    // one its middle lies in), so a short input's few rows still fill the picture.
    const auto first = static_cast<size_t>(columnAt(row.time - interval + 1e-9));
    const auto last = std::max(first, static_cast<size_t>(columnAt(row.time - 1e-9)));
    std::vector<double> energies(bands.size());
    for (size_t band = 0; band < bands.size(); ++band)
        energies[band] = std::pow(10.0, row.levels[band] / 10.0);
    for (size_t column = first; column <= last; ++column)
    {
        for (size_t band = 0; band < bands.size(); ++band)
            energy[column * bands.size() + band] += energies[band];
        ++rows[column];
    }
}

juce::Image HistorySpectrogram::render() const
{
    juce::Image image(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(background);
    const auto plot = plotArea();
    if (plot.isEmpty() || bands.empty())
        return image;

    double loudest = -200.0;
    for (size_t column = 0; column < rows.size(); ++column)
        for (size_t band = 0; rows[column] > 0 && band < bands.size(); ++band)
            loudest =
                std::max(loudest, 10.0 * std::log10(energy[column * bands.size() + band] / rows[column]));
    const SpectrumGeometry::Scale scale{static_cast<float>(std::ceil(loudest / 10.0) * 10.0), 80.0f};

    const auto bandHeight = static_cast<float>(plot.getHeight()) / static_cast<float>(bands.size());
    for (size_t column = 0; column < rows.size(); ++column)
    {
        if (rows[column] == 0)
        {
            // No level here: left blank, and in a day's picture marked as a gap.
            if (asDay)
            {
                g.setColour(juce::Colour(0xff909090));
                g.fillRect(plot.getX() + static_cast<int>(column), plot.getY(), 1, 4);
            }
            continue;
        }
        for (size_t band = 0; band < bands.size(); ++band)
        {
            const double mean = energy[column * bands.size() + band] / rows[column];
            const auto decibels = static_cast<float>(mean > 0.0 ? 10.0 * std::log10(mean) : -200.0);
            g.setColour(Spectrogram::colourOf(decibels, scale));
            const float top =
                static_cast<float>(plot.getBottom()) - static_cast<float>(band + 1) * bandHeight;
            g.fillRect(juce::Rectangle<float>(static_cast<float>(plot.getX() + static_cast<int>(column)), top,
                                              1.0f, bandHeight));
        }
    }

    g.setColour(juce::Colours::white);
    g.setFont(9.0f);
    // Band labels about every 20 pixels, from the lowest up.
    const auto step = static_cast<size_t>(std::max(1.0f, std::ceil(20.0f / bandHeight)));
    for (size_t band = 0; band < bands.size(); band += step)
    {
        const float centre =
            static_cast<float>(plot.getBottom()) - (static_cast<float>(band) + 0.5f) * bandHeight;
        g.drawText(juce::String(bands[band].label),
                   juce::Rectangle<float>(0.0f, centre - 6.0f, leftMargin - 4.0f, 12.0f),
                   juce::Justification::centredRight, false);
    }
    // Time labels about every 100 pixels, at whole seconds, minutes or hours.
    const double timeStep = Spectrogram::timeLabelStep(plot.getWidth() / duration, 100.0);
    for (double seconds = 0.0; seconds <= duration + 1e-9; seconds += timeStep)
    {
        const auto x =
            static_cast<float>(plot.getX()) + static_cast<float>(seconds / duration * plot.getWidth());
        g.fillRect(juce::Rectangle<float>(x, static_cast<float>(plot.getBottom()), 1.0f, 4.0f));
        const auto minutes = static_cast<int>(std::lround(seconds / 60.0));
        const auto label = asDay ? juce::String::formatted("%02d:%02d", minutes / 60, minutes % 60)
                           : timeStep >= 60.0 ? juce::String(seconds / 60.0, 0) + " min"
                                              : juce::String(seconds, 0) + " s";
        g.drawText(label,
                   juce::Rectangle<float>(x - 30.0f, static_cast<float>(plot.getBottom() + 4), 60.0f, 14.0f),
                   juce::Justification::centred, false);
    }
    // The colour bar with the range's ends.
    const int barLeft = plot.getRight() + 8, barHeight = plot.getHeight();
    for (int y = 0; y < barHeight; ++y)
    {
        g.setColour(Spectrogram::colourAt(1.0f - static_cast<float>(y) /
                                                     static_cast<float>(std::max(barHeight - 1, 1))));
        g.fillRect(barLeft, plot.getY() + y, 10, 1);
    }
    g.setColour(juce::Colours::white);
    const auto end = [](float value)
    {
        return juce::String(static_cast<long>(std::lround(value))) + " dB";
    };
    g.drawText(end(scale.top), juce::Rectangle<int>(barLeft + 12, plot.getY(), rightMargin - 20, 12),
               juce::Justification::left, false);
    g.drawText(end(scale.bottom()),
               juce::Rectangle<int>(barLeft + 12, plot.getBottom() - 12, rightMargin - 20, 12),
               juce::Justification::left, false);
    return image;
}
