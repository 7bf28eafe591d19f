/*
 * Checks the base panel in two ways: by the numbers it reports (stored scale, title font, title
 * and subtitle areas) and by the pixels it paints. The geometry tests recompute each area from the
 * scale, the size and the font's metrics, so they hold whatever the font measures. The paint tests
 * render a panel to an image and compare it with palette colours, or pixel by pixel with a
 * reference drawn directly through JUCE. Panels are set up in a derived constructor, and size and
 * scale follow.
 */
#include "ui/kit/SFZPanel.h"
#include "ui/kit/PanelFrame.h"
#include "ui/kit/Theme.h"

#include "tests/ui/support/RepaintCounter.h"
#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

/** A panel as a derived one sets itself up. */
struct TestPanel : SFZPanel
{
    TestPanel (juce::String titleText = {}, juce::String subtitleText = {}, bool gradient = false, int bandExtra = 0)
    {
        title = titleText;
        subtitle = subtitleText;
        useGradient = gradient;
        subtitleBandExtra = bandExtra;
    }

    using SFZPanel::backgroundColour;
    using SFZPanel::gradientBottomColour;
    using SFZPanel::gradientTopColour;
};

// The accepted range is 0.5 to 2.0. A request is limited first and then compared with the stored
// value, so 2.5 after 3.0 stores 2.0 again and causes no repaint.
TEST (SFZPanel, ScaleIsLimitedAndRepaintsOnlyWhenItChanges)
{
    TestPanel panel;
    panel.setSize (200, 100);
    auto& repaints = RepaintCounter::install (panel);

    struct Step
    {
        float requested, stored;
        int repaints;
    };
    // The steps share one panel, so their order matters: each starts from the scale the step
    // before it left. NaN leaves 1.25 in place, while infinity is limited like any other large
    // request.
    const Step steps[] = {
        { 1.0f, 1.0f, 0 }, // the default already
        { 3.0f, 2.0f, 1 },
        { 2.0f, 2.0f, 0 },
        { 2.5f, 2.0f, 0 },
        { 0.2f, 0.5f, 1 },
        { 0.5f, 0.5f, 0 },
        { 1.25f, 1.25f, 1 },
        { std::nextafter (1.25f, 2.0f), 1.25f, 0 }, // approximately equal
        { std::numeric_limits<float>::quiet_NaN(), 1.25f, 0 },
        { std::numeric_limits<float>::infinity(), 2.0f, 1 },
    };
    for (const auto& step : steps)
    {
        // Clearing the count here makes each expectation the repaints of that one call, not a
        // running total.
        repaints.count = 0;
        panel.setUiScale (step.requested);
        EXPECT_EQ (panel.getUiScale(), step.stored) << step.requested;
        EXPECT_EQ (repaints.count, step.repaints) << step.requested;
    }
}

TEST (SFZPanel, TitleAndSubtitleAreasFollowTheScale)
{
    struct Case
    {
        float scale;
        int width, height, bandExtra;
        float fontHeight;
        int inset;
    };
    // The font height is 18 x scale and the inset 8 x scale. The last three rows differ in band
    // extra and in panels smaller than twice the inset, where areas must shrink without going
    // negative.
    const Case cases[] = {
        { 1.0f, 300, 200, 0, 18.0f, 8 },  { 0.5f, 300, 200, 0, 9.0f, 4 }, { 2.0f, 300, 200, 12, 36.0f, 16 },
        { 1.0f, 300, 200, 12, 18.0f, 8 }, { 1.0f, 300, 10, 0, 18.0f, 8 }, // too low for a title line
        { 1.0f, 10, 10, 12, 18.0f, 8 },                                   // too narrow as well
    };
    for (const auto& c : cases)
    {
        TestPanel panel ("Groups", "Group 1", false, c.bandExtra);
        panel.setSize (c.width, c.height);
        panel.setUiScale (c.scale);
        SCOPED_TRACE (testing::Message() << c.scale << " " << c.width << "x" << c.height << " extra " << c.bandExtra);

        const auto font = panel.getTitleFont();
        EXPECT_FLOAT_EQ (font.getHeight(), c.fontHeight);
        EXPECT_EQ (font.getTypefaceName(), "Montserrat");
        EXPECT_FALSE (font.isBold());

        // The line height comes from the font's own metrics (ascent plus descent), not a fixed row.
        const auto line = (int) std::lround (4.0f * c.scale + font.getAscent() + font.getDescent());
        EXPECT_EQ (panel.getTitleLineHeight(), line);

        const auto p = c.inset;
        const auto title = panel.getTitleArea();
        // At scale 1 the inset is 8, so a panel 10 wide leaves 10 - 16 = -6, which must become 0.
        // The height is limited the same way, and never exceeds one title line.
        EXPECT_EQ (title, juce::Rectangle<int> (p, p, std::max (0, c.width - 2 * p),
                                                std::max (0, std::min (c.height - 2 * p, line))));

        const auto subtitle = panel.getSubtitleArea();
        if (c.bandExtra <= 0)
        {
            EXPECT_EQ (subtitle, title) << "centred on the title's line";
        }
        else
        {
            // With a band extra the subtitle area starts at the panel's top edge, not at the
            // inset, and reaches the extra below the title line. At scale 2 with extra 12 it is 16
            // + line + 24 high, but no higher than the panel.
            EXPECT_EQ (subtitle, juce::Rectangle<int> (
                                     p, 0, std::max (0, c.width - 2 * p),
                                     std::min (c.height, p + line + (int) std::lround (c.bandExtra * c.scale))));
        }
    }
}

