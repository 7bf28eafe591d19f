/*
 * Exercises the envelope panel in two ways: by counting repaints as its setters are called, and by
 * reading pixels back from painted images. The image tests paint a plain panel first, then change
 * the state and paint again, so expected colours and zero counts come from the same panel without
 * the change. That order matters, since the plain image is the baseline for what follows. The
 * panel owns an editor that fills it, and the scale set on the panel travels down through that
 * editor to its value boxes.
 */
#include "ui/modulation/EnvelopePanel.h"

#include "ui/kit/Theme.h"
#include "ui/modulation/ModulePanelFrame.h"

#include "tests/ui/support/RepaintCounter.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SnapshotSheet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

/** Pixels in area brighter than the darkened background (text). */
int brightPixels (const juce::Image& image, juce::Rectangle<int> area, int threshold = 0x60)
{
    // Green stands in for brightness and the comparison is strict. The right and bottom edges are
    // exclusive, so a band at y 90 with height 14 covers rows 90 to 103.
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += juce::Colour (argbAt (image, x, y)).getGreen() > threshold ? 1 : 0;
    return count;
}

TEST (EnvelopePanel, CornerLabelMixedFlagAndScaleRepaintOnlyOnChanges)
{
    EnvelopePanel panel (Theme::accentFilter);
    panel.setSize (400, 200);
    EXPECT_EQ (panel.getEnvelopeEditor().getAccentColour(), Theme::accentFilter);
    EXPECT_EQ (panel.getEnvelopeEditor().getBounds(), panel.getLocalBounds());
    // Installed after setSize, so the repaints of the first layout are not in the exact counts
    // below.
    auto& repaints = RepaintCounter::install (panel);

    // The label is trimmed before it is compared with the old one. "  SVF " is stored as "SVF" and
    // repaints, "SVF" is then no change, and a blank label trims to empty, which is a change
    // again.
    panel.setCornerLabel ("  SVF ");
    EXPECT_EQ (panel.getCornerLabel(), "SVF");
    EXPECT_EQ (repaints.count, 1);
    panel.setCornerLabel ("SVF");
    EXPECT_EQ (repaints.count, 1);
    panel.setCornerLabel ("   ");
    EXPECT_TRUE (panel.getCornerLabel().isEmpty());
    EXPECT_EQ (repaints.count, 2);

    // The flag starts out false, so this call changes nothing and the count stays at 2.
    panel.setMixedEnvelopes (false);
    EXPECT_EQ (repaints.count, 2);
    panel.setMixedEnvelopes (true);
    EXPECT_TRUE (panel.hasMixedEnvelopes());
    EXPECT_EQ (repaints.count, 3);

    panel.setFilterBypassedVisual (true); // remembered only
    EXPECT_TRUE (panel.isFilterBypassedVisual());
    EXPECT_EQ (repaints.count, 3);

    // The same scale twice: the panel lays out and repaints again, the editor's boxes are left alone.
    auto& box = panel.getEnvelopeEditor().getControl (2);
    panel.setUiScale (1.5f);
    EXPECT_EQ (box.getUiScale(), 1.5f);
    EXPECT_EQ (panel.getEnvelopeEditor().getUiScale(), 1.5f);
    // The box gets its counter after the first scale change, so a count of 0 below speaks for the
    // repeated call alone.
    auto& boxRepaints = RepaintCounter::install (box);
    // Compared relatively, because the number of repaints one scale change causes is not part of
    // the contract here.
    const auto panelBefore = repaints.count;
    panel.setUiScale (1.5f);
    EXPECT_GT (repaints.count, panelBefore);
    EXPECT_EQ (boxRepaints.count, 0);
    // The scale is limited to 2 before it is passed on, so the box shows 2 as well and not 9.
    panel.setUiScale (9.0f);
    EXPECT_EQ (panel.getUiScale(), 2.0f);
    EXPECT_EQ (box.getUiScale(), 2.0f);
}

TEST (EnvelopePanel, PaintsFrameNoticeAndCaption)
{
    EnvelopePanel panel (Theme::accentAmp);
    panel.setSize (400, 200);
    const auto plain = paintSnapshot (panel);
    panel.setMixedEnvelopes (true);
    const auto notice = snapshot (panel, "notice");
    // The notice goes off again before the label is set, so the caption image differs from the
    // plain one by the label alone.
    panel.setMixedEnvelopes (false);
    panel.setCornerLabel ("SVF");
    const auto caption = snapshot (panel, "caption");

    // The frame's outline along the top edge, and the gradient's top colour below it.
    EXPECT_EQ (argbAt (plain, 200, 0), modulePanelOutline) << hexArgb (argbAt (plain, 200, 0));
    // Row 30 lies 30/66 of the way down this gradient, so the expected colour is about 45% of the
    // way from the top colour to 0xFF111111. The last argument is the tolerance.
    EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (plain, 2, 30)), juce::Colour (modulePanelTop).interpolatedWith (juce::Colour (0xFF111111), 30.0f / 66.0f), 2))
        << hexArgb (argbAt (plain, 2, 30));

    // The notice darkens the background with 0xBD0C0C0C and writes its two lines in the middle.
    const auto under = juce::Colour (argbAt (plain, 2, 100));
    // The alpha 0xBD is 189 of 255, so about 26% of the plain pixel's colour remains under the
    // overlay. The expected value starts from the plain pixel at the same spot, which keeps the
    // gradient out of the comparison.
    EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (notice, 2, 100)), under.overlaidWith (juce::Colour (0xBD0C0C0C)), 2))
        << hexArgb (argbAt (notice, 2, 100));
    // The bands do not overlap: the title has rows 90 to 103 and the hint rows 106 to 117, so
    // neither line can make up for the other.
    const juce::Rectangle<int> titleBand (60, 90, 240, 14), hintBand (100, 106, 160, 12);
    EXPECT_EQ (brightPixels (plain, titleBand), 0);
    EXPECT_GT (brightPixels (notice, titleBand), 40);
    EXPECT_GT (brightPixels (notice, hintBand, 0x40), 20);

    // "SVF" at the top right, in translucent white; nothing there without it.
    const juce::Rectangle<int> corner (340, 6, 51, 18);
    // The lower threshold 0x40 is needed because translucent white over the dark background ends
    // up well below full brightness.
    EXPECT_EQ (brightPixels (plain, corner, 0x40), 0);
    EXPECT_GT (brightPixels (caption, corner, 0x40), 10);

    // A panel too small for the notice's lines still darkens.
    EnvelopePanel tiny (Theme::accentAmp);
    tiny.setSize (20, 20);
    const auto tinyPlain = paintSnapshot (tiny);
    tiny.setMixedEnvelopes (true);
    const auto tinyNotice = snapshot (tiny, "tinyNotice");
    EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (tinyNotice, 10, 3)),
                              juce::Colour (argbAt (tinyPlain, 10, 3)).overlaidWith (juce::Colour (0xBD0C0C0C)), 2));
    // The area is inset by one pixel to leave out the frame's outline. No bright pixel inside it
    // means the lines were left out and not squeezed in.
    EXPECT_EQ (brightPixels (tinyNotice, { 1, 1, 18, 18 }, 0x60), 0);
}

