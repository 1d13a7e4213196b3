/*
 * Pins the look and feel's colours to a table of ids and expected ARGB values. The table is
 * checked under the editor's scheme, then under a second scheme where rows must either stay or
 * change according to their flag, and once more after switching back. Separate tests measure the
 * readability of the editor's scheme and compare ids outside the table with the JUCE base class. A
 * colour added to the look and feel therefore needs a row here, with the right flag, to be
 * covered.
 */
#include "Style/TolvaneLookAndFeel.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using LookAndFeel = TolvaneLookAndFeel;
using Scheme = LookAndFeel::ColourScheme;

// One expectation of the table, which several tests read in different ways: the flag decides
// whether the value must survive a change of scheme.
struct Row
{
    // A JUCE colour id, written as a number.
    int id;
    juce::uint32 argb; // under the editor's scheme
    bool fixed;        // independent of the scheme
};

// Every id the look and feel sets, with its colour under the editor's scheme.
const Row table[] = {
    {0x1000100, 0x00000000, false}, {0x1000101, 0xffffffff, false}, {0x1000103, 0xff000000, false},
    {0x1000102, 0xffffffff, false}, {0x1006501, 0xffffffff, false}, {0x1006502, 0xffffffff, false},
    {0x1006503, 0x7fffffff, false}, {0x1000200, 0x00000000, false}, {0x1000201, 0xffffffff, false},
    {0x1000202, 0xffffffff, false}, {0x1000203, 0xff000000, false}, {0x1000205, 0x00000000, false},
    {0x1000206, 0x00000000, false}, {0x1000207, 0x00000000, true},  {0x1000204, 0x00000000, false},
    {0x1000280, 0x00000000, true},  {0x1000281, 0xffffffff, false}, {0x1000282, 0x00000000, true},
    {0x1000284, 0xffffffff, false}, {0x1000300, 0x00000000, true},  {0x1000400, 0x00000000, false},
    {0x1000401, 0x00000000, true},  {0x1000501, 0x00000000, true},  {0x1000500, 0x00000000, true},
    {0x1000502, 0x00000000, false}, {0x1000503, 0x00000000, true},  {0x1000504, 0x00000000, true},
    {0x1000505, 0x00000000, true},  {0x1000700, 0xaa000000, false}, {0x1000600, 0xffffffff, false},
    {0x1000601, 0xffffffff, false}, {0x1000800, 0xff000000, false}, {0x1000900, 0xffffffff, false},
    {0x1000d00, 0x00000000, false}, {0x1000c00, 0x00000000, false}, {0x1000a00, 0xffffffff, false},
    {0x1000b00, 0x00000000, false}, {0x1000e00, 0xffffffff, false}, {0x1008300, 0x00000000, false},
    {0x1008301, 0xffffffff, false}, {0x100e401, 0x00000000, false}, {0x100e402, 0xffffffff, false},
    {0x100e403, 0x00000000, false}, {0x100e801, 0x00000000, false}, {0x100e803, 0x00000000, false},
    {0x1002800, 0x00000000, false}, {0x1002810, 0x00000000, false}, {0x1002820, 0xffffffff, false},
    {0x1001200, 0x00000000, false}, {0x1001300, 0x00000000, false}, {0x1001310, 0xffffffff, false},
    {0x1001311, 0xffffffff, false}, {0x1001312, 0x00000000, false}, {0x1001400, 0xffffffff, false},
    {0x1001500, 0x00000000, false}, {0x1001600, 0xffffffff, false}, {0x1001700, 0x00000000, false},
    {0x1005700, 0xff080808, false}, {0x1005701, 0xffffffff, false}, {0x1001800, 0x00000000, false},
    {0x1001810, 0xffffffff, false}, {0x1001820, 0x00000000, false}, {0x1001900, 0x00000000, false},
    {0x1001a00, 0xffffffff, false}, {0x1001b00, 0xffffffff, false}, {0x1001c00, 0xff000000, false},
    {0x1001c10, 0x00000000, true},  {0x1005800, 0x00000000, true},  {0x1005801, 0x00000000, false},
    {0x1005812, 0x7f000000, false}, {0x1005814, 0x00000000, false}, {0x1003200, 0x66000000, false},
    {0x1003210, 0x00000000, false}, {0x1003220, 0x33ffffff, false}, {0x1003230, 0x7fffffff, false},
    {0x1003240, 0xffffffff, false}, {0x1003250, 0x00000000, false}, {0x1004010, 0xffffffff, false},
    {0x1004013, 0xff000000, false}, {0x1004011, 0x00000000, true},  {0x1004012, 0xffffffff, false},
    {0x1001f00, 0xff9999ff, false}, {0x1005400, 0x00000000, false}, {0x1005410, 0xffffffff, false},
    {0x1000af0, 0x00000000, false}, {0x1000af1, 0x00000000, false}, {0x1000540, 0xffffffff, false},
    {0x1000541, 0xffffffff, false}, {0x1000440, 0x00000000, false}, {0x1000441, 0x00000000, false},
    {0x1005000, 0xffffffff, true},  {0x1005001, 0xff000000, true},  {0x1005002, 0x66000000, true},
    {0x1005003, 0x80ffff00, true},  {0x1005004, 0xffb6b600, true},  {0x1005005, 0xff000000, true},
    {0x1005006, 0xffd3d3d3, true},  {0x1005007, 0xff000000, true},  {0x1005008, 0x4c000000, true},
    {0x1004500, 0x00000000, false}, {0x1004502, 0xffffffff, false}, {0x1004503, 0xffffffff, false},
    {0x1004504, 0x7fffffff, false}, {0x1004505, 0x00000000, false}, {0x1007000, 0x00000000, false},
    {0x1007001, 0xffffffff, false}, {0x100ad00, 0x00000000, false}, {0x100ad01, 0xffffffff, false},
    {0x1004100, 0xaa000000, false}, {0x1000850, 0xffffffff, false},
};