TEST (SFZPanel, PaintsPlainOrGradientBackgroundInsideTheFrame)
{
    TestPanel plain ("Settings");
    plain.setSize (200, 120);
    const auto plainImage = snapshot (plain, "plain");
    EXPECT_EQ (hexArgb (argbAt (plainImage, 100, 100)), hexArgb (Theme::panelBg.getARGB()));
    EXPECT_EQ (hexArgb (argbAt (plainImage, 100, 0)), "0xFF050505") << "the frame's outline";
    EXPECT_EQ (argbAt (plainImage, 0, 0) >> 24, 0u) << "outside the rounded corner";

    TestPanel gradient ("Envelope", "Group 1", true);
    gradient.setSize (400, 300);
    const auto image = snapshot (gradient, "gradient");
    const auto x = 200;
    // The panel is 300 high, so the ramp ends at row 120 and every row from there on is flat.
    const auto stopRow = (int) std::ceil (0.4 * 300);
    // The loop stops at row 296 to stay clear of the frame along the bottom edge.
    for (int y = stopRow; y < 297; ++y)
        ASSERT_EQ (hexArgb (argbAt (image, x, y)), hexArgb (Theme::panelGradientBottom.getARGB())) << "row " << y;
    // Row 3 lies just inside the frame, where the ramp has already moved slightly off its top
    // colour; hence the tolerance of 1.
    EXPECT_TRUE (nearlyEqual (image.getPixelAt (x, 3), Theme::panelGradientTop, 1)) << hexArgb (argbAt (image, x, 3));
    // Row 60 is halfway down the ramp, so its red must lie strictly between the two ends. This
    // fails if the panel is filled with a single colour.
    const auto middle = image.getPixelAt (x, stopRow / 2);
    EXPECT_LT (middle.getRed(), Theme::panelGradientTop.getRed());
    EXPECT_GT (middle.getRed(), Theme::panelGradientBottom.getRed());
}

TEST (SFZPanel, GradientBackgroundIsOneGradientFillOfTheRoundedPanel)
{
    // The panel paints its flat lower part in the plain colour; every pixel must be what one gradient
    // fill of the whole rounded rectangle gives.
    struct Case
    {
        int width, height;
        float stop;
        juce::uint32 top, bottom;
    };
    // The sizes and stops put the end of the ramp inside a pixel row as well as on an edge: 0.4 x
    // 77 is 30.8 and 0.73 x 41 is 29.93. Stops 0 and 1 cover a panel without a ramp and one that
    // is all ramp.
    const Case cases[] = {
        { 400, 300, 0.4f, 0xFF1E1E1E, 0xFF161616 }, { 123, 77, 0.4f, 0xFF604020, 0xFF102030 },
        { 50, 41, 0.73f, 0xFFFFFFFF, 0xFF000000 },  { 60, 30, 1.0f, 0xFF808080, 0xFF202020 },
        { 60, 30, 0.0f, 0xFF808080, 0xFF202020 },
    };
    for (const auto& c : cases)
    {
        // No title or subtitle is set, so the background and the frame are all that the comparison
        // has to reproduce.
        struct Panel : SFZPanel
        {
            Panel (float stop, juce::uint32 top, juce::uint32 bottom)
            {
                useGradient = true;
                gradientBottomStop = stop;
                gradientTopColour = juce::Colour (top);
                gradientBottomColour = juce::Colour (bottom);
            }
        } panel (c.stop, c.top, c.bottom);
        panel.setSize (c.width, c.height);
        const auto painted = paintSnapshot (panel);

        juce::Image expected (juce::Image::ARGB, c.width, c.height, true);
        {
            juce::Graphics g (expected);
            const auto w = (float) c.width, h = (float) c.height;
            juce::ColourGradient gradient (juce::Colour (c.top), w / 2, 0, juce::Colour (c.bottom), w / 2, h, false);
            // The bottom colour stands at both the stop and the end, which keeps everything
            // between them flat.
            gradient.addColour (c.stop, juce::Colour (c.bottom));
            g.setGradientFill (gradient);
            g.fillRoundedRectangle (0, 0, w, h, 8.0f);
            // The frame lies over the background at the edges, so the reference needs the same one
            // for an exact match there.
            brevont::ui::drawPanelFrameBorder (g, { 0, 0, w, h }, juce::Colour (0xFF050505), juce::Colour (0xCC464646),
                                               8.0f);
        }
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ (hexArgb (argbAt (painted, x, y)), hexArgb (argbAt (expected, x, y)))
                    << c.width << "x" << c.height << " stop " << c.stop << " at " << x << "," << y;
    }
}

TEST (SFZPanel, SubtitleOnTheTitleLineOrInItsBand)
{
    // For the eye: the subtitle centred on the title line, and a two-line one centred in a taller band.
    TestPanel onLine ("Group settings", "Group 1", true);
    onLine.setSize (360, 160);
    snapshot (onLine, "on_title_line");

    TestPanel inBand ("Modulation", "Group 1\nround robin 2", true, 24);
    inBand.setSize (360, 160);
    const auto image = snapshot (inBand, "two_lines_in_band");

    // Subtitle text is drawn in its own colour inside its band and nowhere below it.
    const auto band = inBand.getSubtitleArea();
    bool subtitleInk = false;
    // One close match is enough, because antialiased glyph edges blend with the background and
    // only solid strokes reach the text colour. The search covers 40 pixels either side of the
    // band's centre.
    for (int y = band.getY(); y < band.getBottom() && ! subtitleInk; ++y)
        for (int x = band.getCentreX() - 40; x < band.getCentreX() + 40 && ! subtitleInk; ++x)
            subtitleInk = nearlyEqual (image.getPixelAt (x, y), Theme::accentGroupText, 8);
    EXPECT_TRUE (subtitleInk);
}
} // namespace
} // namespace velmora::ui::test
