#include "Editor/SpectrumGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace SpectrumGeometry
{
float levelGainFor(int resolution) noexcept
{
    static constexpr std::array<float, 8> gains = {1.0f,       1.7320508f, 2.4494898f, 3.4641016f,
                                                   4.8989797f, 6.9282031f, 9.7979593f, 13.856406f};
    return gains[static_cast<size_t>(std::clamp(resolution, 0, static_cast<int>(gains.size()) - 1))];
}

float displayedDecibels(float level, float gain) noexcept
{
    const float value = level * gain;
    return value > 0.0f ? std::max(20.0f * std::log10(value), silenceDecibels) : silenceDecibels;
}

float Scale::pixelsPerDecibel(int height) const noexcept
{
    return (static_cast<float>(std::max(height, 2)) - 1.0f) / range;
}

float tiltDecibels(double centreFrequency, float dbPerOctave) noexcept
{
    if (dbPerOctave == 0.0f || !(centreFrequency > 0.0))
        return 0.0f;
    return static_cast<float>(static_cast<double>(dbPerOctave) * std::log2(centreFrequency / 1000.0));
}

float tiltedDecibels(float decibels, float tilt) noexcept
{
    return decibels > silenceDecibels ? decibels + tilt : silenceDecibels;
}

std::vector<ScaleMark> scaleMarks(const Scale& scale, float pxPerDb)
{
    // Ticks step down from the top in multiples of 10 dB, at k times the height of 10 dB, as the
    // scale has always been drawn; labels sit beside their tick, "0 dB" further in.
    constexpr float step = 10.0f;
    const float tenDb = step * pxPerDb;
    const float firstTick = std::floor(scale.top / step - 0.5f) * step; // the first below the top
    std::vector<ScaleMark> marks;
    for (float decibels = firstTick; decibels >= scale.bottom() - 0.5f; decibels -= step)
    {
        ScaleMark mark;
        mark.decibels = decibels;
        mark.tickY = std::round((scale.top - decibels) / step) * tenDb;
        const bool zero = std::abs(decibels) < 0.5f;
        mark.tickLength = zero ? 15.0f : 5.0f;
        const auto whole = static_cast<long>(std::lround(decibels));
        if (whole % 20 == 0 && decibels > scale.bottom() + 0.5f)
            mark.label = (whole > 0 ? "+" : "") + std::to_string(whole) + " dB";
        marks.push_back(std::move(mark));
    }
    return marks;
}

std::string frequencyLabel(double centreFrequency)
{
    // Centres come from repeated multiplication: 55 Hz is stored as 54.999..., so round.
    return std::to_string(static_cast<int64_t>(std::llround(centreFrequency))) + " Hz";
}

Bars barsFor(int width, size_t numBands) noexcept
{
    const auto n = static_cast<float>(numBands);
    const auto w = static_cast<float>(width);
    const float gap = w / n >= 4.0f ? w * 0.2f / n : 0.0f;
    if (gap == 0.0f)
        return {true, 0.0f, 0.0f};
    const float barWidth = (w - (n - 1.0f) * gap) / n;
    return {false, gap, barWidth > 0.0f ? barWidth : 0.0f};
}

std::pair<size_t, size_t> columnBands(int x, int width, size_t numBands) noexcept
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

float bandX(double position, const Bars& shape, int width, size_t numBands) noexcept
{
    if (shape.columns)
        return static_cast<float>((position + 0.5) * static_cast<double>(width) /
                                  static_cast<double>(numBands));
    return static_cast<float>(position) * (shape.barWidth + shape.gap) + shape.barWidth * 0.5f;
}

Hsb bandColour(size_t band, size_t numBands, float levelChange) noexcept
{
    const float change = std::abs(levelChange);
    const float hue = static_cast<float>(band) * 0.75f / static_cast<float>(numBands);
    return {hue, 0.25f + 75.0f * change, 0.1f + 100.0f * change};
}

Hsb steadyBandColour(size_t band, size_t numBands, float drawnDecibels, const Scale& scale) noexcept
{
    const float hue = static_cast<float>(band) * 0.75f / static_cast<float>(numBands);
    const float height = std::clamp((drawnDecibels - scale.bottom()) / scale.range, 0.0f, 1.0f);
    return {hue, 0.8f, 0.1f + 0.9f * height};
}

std::vector<LabelBox> placeLabels(const std::vector<std::pair<double, float>>& wanted, int width,
                                  const std::function<float(const std::string&)>& textWidth)
{
    std::vector<std::pair<std::string, float>> texts;
    texts.reserve(wanted.size());
    for (const auto& [frequency, x] : wanted)
        texts.emplace_back(frequencyLabel(frequency), x);
    return placeTextLabels(texts, width, textWidth);
}

std::vector<LabelBox> placeTextLabels(const std::vector<std::pair<std::string, float>>& wanted, int width,
                                      const std::function<float(const std::string&)>& textWidth)
{
    constexpr float minimumGap = 4.0f;
    std::vector<LabelBox> boxes;
    for (const auto& [text, x] : wanted)
    {
        LabelBox box{text, 0.0f, 0.0f};
        box.width = std::ceil(textWidth(box.text));
        box.left =
            std::clamp(x - box.width * 0.5f, 0.0f, std::max(static_cast<float>(width) - box.width, 0.0f));
        if (box.width > static_cast<float>(width))
            continue;
        if (!boxes.empty() && box.left < boxes.back().left + boxes.back().width + minimumGap)
            continue;
        boxes.push_back(std::move(box));
    }
    return boxes;
}

Note nearestNote(double frequency)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const double midiNote = 69.0 + 12.0 * std::log2(frequency / 440.0);
    const auto nearest = static_cast<long>(std::lround(midiNote));
    const auto cents = std::lround(100.0 * (midiNote - static_cast<double>(nearest)));
    const auto octave = static_cast<long>(std::floor(static_cast<double>(nearest) / 12.0)) - 1;
    return {std::string(names[((nearest % 12) + 12) % 12]) + std::to_string(octave), cents};
}

std::string noteName(double frequency)
{
    const auto note = nearestNote(frequency);
    return note.name + " " + (note.cents >= 0 ? "+" : "") + std::to_string(note.cents);
}

std::vector<std::pair<std::string, double>> noteAxisNotes(double lowest, double highest)
{
    std::vector<std::pair<std::string, double>> notes;
    for (int octave = 1; octave <= 9; ++octave)
    {
        // C of the octave is MIDI note 12 (octave + 1).
        const double frequency = 440.0 * std::pow(2.0, (12.0 * (octave + 1) - 69.0) / 12.0);
        if (frequency >= lowest && frequency <= highest)
            notes.emplace_back("C" + std::to_string(octave), frequency);
    }
    return notes;
}

std::optional<double> bandPosition(const std::vector<double>& centres, double frequency) noexcept
{
    if (centres.empty() || !(frequency >= centres.front()) || !(frequency <= centres.back()))
        return std::nullopt;
    const auto above = std::lower_bound(centres.begin(), centres.end(), frequency);
    const auto index = static_cast<size_t>(above - centres.begin());
    if (index == 0 || *above == frequency)
        return static_cast<double>(index);
    const double low = centres[index - 1], high = centres[index];
    return static_cast<double>(index - 1) + std::log(frequency / low) / std::log(high / low);
}
} // namespace SpectrumGeometry
