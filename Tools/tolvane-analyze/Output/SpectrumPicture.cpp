#include "Output/SpectrumPicture.h"

#include "Input/AnalysisError.h"
#include "Output/OutputFile.h"

SpectrumPicture::SpectrumPicture(std::shared_ptr<EQOptimizedProcessor> controller, int width, int height,
                                 std::shared_ptr<DisplaySettings> displaySettings)
    : graph(controller, static_cast<int>(controller->getNumBands()), std::move(displaySettings))
{
    graph.setClock([this] { return now; });
    graph.setLookAndFeel(&lookAndFeel);
    graph.setSize(width, height);
}

SpectrumPicture::~SpectrumPicture()
{
    graph.setLookAndFeel(nullptr);
}

void SpectrumPicture::follow(double seconds)
{
    now = seconds;
    graph.timerCallback();
}

juce::Image SpectrumPicture::render()
{
    graph.timerCallback();
    juce::Image image(juce::Image::RGB, graph.getWidth(), graph.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    graph.paintEntireComponent(g, false);
    return image;
}

void SpectrumPicture::writePng(const juce::Image& image, const std::string& path, OutputFile::Kind kind)
{
    OutputFile file(path, kind);
    if (!juce::PNGImageFormat().writeImageToStream(image, file.stream()))
        throw AnalysisError(path + ": cannot be written");
    file.commit();
}