TEST (EnvelopePanel, NoticeReadsOnAPlateOverTheCurve)
{
    // A shape whose sustain line and handles run through the middle of the panel, where the notice is.
    const EnvelopeEditor::Shape shape{ 0.01f, 2.0f, 0.5f, 1.0f, -5.0f, 0.5f, 2.0f, -3.0f, 0.25f, 1.0f, -5.0f };
    // Picks out the accent-coloured curve by hue: red must exceed green by more than 40. A grey or
    // white pixel has equal channels and does not count.
    const auto reddish = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                n += (int) c.getRed() - (int) c.getGreen() > 40 ? 1 : 0;
            }
        return n;
    };
    for (const auto scale : { 1.0f, 0.67f, 2.0f })
    {
        EnvelopePanel panel (Theme::accentAmp);
        panel.setUiScale (scale);
        // The size follows the scale, so the panel keeps its proportions: 0.67 gives 268 by 134
        // pixels.
        panel.setSize ((int) std::lround (400 * scale), (int) std::lround (200 * scale));
        panel.getEnvelopeEditor().setShape (shape);
        const auto plain = paintSnapshot (panel);
        panel.setMixedEnvelopes (true);
        const auto notice = snapshot (panel, "plate_" + juce::String (scale, 2).toStdString());
        // Inside the plate's outline.
        const auto plate = panel.noticeLayout().plate.toNearestIntEdges().reduced ((int) std::ceil (2.0f * scale) + 1);
        const auto label = std::to_string (scale);
        // An empty rectangle has no pixels to count, so the check for zero reddish pixels would
        // pass without looking at anything.
        ASSERT_FALSE (plate.isEmpty()) << label;
        // The plain image must show the curve inside the plate's area first, otherwise its absence
        // in the notice image would prove nothing.
        EXPECT_GT (reddish (plain, plate), 20) << label << ": the curve crosses the notice's place";
        EXPECT_EQ (reddish (notice, plate), 0) << label << ": no curve shows through the text";
        // Both lines are inside the plate.
        const auto titleW = panel.noticeLayout().titleFont.getStringWidthFloat (EnvelopePanel::noticeTitle);
        EXPECT_GE ((float) plate.getWidth(), titleW) << label;
        EXPECT_GT (brightPixels (notice, plate), 40) << label;
    }
}

TEST (EnvelopePanel, RendersEachSectionAndScale)
{
    // The three sections with the worked shape, the filter one with its caption and the notice, at
    // scales 1 and 2, on one sheet.
    const EnvelopeEditor::Shape shape{ 0.01f, 2.0f, 0.5f, 1.0f, -5.0f, 0.5f, 2.0f, -3.0f, 0.25f, 1.0f, -5.0f };
    // One column of three rows. The cells are 10 pixels larger than the 400 by 200 panels, which
    // leaves a gap between them.
    SnapshotSheet sheet (1, 3, 410, 210, juce::Colour (0xFF141414), 1.0f);
    const struct
    {
        juce::Colour accent;
        const char* caption;
        bool mixed;
    } sections[] = { { Theme::accentAmp, "", false }, { Theme::accentFilter, "Ladder", true }, { Theme::accentPitch, "", false } };
    int row = 0;
    for (const auto& s : sections)
    {
        EnvelopePanel panel (s.accent);
        panel.setSize (400, 200);
        panel.getEnvelopeEditor().setShape (shape);
        panel.setCornerLabel (s.caption);
        panel.setMixedEnvelopes (s.mixed);
        if (s.mixed)
            panel.getEnvelopeEditor().setMixedValueState ({ false, false, true, true, false, false, true });
        sheet.add (paintSnapshot (panel), 0, row++);
    }
    sheet.save ("sections");

    EnvelopePanel big (Theme::accentFilter);
    big.setUiScale (2.0f);
    big.setSize (800, 400);
    big.getEnvelopeEditor().setShape (shape);
    big.setCornerLabel ("SVF");
    big.setMixedEnvelopes (true);
    const auto image = snapshot (big, "x2");
    // Row 0 must still be the outline at double size; x = 400 is the middle of the 800 pixel wide
    // top edge.
    EXPECT_EQ (argbAt (image, 400, 0), modulePanelOutline);
}
} // namespace
} // namespace velmora::ui::test