Scheme otherScheme()
{
    // The nine colours follow the order of JUCE's UIColour roles, from windowBackground to
    // menuText. They must stay unlike the editor's colours: a value that gave a derived row its
    // old colour would fail the test that expects the row to change.
    return {juce::Colour(0xff102030), juce::Colour(0xff405060), juce::Colour(0xcc708090),
            juce::Colour(0xffa0b0c0), juce::Colour(0xff123456), juce::Colour(0xff654321),
            juce::Colour(0xffabcdef), juce::Colour(0xfffedcba), juce::Colour(0xff0f0f0f)};
}
} // namespace

TEST(TolvaneLookAndFeel, ColourTableUnderTheEditorScheme)
{
    LookAndFeel lookAndFeel;
    for (const auto& row : table)
    {
        // Needed besides the comparison, because findColour returns opaque black for an id that
        // was never set, and a row that expects 0xff000000 would then pass by accident.
        EXPECT_TRUE(lookAndFeel.isColourSpecified(row.id)) << std::hex << row.id;
        EXPECT_EQ(lookAndFeel.findColour(row.id).getARGB(), row.argb) << std::hex << row.id;
    }
}

TEST(TolvaneLookAndFeel, TheEditorSchemeReadsAsWhiteOnBlackAndBlackOnItsHighlight)
{
    // Text on the window, and highlighted text on its highlight, at a contrast of at least 7:1
    // (the stricter of the common readability levels); widgets are transparent so the graph shows
    // through them.
    const auto scheme = LookAndFeel::getEditorColourScheme();
    // Relative luminance as the web accessibility guidelines define it: the channels are made
    // linear and then weighted by the eye's sensitivity. The weights add up to 1, so white gives 1
    // and black 0.
    const auto luminance = [](juce::Colour c)
    {
        const auto linear = [](float v)
        {
            // Undoes the sRGB curve, which is a straight line near black and a power function
            // above it.
            return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * linear(c.getFloatRed()) + 0.7152f * linear(c.getFloatGreen()) +
               0.0722f * linear(c.getFloatBlue());
    };
    const auto contrast = [&](juce::Colour a, juce::Colour b)
    {
        const auto la = luminance(a), lb = luminance(b);
        // The lighter colour goes on top, so the order of the arguments does not matter. White on
        // black gives 1.05 / 0.05 = 21, the highest possible ratio.
        return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
    };
    // The luminance ignores alpha, so the ratios below hold only if the window background is
    // opaque.
    EXPECT_TRUE(scheme.getUIColour(Scheme::windowBackground).isOpaque());
    EXPECT_GE(contrast(scheme.getUIColour(Scheme::defaultText), scheme.getUIColour(Scheme::windowBackground)),
              7.0f);
    EXPECT_GE(contrast(scheme.getUIColour(Scheme::menuText), scheme.getUIColour(Scheme::windowBackground)),
              7.0f);
    EXPECT_GE(
        contrast(scheme.getUIColour(Scheme::highlightedText), scheme.getUIColour(Scheme::highlightedFill)),
        7.0f);
    // Transparent here means an alpha of zero, not merely less than full.
    EXPECT_TRUE(scheme.getUIColour(Scheme::widgetBackground).isTransparent());
    EXPECT_TRUE(scheme.getUIColour(Scheme::outline).isTransparent());
}

TEST(TolvaneLookAndFeel, AnotherSchemeRewritesEveryDerivedRow)
{
    LookAndFeel lookAndFeel;
    lookAndFeel.setColourScheme(otherScheme());
    EXPECT_EQ(lookAndFeel.getCurrentColourScheme(), otherScheme());
    for (const auto& row : table)
    {
        const auto argb = lookAndFeel.findColour(row.id).getARGB();
        // A row with the wrong flag fails either way: a fixed colour must be untouched, and a
        // derived one must differ from its value under the editor's scheme.
        if (row.fixed)
        {
            EXPECT_EQ(argb, row.argb) << std::hex << row.id;
        }
        else
        {
            EXPECT_NE(argb, row.argb) << std::hex << row.id;
        }
    }

    // The derivations: role colour, alpha byte replaced, contrasted, interpolated towards blue.
    const auto scheme = otherScheme();
    EXPECT_EQ(lookAndFeel.findColour(juce::ResizableWindow::backgroundColourId),
              scheme.getUIColour(Scheme::windowBackground));
    // The alpha is replaced and the colour kept: 0xff123456 becomes 0x7f123456, just as white
    // becomes the 0x7fffffff of the table.
    EXPECT_EQ(lookAndFeel.findColour(juce::ToggleButton::tickDisabledColourId),
              scheme.getUIColour(Scheme::defaultText).withAlpha(static_cast<juce::uint8>(0x7f)));
    // Over the editor's transparent widget background the overlay alone remains, which is the
    // 0x33ffffff of the table. An opaque background shows that the two are really blended.
    EXPECT_EQ(lookAndFeel.findColour(juce::Toolbar::buttonMouseOverBackgroundColourId),
              scheme.getUIColour(Scheme::widgetBackground).overlaidWith(juce::Colour(0x33ffffff)));
    // With white text, 0.4 of the way to blue leaves red and green at 0.6 * 255 = 153, or 0x99,
    // which gives the table's 0xff9999ff.
    EXPECT_EQ(lookAndFeel.findColour(juce::HyperlinkButton::textColourId),
              scheme.getUIColour(Scheme::defaultText).interpolatedWith(juce::Colours::blue, 0.4f));

    // Back to the editor's scheme: the original table.
    lookAndFeel.setColourScheme(LookAndFeel::getEditorColourScheme());
    for (const auto& row : table)
        EXPECT_EQ(lookAndFeel.findColour(row.id).getARGB(), row.argb) << std::hex << row.id;
}

TEST(TolvaneLookAndFeel, IdsOutsideTheTableKeepTheBaseClassValues)
{
    LookAndFeel lookAndFeel;
    // Built from the same scheme, so a difference can come only from what the derived class sets
    // itself.
    juce::LookAndFeel_V4 base(LookAndFeel::getEditorColourScheme());
    for (int id : {0x1000f00, 0x1000542, 0x1000640, 0x1000641, 0x1000644, 0x100f001, 0x100f005})
    {
        // An id that neither class sets also counts as agreement. Its colour is then not looked
        // up, since findColour asserts on an id without a colour.
        EXPECT_EQ(lookAndFeel.isColourSpecified(id), base.isColourSpecified(id)) << std::hex << id;
        if (base.isColourSpecified(id))
        {
            EXPECT_EQ(lookAndFeel.findColour(id), base.findColour(id)) << std::hex << id;
        }
    }
}
