/*
 * Checks the geometry, font and painting of a popup list row. The rectangles come from pure
 * functions of the row area and scale, so they are compared directly. Painting is checked by
 * drawing a row on black and reading pixels, once for the highlighted body and once for the
 * brightness of the label.
 */
#include "ui/kit/PopupListStyle.h"
#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

TEST (PopupListStyle, RowBodyAndLabelAreasFollowTheScaleWithOnePixelFloors)
{
    struct Case
    {
        float scale;
        juce::Rectangle<int> area, body, label;
        float corner;
    };
    // At scale 1 the body is inset by 4 and 2, and the label by a further 10 on both sides: 150 -
    // 8 = 142, then 142 - 20 = 122. The corner has no floor, so scale 0.1 gives 0.4. In the last
    // case 6 - 8 would be negative and the width stops at 0.
    const Case cases[] = {
        { 1.0f, { 0, 0, 150, 28 }, { 4, 2, 142, 24 }, { 14, 2, 122, 24 }, 4.0f },
        { 0.5f, { 0, 0, 75, 14 }, { 2, 1, 71, 12 }, { 7, 1, 61, 12 }, 2.0f },     // insets 2, 1, 5
        { 0.1f, { 10, 5, 30, 10 }, { 11, 6, 28, 8 }, { 12, 6, 26, 8 }, 0.4f },   // every inset stays 1 pixel
        { 2.0f, { 0, 0, 300, 56 }, { 8, 4, 284, 48 }, { 28, 4, 244, 48 }, 8.0f },
        { 1.0f, { 0, 0, 6, 28 }, { 4, 2, 0, 24 }, { 14, 2, 0, 24 }, 4.0f },       // narrower than the insets
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        EXPECT_EQ (PopupListStyle::bodyFor (c.area, c.scale), c.body);
        EXPECT_EQ (PopupListStyle::labelAreaFor (c.area, c.scale), c.label);
        EXPECT_FLOAT_EQ (PopupListStyle::cornerSize (c.scale), c.corner);
    }
    // The height is 14 times the scale.
    EXPECT_FLOAT_EQ (PopupListStyle::getFont (0.5f).getHeight(), 7.0f);
    EXPECT_FLOAT_EQ (PopupListStyle::getFont (1.3f).getHeight(), 18.2f) << "not rounded";
    EXPECT_TRUE (PopupListStyle::getFont (1.0f).isBold());
    EXPECT_EQ (PopupListStyle::getFont (1.0f).getTypefaceName(), "Montserrat");
}

TEST (PopupListStyle, OnlyAnEnabledHighlightedRowGetsTheAccentBody)
{
    const auto accent = Theme::accentOrange;
    const auto background = juce::Colours::black;
    struct Case
    {
        bool enabled, highlighted, expectHighlight;
    };
    const Case cases[] = { { true, true, true }, { true, false, false }, { false, true, false }, { false, false, false } };
    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 150, 28, true);
        {
            // The inner scope ends the drawing context before the pixels are read.
            juce::Graphics g (image);
            g.fillAll (background);
            PopupListStyle::drawItem (g, image.getBounds(), "Load", c.enabled, c.highlighted, accent, 1.0f);
        }
        // A pixel inside the body, clear of the label (which ends well before x 140) and the corners.
        const auto pixel = image.getPixelAt (138, 14);
        const auto expected = c.expectHighlight ? background.overlaidWith (accent.withAlpha ((juce::uint8) 0xAD)) : background;
        EXPECT_TRUE (nearlyEqual (pixel, expected))
            << c.enabled << c.highlighted << " got " << hexArgb (pixel.getARGB()) << " want " << hexArgb (expected.getARGB());
        // The body starts 4 pixels in, so x 2 lies in the row's left margin.
        EXPECT_EQ (image.getPixelAt (2, 14), background) << "nothing outside the body";
        saveSnapshot (image, std::string (c.enabled ? "enabled" : "disabled") + (c.highlighted ? "_highlighted" : ""));
    }
}

TEST (PopupListStyle, DisabledLabelIsDimmerThanEnabled)
{
    // Draws without a highlight on black, so the label is the only source of brightness. Its
    // smoothed edges are darker, and the maximum finds a pixel the glyphs cover fully.
    const auto brightest = [] (bool enabled) {
        juce::Image image (juce::Image::ARGB, 150, 28, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            PopupListStyle::drawItem (g, image.getBounds(), "Save", enabled, false, Theme::accentOrange, 1.0f);
        }
        float best = 0.0f;
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 150; ++x)
                best = std::max (best, image.getPixelAt (x, y).getBrightness());
        return best;
    };
    const auto enabled = brightest (true), disabled = brightest (false);
    // Over black, alpha simply scales the brightness: about 0.75 enabled and 0.34 disabled, far
    // further apart than the tolerance.
    EXPECT_NEAR (enabled, 0.8f * 0xF0 / 255.0f, 0.03f);
    EXPECT_NEAR (disabled, 0.8f * 0x6B / 255.0f, 0.03f);
}
} // namespace
} // namespace velmora::ui::test
