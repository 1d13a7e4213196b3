#include "Editor/LoudnessStrip.h"

#include <cmath>

namespace
{
constexpr float scaleTop = 0.0f;
constexpr float scaleBottom = -60.0f;
const juce::Colour background(0xff0b0b0b);
const juce::Colour text(0xffd8d8d8);
const juce::Colour dim(0xff7a7a7a);
const juce::Colour bar(0xff3f8f5f);
const juce::Colour over(0xffc8a040);
const juce::Colour target(0xffe05050);

juce::String figure(float value, const char* unit)
{
    return LoudnessStrip::loudnessText(value) + " " + unit;
}
} // namespace

LoudnessStrip::LoudnessStrip(std::shared_ptr<StripMeters> stripMeters,
                             std::shared_ptr<DisplaySettings> displaySettings)
    : meters(std::move(stripMeters)), settings(std::move(displaySettings))
{
    resetButton.setTooltip("Start the loudness, true peak and maxima afresh");
    resetButton.onClick = [this]
    {
        meters->requestReset();
    };
    addAndMakeVisible(resetButton);
    setOpaque(true);
    wasWanted = wanted();
    startTimerHz(10);
}

LoudnessStrip::~LoudnessStrip()
{
    stopTimer();
}

bool LoudnessStrip::wanted() const noexcept
{
    return settings->get(DisplayChoice::loudness) != 0;
}

juce::String LoudnessStrip::loudnessText(float lufs)
{
    return std::isfinite(lufs) ? juce::String(lufs, 1) : juce::String("--");
}

void LoudnessStrip::timerCallback()
{
    if (const bool now = wanted(); now != wasWanted)
    {
        wasWanted = now;
        if (onWantedChange)
            onWantedChange();
    }
    if (isVisible())
        refresh();
}

void LoudnessStrip::refresh()
{
    shown = meters->figures();
    repaint();
}

void LoudnessStrip::resized()
{
    resetButton.setBounds(getLocalBounds().reduced(10, 0).removeFromBottom(34).withTrimmedBottom(8));
}

float LoudnessStrip::yOf(float lufs, juce::Rectangle<float> area) noexcept
{
    const float clamped = juce::jlimit(scaleBottom, scaleTop, std::isfinite(lufs) ? lufs : scaleBottom);
    return area.getY() + area.getHeight() * (scaleTop - clamped) / (scaleTop - scaleBottom);
}

void LoudnessStrip::paint(juce::Graphics& g)
{
    g.fillAll(background);
    auto area = getLocalBounds().toFloat().reduced(8.0f, 6.0f);
    const auto& loudness = shown.loudness;
    g.setFont(juce::Font(11.0f));

    // The figures as text: integrated first, as a mixer reads it.
    const auto line = [&](const juce::String& name, const juce::String& value, bool strong = false)
    {
        auto row = area.removeFromTop(strong ? 18.0f : 14.0f);
        g.setColour(dim);
        g.setFont(juce::Font(strong ? 12.0f : 10.5f));
        g.drawText(name, row, juce::Justification::centredLeft);
        g.setColour(text);
        g.setFont(juce::Font(strong ? 13.0f : 10.5f, strong ? juce::Font::bold : juce::Font::plain));
        g.drawText(value, row, juce::Justification::centredRight);
    };
    line("I", figure(loudness.integrated, "LUFS"), true);
    line("M", figure(loudness.momentary, "LUFS"));
    line("S", figure(loudness.shortTerm, "LUFS"));
    line("M max", figure(loudness.momentaryMax, "LUFS"));
    line("S max", figure(loudness.shortTermMax, "LUFS"));
    line("LRA", figure(loudness.range, "LU"));
    line("TP max", figure(shown.truePeakDbtp, "dBTP"));
    area.removeFromTop(6.0f);

    // The correlation, -1 to +1, as a bar from the middle.
    {
        auto row = area.removeFromTop(14.0f);
        g.setColour(dim);
        g.setFont(juce::Font(10.5f));
        g.drawText("Corr", row.removeFromLeft(30.0f), juce::Justification::centredLeft);
        g.setColour(text);
        const bool known = std::isfinite(shown.correlation);
        g.drawText(known ? juce::String(shown.correlation, 2) : juce::String("--"),
                   row.removeFromRight(34.0f), juce::Justification::centredRight);
        auto track = row.reduced(4.0f, 4.0f);
        g.setColour(dim.withAlpha(0.5f));
        g.fillRect(track);
        g.setColour(dim);
        g.fillRect(juce::Rectangle<float>(track.getCentreX() - 0.5f, track.getY() - 2.0f, 1.0f,
                                          track.getHeight() + 4.0f));
        if (known)
        {
            const float x = track.getX() + track.getWidth() * (shown.correlation + 1.0f) / 2.0f;
            g.setColour(shown.correlation < 0.0f ? target : bar.brighter(0.4f));
            g.fillRect(juce::Rectangle<float>(std::min(x, track.getCentreX()), track.getY(),
                                              std::abs(x - track.getCentreX()) + 1.0f, track.getHeight()));
        }
    }
    area.removeFromTop(8.0f);
    area.removeFromBottom(36.0f); // the reset button

    // Momentary and short-term as bars on a -60 to 0 LUFS scale, integrated as a mark, the target
    // as a red line across.
    if (area.getHeight() > 40.0f)
    {
        area.removeFromBottom(12.0f); // the bars' names
        auto scale = area.removeFromLeft(28.0f);
        auto bars = area.reduced(4.0f, 0.0f);
        g.setFont(juce::Font(9.0f));
        for (float lufs = scaleTop; lufs >= scaleBottom; lufs -= 10.0f)
        {
            const float y = yOf(lufs, bars);
            g.setColour(dim);
            g.drawText(juce::String(static_cast<int>(lufs)), scale.withY(y - 5.0f).withHeight(10.0f),
                       juce::Justification::centredRight);
            g.setColour(dim.withAlpha(0.3f));
            g.drawHorizontalLine(static_cast<int>(y), bars.getX(), bars.getRight());
        }
        const float goal = settings->loudnessTargetLufs();
        const auto drawBar = [&](juce::Rectangle<float> column, float lufs)
        {
            if (!std::isfinite(lufs) || lufs < scaleBottom)
                return;
            const float y = yOf(lufs, bars);
            g.setColour(lufs > goal ? over : bar);
            g.fillRect(column.withTop(y));
        };
        const float columnWidth = (bars.getWidth() - 6.0f) / 2.0f;
        auto momentaryColumn = bars.withWidth(columnWidth);
        auto shortTermColumn = momentaryColumn.translated(columnWidth + 6.0f, 0.0f);
        drawBar(momentaryColumn, loudness.momentary);
        drawBar(shortTermColumn, loudness.shortTerm);
        if (std::isfinite(loudness.integrated) && loudness.integrated >= scaleBottom)
        {
            g.setColour(text);
            const float y = yOf(loudness.integrated, bars);
            g.fillRect(juce::Rectangle<float>(bars.getX(), y - 1.0f, bars.getWidth(), 2.0f));
        }
        g.setColour(target);
        const float y = yOf(goal, bars);
        g.fillRect(juce::Rectangle<float>(bars.getX() - 4.0f, y - 0.5f, bars.getWidth() + 8.0f, 1.5f));
        g.setColour(dim);
        g.setFont(juce::Font(9.0f));
        g.drawText("M", momentaryColumn.withTop(bars.getBottom()).withHeight(12.0f),
                   juce::Justification::centred);
        g.drawText("S", shortTermColumn.withTop(bars.getBottom()).withHeight(12.0f),
                   juce::Justification::centred);
    }
}
