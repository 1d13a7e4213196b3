#pragma once

#include "Analysis/EQOptimizedProcessor.h"
#include "Editor/SpectrumGraphComponent.h"
#include "Output/OutputFile.h"
#include "Style/TolvaneLookAndFeel.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>

/** The plug-in's spectrum display, drawn off screen: the editor's own graph component with the
    editor's look and feel, showing the controller's levels with the given display choices. With
    peak marks or the average line, the graph follows the analysis as the editor's timer follows
    the audio, on the clock of the audio consumed, so they are those the editor would show at that
    moment. */
class SpectrumPicture
{
public:
    SpectrumPicture(std::shared_ptr<EQOptimizedProcessor> controller, int width, int height,
                    std::shared_ptr<DisplaySettings> displaySettings);
    ~SpectrumPicture();

    /** Takes up the controller's newest levels, seconds into the audio. Needed only for peak marks
        and the average line. */
    void follow(double seconds);

    /** Draws the spectrogram of the given seconds instead of the bars (see
        SpectrumGraphComponent::showWholeSpectrogram); follow() must then be called at every level
        update. */
    void showWholeSpectrogram(double seconds) { graph.showWholeSpectrogram(seconds); }

    /** The peaks the graph labels now (see SpectrumGraphComponent::labelledPeaks). */
    std::vector<SpectrumGraphComponent::LabelledPeak> labelledPeaks()
    {
        graph.timerCallback();
        return graph.labelledPeaks();
    }

    /** The graph with the controller's current levels (and the marks as they stand). */
    juce::Image render();

    /** Writes the image as PNG; throws AnalysisError on failure. */
    static void writePng(const juce::Image& image, const std::string& path,
                         OutputFile::Kind kind = OutputFile::Kind::fileOrStream);

private:
    TolvaneLookAndFeel lookAndFeel;
    SpectrumGraphComponent graph;
    double now = 0.0;
};
