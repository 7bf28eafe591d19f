/*
 * Paints frames, sort markers and scrollbars into off-screen images and checks single pixels of
 * the result. The painting goes through draw(), whose canvas starts transparent, so alpha alone
 * tells whether a painter touched a pixel; the scrollbar states are drawn on opaque black instead,
 * because there blended colours are compared. Those colours are worked out layer by layer and
 * matched within a small tolerance. Fonts and badge rectangles are compared as plain values,
 * without drawing.
 */
#include "ui/kit/PanelFrame.h"
#include "ui/kit/TableStyle.h"
#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

juce::Image draw (int width, int height, const std::function<void (juce::Graphics&)>& painter,
                  juce::Colour background = juce::Colours::transparentBlack)
{
    // The last argument clears the pixels; without it the alpha checks would read whatever the
    // memory held.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    painter (g);
    return image;
}

TEST (PanelFrame, RimNeedsACornerAboveOneAndAHalfAndAVisibleHighlight)
{
    struct Case
    {
        float corner;
        juce::uint32 highlight;
        bool rim;
    };
    // A corner of exactly 1.5 still gets no rim, so the limit itself is excluded.
    const Case cases[] = {
        { 8.0f, 0xCC464646, true },  { 8.0f, 0xFF0000FF, true }, // only the highlight's alpha counts
        { 1.5f, 0xCC464646, false }, { 1.0f, 0xCC464646, false }, { 8.0f, 0x00FFFFFF, false },
    };
    for (const auto& c : cases)
    {
        const auto image = draw (60, 40,
                                 [&] (juce::Graphics& g)
                                 {
                                     brevont::ui::drawPanelFrameBorder (g, { 0, 0, 60, 40 }, juce::Colour (0xFF050505),
                                                                        juce::Colour (c.highlight), c.corner);
                                 });
        SCOPED_TRACE (testing::Message() << c.corner << " " << hexArgb (c.highlight));
        // The corner is written in tenths, 15 for 1.5, to keep a dot out of the name. Three cases
        // share corner 8, so the highlight is needed to keep their names apart.
        saveSnapshot (image, "corner_" + std::to_string ((int) (c.corner * 10)) + "_" + hexArgb (c.highlight));
        EXPECT_GT (image.getPixelAt (30, 0).getAlpha(), 200) << "the outline is always drawn";
        EXPECT_GT (image.getPixelAt (0, 20).getAlpha(), 200);
        // The rim runs one pixel inside the outline along the top and left edges, light near the corner.
        const auto top = image.getPixelAt (12, 1), left = image.getPixelAt (1, 12);
        EXPECT_EQ (top.getAlpha() > 0, c.rim) << hexArgb (top.getARGB());
        EXPECT_EQ (left.getAlpha() > 0, c.rim) << hexArgb (left.getARGB());
        // The pure blue highlight is the telling case: if its hue reached the rim, blue would
        // exceed red.
        if (c.rim)
        {
            EXPECT_EQ (top.getRed(), top.getBlue()) << "grey, whatever the highlight's colour";
        }
        EXPECT_EQ (image.getPixelAt (30, 20).getAlpha(), 0) << "the inside stays untouched";
    }

    // Degenerate frames draw nothing or stay inside their bounds, never fail.
    const auto empty =
        draw (10, 10,
              [] (juce::Graphics& g) {
                  brevont::ui::drawPanelFrameBorder (g, { 2, 2, 0, 5 }, juce::Colours::white, juce::Colours::white, 8);
              });
    // The rectangle has no width, and this pixel lies on the edge where its left outline would
    // run.
    EXPECT_EQ (empty.getPixelAt (2, 4).getAlpha(), 0);
    const auto narrow =
        draw (10, 20,
              [] (juce::Graphics& g) {
                  brevont::ui::drawPanelFrameBorder (g, { 2, 2, 3, 16 }, juce::Colours::white, juce::Colours::white, 8);
              });
    // The frame covers x 2 to 4 and is narrower than its corner of 8, so paint at x 8 would mean
    // the curve spilled out of the bounds.
    EXPECT_EQ (narrow.getPixelAt (8, 10).getAlpha(), 0);
}

TEST (PanelFrame, GreyGradientFrameRunsTopToBottom)
{
    const juce::Colour top (0xFF3A3A3A), bottom (0xFF101010);
    const auto image = draw (120, 90,
                             [&] (juce::Graphics& g) {
                                 brevont::ui::drawGreyGradientPanelFrame (g, { 0, 0, 120, 90 }, top, bottom);
                             });
    EXPECT_TRUE (saveSnapshot (image).existsAsFile());
    // The gradient is not linear over the height. Each channel goes from 58 to 16, so two thirds
    // of the way is 58 - 42 x 2/3 = 30, already reached at y 30 of 90.
    EXPECT_TRUE (nearlyEqual (image.getPixelAt (60, 30), top.interpolatedWith (bottom, 2.0f / 3.0f), 2))
        << "two thirds of the way at a third of the height";
    EXPECT_TRUE (nearlyEqual (image.getPixelAt (60, 86), bottom, 2));
    EXPECT_EQ (hexArgb (argbAt (image, 60, 89)), "0xFF050505") << "the frame's outline";
}

