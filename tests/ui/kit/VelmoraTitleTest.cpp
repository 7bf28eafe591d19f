/*
 * Checks the two-part title: a gradient-filled mark followed by white text. Fonts are made from
 * the scale, and the layout is computed from those fonts together with the scale and the
 * component's size, so the tests can call these steps directly and without painting. The paint
 * test repeats the same font and layout steps to learn where each part must lie, then classifies
 * the painted pixels by their x position.
 */
#include "ui/kit/VelmoraTitle.h"
#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/Theme.h"

#include "tests/ui/support/RepaintCounter.h"
#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

TEST (VelmoraTitle, BandAndRunsFollowScaleAndSize)
{
    struct Case
    {
        float scale;
        int width, height;
        float top, band;
    };
    // The top is -4 x scale rounded to a whole pixel, with halves going to the even neighbour. The
    // band is 36 x scale high but never higher than the component, and unlike the top it keeps its
    // fraction: 0.625 gives 22.5.
    const Case cases[] = {
        { 1.0f, 200, 40, -4.0f, 36.0f },   { 1.0f, 200, 20, -4.0f, 20.0f },   // a low component: the band is its height
        { 0.625f, 125, 30, -2.0f, 22.5f },                                    // -2.5 rounds to even
        { 1.5f, 300, 60, -6.0f, 54.0f },   { 0.875f, 200, 40, -4.0f, 31.5f }, // -3.5 rounds to even
        { 1.0f, 20, 40, -4.0f, 36.0f },                                       // narrower than the mark
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.scale << " " << c.width << "x" << c.height);
        const auto [mark, rest] = detail::makeVelmoraTitleFonts (c.scale);
        EXPECT_FLOAT_EQ (mark.getHeight(), 32.0f * c.scale);
        EXPECT_FLOAT_EQ (rest.getHeight(), 30.0f * c.scale);
        EXPECT_EQ (mark.getTypefaceStyle(), "Bold");
        EXPECT_EQ (rest.getTypefaceStyle(), "Regular");

        const auto layout = detail::layoutVelmoraTitle (c.scale, c.width, c.height, mark, rest);
        // The expected boxes are built from the measured text width, so the checks do not fix the
        // font's exact metrics; the lower bound after it only guards against an empty or missing
        // glyph run.
        const auto m = detail::getTextWidth (mark, "Vel");
        EXPECT_GT (m, 40.0f * c.scale) << "the mark's glyphs";
        EXPECT_FLOAT_EQ (layout.markWidth, m);
        EXPECT_FLOAT_EQ (layout.bandTop, c.top);
        EXPECT_FLOAT_EQ (layout.bandHeight, c.band);
        EXPECT_EQ (layout.markBox, juce::Rectangle<float> (0.0f, c.top, m + 1.0f, c.band));
        // The mask is widened to whole pixels and then by 2 on each side. At scale 0.625 the box
        // runs from -2 to 20.5, so the mask runs from -4 to 23.
        EXPECT_EQ (layout.maskArea, layout.markBox.getSmallestIntegerContainer().expanded (2));
        EXPECT_EQ (layout.maskArea.getPosition(), juce::Point<int> (-2, (int) c.top - 2));
        EXPECT_FLOAT_EQ (layout.restBox.getX(), m + 6.0f * c.scale) << "6 x scale from the glyph width";
        // A component 20 wide is narrower than the mark alone, which is over 40 at scale 1, so the
        // width must stop at 0 rather than go negative.
        EXPECT_FLOAT_EQ (layout.restBox.getWidth(), std::max (0.0f, (float) c.width - m - 6.0f * c.scale));
        EXPECT_FLOAT_EQ (layout.restBox.getY(), c.top);
        EXPECT_FLOAT_EQ (layout.restBox.getHeight(), c.band);
    }
}

