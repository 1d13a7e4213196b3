/*
 * Paints the logo component into an off-screen image and judges it by its pixels. One helper
 * renders the component at a given size, and the other reduces that image to the box around its
 * solid pixels, so placement, scaling and clipping become comparisons of rectangles. The remaining
 * cases look at the child drawable: that it exists, that bad input paints nothing, and that it
 * dies with its owner.
 */
#include "Style/KestruneLogo.h"

#include <gtest/gtest.h>

namespace
{
/** What the component paints (with its children) at the given size, on transparent pixels. */
juce::Image render(KestruneLogo& logo, int width, int height)
{
    logo.setSize(width, height);
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    logo.paintEntireComponent(g, false);
    return image;
}

/** Bounds of the pixels the component paints at the given size. */
juce::Rectangle<int> paintedArea(KestruneLogo& logo, int width, int height)
{
    const auto image = render(logo, width, height);
    // The start values lie beyond the opposite edges, so the first solid pixel replaces all four.
    // If right is still -1 after the scan, nothing was painted.
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0x80)
            {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    // Right and bottom are the last painted pixels, hence the added one: columns 0 to 185 make a
    // width of 186.
    return right < 0 ? juce::Rectangle<int>()
                     : juce::Rectangle<int>(left, top, right - left + 1, bottom - top + 1);
}
} // namespace

TEST(KestruneLogo, EmbeddedDocumentBecomesItsOnlyChild)
{
    KestruneLogo logo;
    ASSERT_NE(logo.getDrawable(), nullptr);
    ASSERT_EQ(logo.getNumChildComponents(), 1);
    EXPECT_EQ(logo.getChildComponent(0), logo.getDrawable());
    EXPECT_TRUE(logo.getChildComponent(0)->isVisible());

    // The document is 185.981 x 37 units, one unit to a pixel; the letters fill its top 29.
    const auto svg = juce::parseXML(KestruneLogo::getEmbeddedDocument());
    ASSERT_NE(svg, nullptr);
    EXPECT_EQ(svg->getStringAttribute("viewBox"), "0 0 185.981 37");
    const auto natural = logo.getDrawable()->getDrawableBounds();
    EXPECT_NEAR(natural.getWidth(), 186.0f, 1.0f);
    EXPECT_NEAR(natural.getHeight(), 29.0f, 1.0f);
    EXPECT_TRUE(KestruneLogo::getEmbeddedDocument().contains("#FFFFFE"));
}

TEST(KestruneLogo, ArtworkKeepsItsNaturalSizeAtTheTopLeft)
{
    KestruneLogo logo;
    const auto standard = paintedArea(logo, 192, 48);
    EXPECT_LE(standard.getX(), 1);
    EXPECT_LE(standard.getY(), 1);
    EXPECT_NEAR(standard.getWidth(), 186, 2);
    EXPECT_NEAR(standard.getHeight(), 29, 2);

    EXPECT_EQ(paintedArea(logo, 400, 120), standard) << "a larger component does not scale it";
    const auto clipped = paintedArea(logo, 100, 20);
    EXPECT_EQ(clipped.getTopLeft(), standard.getTopLeft()) << "a smaller one clips it";
    // The artwork is about 29 pixels high, so a height of 20 cuts it and paint reaches the last
    // row, y = 19.
    EXPECT_EQ(clipped.getBottom(), 20);
}

TEST(KestruneLogo, NearWhiteOnTransparent)
{
    KestruneLogo logo;
    const auto image = render(logo, 192, 48);
    // This corner lies outside the artwork of about 186 x 29, so it must keep the image's cleared
    // value.
    EXPECT_EQ(image.getPixelAt(191, 47).getARGB(), 0u);
    EXPECT_EQ(image.getPixelAt(2, 18).getARGB(), 0xfffffffeu) << "inside the K's stem";
}

TEST(KestruneLogo, UnreadableDocumentShowsNothing)
{
    for (const char* document : {"", "not xml at all", "<svg", "<html><body/></html>"})
    {
        KestruneLogo logo(document);
        // Compares two conditions, so a document may yield a drawable or none, as long as the
        // child count agrees. In both cases nothing may be painted.
        EXPECT_EQ(logo.getDrawable() == nullptr, logo.getNumChildComponents() == 0) << document;
        EXPECT_TRUE(paintedArea(logo, 192, 48).isEmpty()) << document;
    }
}

TEST(KestruneLogo, DestructionTakesTheDrawableWithIt)
{
    for (int i = 0; i < 50; ++i)
    {
        juce::Component::SafePointer<juce::Component> drawable;
        {
            KestruneLogo logo;
            // A SafePointer turns null when its component is deleted, so it can be read after the
            // logo's scope has ended.
            drawable = logo.getChildComponent(0);
            ASSERT_NE(drawable.getComponent(), nullptr);
        }
        EXPECT_EQ(drawable.getComponent(), nullptr);
    }
}