TEST (TableStyle, FontAndSortMarkerFollowTheScale)
{
    const auto font = brevont::ui::TableStyle::font (1.5f, true);
    EXPECT_EQ (font.getTypefaceName(), "Montserrat");
    // 13 pixels times 1.5, kept as a fraction and not rounded to a whole pixel.
    EXPECT_FLOAT_EQ (font.getHeight(), 19.5f);
    EXPECT_TRUE (font.isBold());
    EXPECT_FALSE (brevont::ui::TableStyle::font (1.0f, false).isBold());

    struct Case
    {
        juce::Rectangle<int> cell;
        float scale;
        juce::Rectangle<int> badge;
    };
    // The badge is 16 pixels times the scale but at least 12, centred in the cell's height, with
    // its right edge 6 scaled pixels inside the cell. At scale 1 that gives x = 100 - 6 - 16 = 78,
    // at 0.5 it gives 100 - 3 - 12 = 85.
    const Case cases[] = {
        { { 0, 0, 100, 24 }, 1.0f, { 78, 4, 16, 16 } },
        { { 0, 0, 100, 24 }, 0.5f, { 85, 6, 12, 12 } }, // 12, the smallest badge, not 8
        { { 0, 0, 100, 40 }, 2.0f, { 56, 4, 32, 32 } },
        { { 20, 5, 10, 24 }, 1.0f, { 8, 9, 16, 16 } }, // reaches left of a narrow cell
    };
    for (const auto& c : cases)
        EXPECT_EQ (brevont::ui::TableStyle::sortMarkerBadge (c.cell, c.scale), c.badge) << c.scale;

    // Painted: the badge's fill at alpha 0x38 inside the ring, the chevron pointing up or down.
    for (const bool forwards : { true, false })
    {
        const auto image = draw (
            100, 24,
            [&] (juce::Graphics& g) {
                brevont::ui::TableStyle::paintSortMarker (g, { 0, 0, 100, 24 }, Theme::accentOrange, forwards, 1.0f);
            });
        const auto fill = image.getPixelAt (80, 12);
        EXPECT_NEAR (fill.getAlpha(), 0x38, 2);
        // The tolerance is wider here because the image stores colour premultiplied by alpha, and
        // at alpha 56 of 255 the channel reads back only in coarse steps.
        EXPECT_NEAR (fill.getGreen(), Theme::accentOrange.getGreen(), 4);
        // Column 86 is the badge's centre (78 + 8), and the two samples lie 2 pixels above and
        // below its middle at y 12. The chevron's tip is on that column, so the side it points to
        // has more ink.
        const auto upper = image.getPixelAt (86, 10).getAlpha(), lower = image.getPixelAt (86, 14).getAlpha();
        if (forwards)
            EXPECT_GT (upper, lower) << "pointing up";
        else
            EXPECT_GT (lower, upper) << "pointing down";
    }
}

TEST (AccentScrollbar, ThumbBrightensWhenHoveredAndPressed)
{
    const juce::Colour background (0xFF000000);
    // The track is translucent, so its visible colour depends on the black below it.
    const auto track = background.overlaidWith (Theme::panelBg.brighter (0.06f).withAlpha ((juce::uint8) 0xb8));
    struct Case
    {
        bool over, down;
        juce::uint8 alpha;
    };
    // Pressed wins over hovered: with down set the alpha is 0xeb whether or not the pointer is
    // over the thumb.
    const Case cases[] = { { false, false, 0x94 }, { true, false, 0xc7 }, { true, true, 0xeb }, { false, true, 0xeb } };
    for (const auto& c : cases)
    {
        const auto image = draw (
            16, 120,
            [&] (juce::Graphics& g)
            {
                // The thumb starts at 30 and is 40 long, so it covers y 30 to 70: the sample at y
                // 10 sees bare track and the one at y 50 the thumb.
                brevont::ui::drawAccentScrollbar (g, 0, 0, 16, 120, true, 30, 40, c.over, c.down, Theme::accentPrimary,
                                                  Theme::accentPrimaryText);
            },
            background);
        EXPECT_TRUE (nearlyEqual (image.getPixelAt (8, 10), track, 2)) << hexArgb (argbAt (image, 8, 10));
        // The thumb is blended over the track, not straight over the background.
        EXPECT_TRUE (
            nearlyEqual (image.getPixelAt (8, 50), track.overlaidWith (Theme::accentPrimary.withAlpha (c.alpha)), 2))
            << c.over << c.down << " " << hexArgb (argbAt (image, 8, 50));
    }

    // Horizontal, and the cases with nothing (or only the track) to draw.
    const auto horizontal = draw (120, 16,
                                  [] (juce::Graphics& g)
                                  {
                                      brevont::ui::drawAccentScrollbar (g, 0, 0, 120, 16, false, 30, 40, false, false,
                                                                        Theme::accentPrimary, Theme::accentPrimaryText);
                                  });
    // The same thumb laid along x: 50 falls inside it and 10 on the track.
    EXPECT_GT (horizontal.getPixelAt (50, 8).getGreen(), horizontal.getPixelAt (10, 8).getGreen());
    const auto nothing = draw (16, 16,
                               [] (juce::Graphics& g)
                               {
                                   brevont::ui::drawAccentScrollbar (g, 0, 0, 0, 16, true, 0, 8, false, false,
                                                                     Theme::accentPrimary, Theme::accentPrimaryText);
                               });
    EXPECT_EQ (nothing.getPixelAt (1, 8).getAlpha(), 0);
    const auto trackOnly = draw (16, 60,
                                 [] (juce::Graphics& g)
                                 {
                                     brevont::ui::drawAccentScrollbar (g, 0, 0, 16, 60, true, 10, 0, false, false,
                                                                       Theme::accentPrimary, Theme::accentPrimaryText);
                                 });
    // With a thumb length of 0 the pixel just past its start at 10 must match one far down the
    // track.
    EXPECT_EQ (trackOnly.getPixelAt (8, 12), trackOnly.getPixelAt (8, 40));
}
} // namespace
} // namespace velmora::ui::test
