#include "SpectrumPicture.h"

#include "AnalysisError.h"
#include "OutputFile.h"

#include "Editor/SpectrumGraphComponent.h"
#include "Style/TolvaneLookAndFeel.h"

juce::Image SpectrumPicture::render(const std::shared_ptr<EQOptimizedProcessor>& controller, int width,
                                    int height)
{
    juce::TolvaneLookAndFeel lookAndFeel;
    SpectrumGraphComponent graph(controller, static_cast<int>(controller->getNumBands()));
    graph.setLookAndFeel(&lookAndFeel);
    graph.setSize(width, height);
    graph.timerCallback();

    juce::Image image(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        graph.paintEntireComponent(g, false);
    }
    graph.setLookAndFeel(nullptr);
    return image;
}

void SpectrumPicture::writePng(const juce::Image& image, const std::string& path)
{
    OutputFile file(path);
    if (!juce::PNGImageFormat().writeImageToStream(image, file.stream()))
        throw AnalysisError(path + ": cannot be written");
    file.commit();
}