TEST (VelmoraTitle, WithoutTheEmbeddedFacesFontsAskForMontserratByName)
{
    // A null face makes the font fall back to the family name, and the style argument then chooses
    // the weight.
    const auto bold = detail::makeTitleFont (32.0f, nullptr, juce::Font::bold);
    const auto plain = detail::makeTitleFont (30.0f, nullptr, juce::Font::plain);
    EXPECT_EQ (bold.getTypefaceName(), "Montserrat");
    EXPECT_TRUE (bold.isBold());
    EXPECT_FLOAT_EQ (bold.getHeight(), 32.0f);
    EXPECT_EQ (plain.getTypefaceName(), "Montserrat");
    EXPECT_FALSE (plain.isBold());
    EXPECT_FLOAT_EQ (plain.getHeight(), 30.0f);

    // Resolved by name they reach the same faces, so the layout does not change.
    EXPECT_EQ (bold.getTypefacePtr(), fonts::getMontserrat (fonts::MontserratFace::bold));
    const auto [mark, rest] = detail::makeVelmoraTitleFonts (1.0f);
    const auto embedded = detail::layoutVelmoraTitle (1.0f, 200, 40, mark, rest);
    const auto byName = detail::layoutVelmoraTitle (1.0f, 200, 40, bold, plain);
    EXPECT_EQ (byName.markBox, embedded.markBox);
    EXPECT_EQ (byName.restBox, embedded.restBox);

    // With a face, the font is that face at the height.
    const auto withFace =
        detail::makeTitleFont (12.0f, fonts::getMontserrat (fonts::MontserratFace::regular), juce::Font::bold);
    EXPECT_EQ (withFace.getTypefacePtr(), fonts::getMontserrat (fonts::MontserratFace::regular));
    EXPECT_FLOAT_EQ (withFace.getHeight(), 12.0f);
}

TEST (VelmoraTitle, ScaleIsStoredUnlimitedAndRepaintsOnChangeOnly)
{
    VelmoraTitle title;
    title.setSize (200, 40);
    auto& repaints = RepaintCounter::install (title);
    // 1 is the initial scale, so storing it again must not repaint.
    title.setUiScale (1.0f);
    EXPECT_EQ (repaints.count, 0);
    title.setUiScale (3.0f);
    EXPECT_EQ (title.getUiScale(), 3.0f) << "no limit of its own";
    EXPECT_EQ (repaints.count, 1);
    title.setUiScale (3.0f);
    EXPECT_EQ (repaints.count, 1);
}

TEST (VelmoraTitle, MarkCarriesTheGradientAndTheRestIsWhite)
{
    // The smaller scale brings in the rounded top and the fractional band height, which scale 1
    // does not exercise.
    for (const auto scale : { 1.0f, 0.625f })
    {
        SCOPED_TRACE (scale);
        VelmoraTitle title;
        title.setUiScale (scale);
        title.setSize ((int) (200 * scale), (int) (40 * scale));
        // The title is painted on its own, so the alpha channel shows which pixels the glyphs
        // cover completely. The background is added to a separate image and never reaches the
        // checks.
        auto image = paintSnapshot (title);
        // For the eye, on the header's background.
        juce::Image shown (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        {
            juce::Graphics g (shown);
            g.fillAll (Theme::topPanelBg);
            g.drawImageAt (image, 0, 0);
        }
        saveSnapshot (shown, scale == 1.0f ? "scale_1" : "scale_0_625");

        const auto [mark, rest] = detail::makeVelmoraTitleFonts (scale);
        const auto layout = detail::layoutVelmoraTitle (scale, title.getWidth(), title.getHeight(), mark, rest);
        const auto m = layout.markWidth;

        int markPixels = 0, restPixels = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                if (pixel.getAlpha() < 255)
                    continue; // glyph edges

                // Pixels from the mark's width up to the start of the rest belong to neither part
                // and are not checked.
                if ((float) x < m)
                {
                    ++markPixels;
                    // The colour runs from the start colour at x 0 to the end colour at x m, whatever y.
                    const auto expected = Theme::sfzLogoGradientStart.interpolatedWith (Theme::sfzLogoGradientEnd,
                                                                                        ((float) x + 0.5f) / m);
                    ASSERT_TRUE (nearlyEqual (pixel, expected, 8)) << x << "," << y << " " << hexArgb (pixel.getARGB());
                }
                else if ((float) x >= layout.restBox.getX())
                {
                    ++restPixels;
                    ASSERT_EQ (hexArgb (pixel.getARGB()), "0xFFFFFFFF") << x << "," << y;
                }
            }
        // Without a minimum count, a title that painted nothing would pass the loop unnoticed.
        EXPECT_GT (markPixels, 20);
        EXPECT_GT (restPixels, 20);
    }
}
} // namespace
} // namespace velmora::ui::test
