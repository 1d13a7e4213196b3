#pragma once

#include "Engine/EQOptimizedProcessor.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>

/** The plug-in's spectrum display, drawn off screen: the editor's own graph component with the
    editor's look and feel, showing the controller's current levels. */
class SpectrumPicture
{
public:
    static juce::Image render(const std::shared_ptr<EQOptimizedProcessor>& controller, int width, int height);

    /** Writes the image as PNG; throws AnalysisError on failure. */
    static void writePng(const juce::Image& image, const std::string& path);
};
