// The graph with every display choice at its default, against pictures kept in Tests/Editor/golden:
// identical pixel for pixel (tolerance 0), so that no choice added to the display changes what
// users have always seen. TOLVANE_REGENERATE_GOLDEN=1 writes the pictures anew instead of comparing.
#include "GraphFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::File goldenFile(const juce::String& name)
{
    return juce::File(__FILE__).getSiblingFile("golden").getChildFile(name + ".png");
}

/** Tones at 100 Hz, 1 kHz and 5 kHz over quiet noise, ending in a fade, so bars of every height
    and colour show. */
std::vector<float> signal(double rate)
{
    const size_t count = static_cast<size_t>(rate); // one second
    auto samples = GraphFixture::noise(count, 0.01f);
    for (const double frequency : {100.0, 1000.0, 5000.0})
    {
        const auto tone = testsignals::sine(frequency, rate, count, 0.2f);
        for (size_t i = 0; i < count; ++i)
            samples[i] +=
                tone[i] *
                (i < count / 2 ? 1.0f : 2.0f * (1.0f - static_cast<float>(i) / static_cast<float>(count)));
    }
    return samples;
}
} // namespace

TEST(DefaultPicture, IsTheGraphAsItHasAlwaysBeenDrawn)
{
    struct Case
    {
        const char* name;
        int resolution, width, height;
        bool peaks;
    };
    const Case cases[] = {
        {"octaves-952x352", 0, 952, 352, false},
        {"third-octaves-peaks-952x352", 1, 952, 352, true},
        {"twelfth-octaves-480x220", 3, 480, 220, false},
        {"192nd-octaves-peaks-1904x704", 7, 1904, 704, true},
    };
    const bool regenerate = std::getenv("TOLVANE_REGENERATE_GOLDEN") != nullptr;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GraphFixture fixture(c.resolution, 48000.0);
        auto settings = std::make_shared<DisplaySettings>();
        settings->peakHold = c.peaks;
        double now = 10.0;
        SpectrumGraphComponent graph(fixture.controller, static_cast<int>(fixture.controller->getNumBands()),
                                     settings);
        graph.setClock([&now] { return now; });
        graph.setSize(c.width, c.height);
        fixture.feedGraph(graph, signal(48000.0), now);
        const auto image = GraphFixture::render(graph).convertedToFormat(juce::Image::RGB);

        const auto file = goldenFile(c.name);
        if (regenerate)
        {
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            juce::FileOutputStream out(file);
            ASSERT_TRUE(out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out));
            continue;
        }
        const auto golden = juce::ImageFileFormat::loadFrom(file);
        ASSERT_TRUE(golden.isValid()) << file.getFullPathName() << " (TOLVANE_REGENERATE_GOLDEN=1 writes it)";
        ASSERT_EQ(golden.getBounds(), image.getBounds());
        int different = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                different += golden.getPixelAt(x, y).getARGB() != image.getPixelAt(x, y).getARGB() ? 1 : 0;
        EXPECT_EQ(different, 0);
    }
}
