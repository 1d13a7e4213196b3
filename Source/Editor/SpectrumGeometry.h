#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/** What the spectrum picture is made of, in numbers and text: the decibel scale, band labels, bar
    and column layout, label placement and band colours. No GUI: the live graph, the analyser's
    picture (through the graph) and its band summary share it. */
namespace SpectrumGeometry
{
/** The scale: +10 dB at the top, 80 dB high; levels below it are drawn as -100 dB. */
inline constexpr float topDecibels = 10.0f;
inline constexpr float decibelRange = 80.0f;
inline constexpr float silenceDecibels = -100.0f;

/** sqrt(bands per octave): levels are scaled by it so that a band's reading is that of the whole
    octave's energy, whatever the resolution. */
float levelGainFor(int resolution) noexcept;

/** A level as the graph draws it: 20 log10(level * gain) dB, and no lower than -100 dB. */
float displayedDecibels(float level, float gain) noexcept;

/** The decibels at the graph's top edge and how many it spans down to its bottom edge. */
struct Scale
{
    float top = topDecibels;
    float range = decibelRange;

    float bottom() const noexcept { return top - range; }
    /** How far below the graph's top edge a drawn level lies, at pxPerDb pixels per decibel. */
    float y(float decibels, float pxPerDb) const noexcept { return (top - decibels) * pxPerDb; }
    /** Pixels per decibel for a graph this many pixels high (at least 2): the top on the first
        row, the bottom on the last. */
    float pixelsPerDecibel(int height) const noexcept;
};

/** The tilt added to a band's level: dbPerOctave for every octave above 1 kHz (less below). */
float tiltDecibels(double centreFrequency, float dbPerOctave) noexcept;

/** A drawn level in dB with its band's tilt added; silence stays silence. */
float tiltedDecibels(float decibels, float tilt) noexcept;

/** One mark of the dB scale on the left edge. */
struct ScaleMark
{
    float decibels = 0.0f;
    /** How far below the top edge its tick lies, before truncation to whole pixels. */
    float tickY = 0.0f;
    /** 15 pixels for 0 dB, 5 for the others. */
    float tickLength = 5.0f;
    /** Empty when the mark has no label. */
    std::string label;
};
/** The dB scale: a tick every 10 dB from the first below the top edge down to the bottom edge,
    and a label every 20 dB between the edges ("0 dB", "-20 dB", "+20 dB"). */
std::vector<ScaleMark> scaleMarks(const Scale& scale, float pxPerDb);

/** A band's label: its centre frequency, rounded to the nearest hertz, and " Hz". */
std::string frequencyLabel(double centreFrequency);

/** Bars with gaps (a fifth of the room per band) when every band gets 4 pixels or more, else
    one-pixel columns. */
struct Bars
{
    bool columns = false;
    float gap = 0.0f;
    float barWidth = 0.0f;
};
Bars barsFor(int width, size_t numBands) noexcept;

/** The bands a one-pixel column x shows when there are more bands than columns: from
    trunc(x * n / width) up to, not including, trunc((x + 1) * n / width), and at least one. */
std::pair<size_t, size_t> columnBands(int x, int width, size_t numBands) noexcept;

/** The x of a fractional band position (0 the first band's): a bar's centre, or its column. */
float bandX(double position, const Bars& shape, int width, size_t numBands) noexcept;

/** A colour by hue, saturation and brightness, each 0 to 1 (saturation and brightness may exceed
    1; a painter clamps them). */
struct Hsb
{
    float hue = 0.0f;
    float saturation = 0.0f;
    float brightness = 0.0f;
};
/** A band's colour: hue by its place among numBands (red to violet), saturation and brightness
    growing with the size of its last level change. */
Hsb bandColour(size_t band, size_t numBands, float levelChange) noexcept;

/** A band's colour by its drawn level instead: the same hue, full brightness at the top of the
    scale falling to 0.1 at its bottom, so a steady tone is as bright as its level. */
Hsb steadyBandColour(size_t band, size_t numBands, float drawnDecibels, const Scale& scale) noexcept;

/** One frequency label along the bottom: its text and the box it is drawn in. */
struct LabelBox
{
    std::string text;
    float left = 0.0f;
    float width = 0.0f;
};
/** Where the labels go: each wanted label (centre frequency and the x it names) gets a box as wide
    as its text (textWidth, rounded up), centred on that x but moved inside [0, width]; a label
    whose box would come within 4 pixels of the one before it, or is wider than the graph, is left
    out. */
std::vector<LabelBox> placeLabels(const std::vector<std::pair<double, float>>& wanted, int width,
                                  const std::function<float(const std::string&)>& textWidth);
/** The same for labels given as text and the x they name. */
std::vector<LabelBox> placeTextLabels(const std::vector<std::pair<std::string, float>>& wanted, int width,
                                      const std::function<float(const std::string&)>& textWidth);

/** The nearest equal-tempered note (A4 = 440 Hz): its name ("C#5") and the cents from it. */
struct Note
{
    std::string name;
    long cents = 0;
};
Note nearestNote(double frequency);

/** The nearest equal-tempered note (A4 = 440 Hz) and the cents from it: "A4 +2", "C#5 -14". */
std::string noteName(double frequency);

/** The notes C1 (32.7 Hz) to C9 (8372 Hz) that lie between the lowest and highest frequency, with
    their frequencies: what a note axis labels. */
std::vector<std::pair<std::string, double>> noteAxisNotes(double lowest, double highest);

/** Where a frequency lies among ascending band centres, as a fractional band index (log-frequency
    interpolation between the two centres around it); nothing outside the first and last centre. */
std::optional<double> bandPosition(const std::vector<double>& centres, double frequency) noexcept;
} // namespace SpectrumGeometry
