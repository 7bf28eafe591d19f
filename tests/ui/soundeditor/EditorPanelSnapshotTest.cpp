#include "tests/ui/soundeditor/EditorPanelFixture.h"
#include "tests/ui/support/Snapshot.h"

#include "ui/kit/GreyedAccent.h"
#include "ui/kit/Theme.h"
#include "ui/modulation/EnvelopeEditor.h"
#include "ui/modulation/EnvelopePanel.h"
#include "ui/widgets/EnvelopeParameterControl.h"

#include <limits>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

struct EditorPanelSnapshot : EditorPanelFixture
{
    EditorPanelSnapshot()
    {
        std::vector<RegionEditState> rows (6);
        for (int i = 0; i < 6; ++i)
        {
            rows[(size_t) i].regionIndex = i;
            rows[(size_t) i].name = "Violin " + juce::String (i + 1);
            rows[(size_t) i].keyLow = 40 + 4 * i;
            rows[(size_t) i].keyHigh = 43 + 4 * i;
            rows[(size_t) i].keyCenter = 41 + 4 * i;
            rows[(size_t) i].samplePath = "/lib/violin/v" + juce::String (i) + ".wav";
        }
        panel.getRegionEditTable().setRows (rows);
    }

    static juce::Colour at (const juce::Image& image, int x, int y) { return juce::Colour (argbAt (image, x, y)); }

    /** The colour a pixel of bg gets under c at the alpha a (0 ... 255). */
    static juce::Colour blend (juce::Colour bg, juce::Colour c, int a)
    {
        return bg.overlaidWith (c.withAlpha ((juce::uint8) a));
    }

    /** How many pixels of the area lie within tolerance of the colour (for text, whose glyph cores are
        the full colour). */
    static int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour want, int tolerance = 6)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (nearlyEqual (at (image, x, y).withAlpha ((juce::uint8) 0xFF), want, tolerance))
                    ++n;
        return n;
    }

    EditorPanel::Geometry geometry()
    {
        return EditorPanel::computeGeometry (panel.getWidth(), panel.getHeight(), panel.getUiScale(),
                                             panel.getTitleFont().getHeight());
    }

    /** The line over row r and the band of its caption, checked against the colour they must show. */
    void expectRow (const juce::Image& image, int r, juce::Colour accent, const char* what)
    {
        const auto geo = geometry();
        const auto y = (int) geo.lineY (r);
        const auto mid = geo.x0 + geo.sectionWidth / 2;
        // Just above the line is plain background; the line lays the accent at alpha 0.7 over it.
        const auto bg = at (image, mid, y - 2);
        EXPECT_TRUE (nearlyEqual (at (image, mid, y), blend (bg, accent, 178), 3))
            << what << " line " << r << ": " << hexArgb (at (image, mid, y).getARGB()) << " over " << hexArgb (bg.getARGB());
        // Fading in from nothing at the left end.
        EXPECT_TRUE (nearlyEqual (at (image, geo.x0, y), at (image, geo.x0, y - 2), 3)) << what << " line start " << r;

        const auto labelTop = (int) std::lround (geo.lineY (r) + (float) geo.gap);
        const juce::Rectangle<int> band (geo.x0 + 8, labelTop, geo.knobX - geo.x0 - 10, 20);
        EXPECT_GT (countNear (image, band, accent), 3) << what << " caption of row " << r;
    }
};
} // namespace

TEST_F (EditorPanelSnapshot, EnabledRowsAtScaleOneShowTheirAccentsAndTheGearOff)
{
    const auto image = snapshot (panel, "enabled");
    expectRow (image, 0, Theme::accentAmp, "enabled");
    expectRow (image, 1, Theme::accentFilter, "enabled");
    expectRow (image, 2, Theme::accentPitch, "enabled");

    // Gear off: the dark square, away from the drawn gear.
    const auto gear = panel.getGearButton().getBounds();
    EXPECT_EQ (at (image, gear.getX() + 4, gear.getCentreY()), juce::Colour (0xFF1A1A1A));

    // The subtitle in the group text colour, the title in the title grey.
    EXPECT_GT (countNear (image, panel.getSubtitleArea(), Theme::accentGroupText, 8), 3);

    auto& mod = panel.getModulationPanel();
    mod.setSize (400, 700);
    const auto modImage = snapshot (mod, "modulators");
    const auto c = mod.getContent();
    const auto dividerY = c.y0 + c.height / 2 + 1;
    const auto bg = at (modImage, c.x0 + c.width / 2, dividerY - 3);
    EXPECT_TRUE (nearlyEqual (at (modImage, c.x0 + c.width / 2, dividerY), blend (bg, Theme::disabledText, 0x6B), 3))
        << hexArgb (at (modImage, c.x0 + c.width / 2, dividerY).getARGB());
    const auto textBg = at (modImage, c.x0 + 2, c.y0 + 1);
    EXPECT_GT (countNear (modImage, { c.x0, c.y0, 60, 24 }, blend (textBg, Theme::interfaceText, 0x9E), 12), 3) << "LFO";
}

TEST_F (EditorPanelSnapshot, ADisabledGroupDrawsItsRowsGreyAndADrumGroupKeepsThemColoured)
{
    const auto grey = [] (juce::Colour c) { return brevont::ui::greyedAccent (c); };
    panel.setGroupEnabled (false);
    const auto image = snapshot (panel, "disabled");
    expectRow (image, 0, grey (Theme::accentAmp), "disabled");
    expectRow (image, 2, grey (Theme::accentPitch), "disabled");
    const auto geo = geometry();
    EXPECT_EQ (countNear (image, { geo.x0 + 8, (int) geo.lineY (0) + geo.gap, 40, 20 }, Theme::accentAmp, 12), 0)
        << "no coloured caption left";
    EXPECT_GT (countNear (image, panel.getSubtitleArea(), Theme::disabledText, 8), 3);

    panel.setGroupEnabled (true);
    panel.setDrumModeActive (true);
    const auto drum = snapshot (panel, "drum");
    expectRow (drum, 1, Theme::accentFilter, "drum");
    EXPECT_FALSE (panel.getModulationPanel().isVisible());
    EXPECT_EQ (amp().getSustainBox()->getSelectedId(), 0);
    EXPECT_EQ (amp().getSustainBox()->getTextWhenNothingSelected(), "Disabled");
}

TEST_F (EditorPanelSnapshot, AtOneAndAHalfTheRowsScaleWithThePanel)
{
    panel.setUiScale (1.5f);
    panel.setSize (1500, 1050);
    const auto geo = geometry();
    EXPECT_EQ (panel.getGearButton().getWidth(), 42);
    EXPECT_EQ (amp().getKnob (0)->getWidth(), geo.knob);
    const auto image = snapshot (panel, "scale150");
    expectRow (image, 0, Theme::accentAmp, "scale 1.5");
    expectRow (image, 2, Theme::accentPitch, "scale 1.5");
}

TEST_F (EditorPanelSnapshot, TheGearOpensTheRegionTableOverTheRows)
{
    clickCentre (panel.getGearButton());
    const auto image = snapshot (panel, "regionTable");
    auto& table = panel.getRegionEditTable();
    const auto m = table.getMetrics();
    const auto t = table.getTableBounds();
    // Row 1 of the table in its zebra colour, where the amplitude row's envelope was.
    const auto p = table.getPosition() + juce::Point<int> (t.getX() + t.getWidth() / 2, m.padding + m.headerHeight + m.rowHeight + 3);
    EXPECT_EQ (at (image, p.x, p.y), juce::Colour (0xFF1A1A1A)) << hexArgb (at (image, p.x, p.y).getARGB());

    // Gear on: teal at alpha 0x29 over the panel.
    const auto gear = panel.getGearButton().getBounds();
    const auto bg = at (image, gear.getX() - 3, gear.getCentreY());
    EXPECT_TRUE (nearlyEqual (at (image, gear.getX() + 4, gear.getCentreY()), blend (bg, Theme::accentOrange, 0x29), 3))
        << hexArgb (at (image, gear.getX() + 4, gear.getCentreY()).getARGB());
    EXPECT_GT (countNear (image, gear, Theme::accentOrange, 10), 3) << "the gear drawn in teal";
}

TEST_F (EditorPanelSnapshot, TheGroupFxViewHidesTheGearAndTheGroupName)
{
    panel.setFxViewMode (EditorPanel::FxViewMode::groupFx);
    const auto image = snapshot (panel, "groupFx");
    const auto gear = panel.getGearButton().getBounds();
    EXPECT_FALSE (nearlyEqual (at (image, gear.getX() + 4, gear.getCentreY()), juce::Colour (0xFF1A1A1A), 2));
    // A drawn group name covers dozens of pixels of its colour; the slot title's antialiased edges
    // below it pass near that colour at a few at most.
    EXPECT_LE (countNear (image, panel.getSubtitleArea(), Theme::accentGroupText, 8), 5);
    // No row lines under the rack.
    const auto geo = geometry();
    const auto y = (int) geo.lineY (1);
    EXPECT_FALSE (nearlyEqual (at (image, geo.x0 + geo.sectionWidth / 2, y), blend (at (image, 4, y), Theme::accentFilter, 178), 6));
}

TEST_F (EditorPanelSnapshot, ThePortamentoPageIsGreyForADisabledGroup)
{
    panel.setPortamentoEditorVisible (true);
    auto& page = panel.getPortamentoPanel();
    const auto titleArea = page.getTitleLabel().getBounds() + page.getPosition();
    const auto active = snapshot (panel, "portamentoActive");
    EXPECT_GT (countNear (active, titleArea, Theme::accentGroupFx, 8), 3);
    EXPECT_FALSE (panel.getGearButton().isVisible());

    panel.setGroupEnabled (false);
    const auto inactive = snapshot (panel, "portamentoInactive");
    EXPECT_EQ (countNear (inactive, titleArea, Theme::accentGroupFx, 8), 0);
    EXPECT_GT (countNear (inactive, titleArea, brevont::ui::greyedAccent (Theme::accentGroupFx), 8), 3);
}
TEST_F (EditorPanelSnapshot, MixedValuesShowOnTheirControlsOnly)
{
    const auto before = paintSnapshot (panel);
    EditorPanel::MixedValueState mixed;
    mixed.volumeDb = true;
    mixed.filterSlots[0].resonance = true;
    mixed.ampEnvelope[0] = true;
    mixed.pitchMatrixDepths[1] = true;
    mixed.sustainPedalEnabled = true;
    mixed.pitchKeytrackCentsPerKey = true;
    panel.setMixedValueState (mixed);
    panel.setEnvelopeMixedStates (false, true);
    const auto image = snapshot (panel, "mixed");

    const auto changedPixels = [&] (juce::Component& c)
    {
        // The stacked knobs overlap by a few pixels: look inside.
        const auto area = c.getBounds().reduced (4);
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += argbAt (before, x, y) != argbAt (image, x, y) ? 1 : 0;
        return n;
    };
    EXPECT_GT (changedPixels (*amp().getKnob (0)), 20) << "volume";
    EXPECT_EQ (changedPixels (*amp().getKnob (1)), 0) << "pan is not mixed";
    EXPECT_GT (changedPixels (*filter().getKnob (1)), 20) << "resonance";
    EXPECT_EQ (changedPixels (*filter().getKnob (0)), 0) << "cutoff is not mixed";
    EXPECT_GT (changedPixels (*amp().getSustainBox()), 20) << "sustain";
    EXPECT_GT (changedPixels (*pitch().getPitchTrackControl()), 20) << "pitch track";
    EXPECT_GT (changedPixels (*filter().getEnvelopePanel()), 200) << "the mixed-envelopes notice";

    // The filter row is bypassed (cutoff at the top): its mixed resonance reads as bypassed like its
    // neighbours, with "MUL" in its opening and no lit ring; only the value text's pixels change.
    ASSERT_TRUE (filter().getKnob (1)->isInactive());
    {
        auto& reso = *filter().getKnob (1);
        const auto text = reso.getValueTextArea (18.0f) + reso.getPosition();
        const auto ring = reso.getBounds().reduced (4);
        int changedOutsideText = 0;
        for (int y = ring.getY(); y < ring.getBottom(); ++y)
            for (int x = ring.getX(); x < ring.getRight(); ++x)
                if (! text.contains (x, y) && argbAt (before, x, y) != argbAt (image, x, y))
                    ++changedOutsideText;
        EXPECT_EQ (changedOutsideText, 0) << "the bypassed mixed resonance lights its ring";
    }
    EXPECT_EQ (amp().getSustainBox()->getTextWhenNothingSelected(), "Mixed");
}

TEST_F (EditorPanelSnapshot, EnvelopeBoxesShowCaptionAndWholeValueAtTheEditorsSizes)
{
    // The panel as the 1500 x 1006 window lays it out at 100 %, and at the smallest and largest scales.
    const struct
    {
        float scale;
        int width, height;
        const char* name;
    } sizes[] = { { 1.0f, 1253, 833, "boxes100" }, { 0.67f, 840, 558, "boxes67" }, { 1.6f, 2005, 1333, "boxes160" } };

    EnvelopeEditor::Shape typical; // A 10ms, H 0ms, D1 250ms, S1 50%, D2 1.0s, S2 100%, R 1.0s
    typical.attack = 0.01f;
    typical.decay1 = 0.25f;
    typical.sustain1 = 0.5f;
    typical.decay2 = 1.0f;
    typical.release = 1.0f;
    EnvelopeEditor::Shape widest; // the longest texts the boxes show: "999ms" and "100%"
    widest.attack = widest.hold = widest.decay1 = widest.decay2 = widest.release = 0.999f;
    widest.sustain1 = widest.sustain2 = 1.0f;
    amp().getEnvelopePanel()->getEnvelopeEditor().setShape (typical);
    filter().getEnvelopePanel()->getEnvelopeEditor().setShape (typical);
    pitch().getEnvelopePanel()->getEnvelopeEditor().setShape (widest);
    EditorPanel::MixedValueState mixed;
    mixed.ampEnvelope[2] = true; // D1 MUL
    panel.setMixedValueState (mixed);

    for (const auto& size : sizes)
    {
        panel.setUiScale (size.scale);
        panel.setSize (size.width, size.height);
        const auto image = snapshot (panel, size.name);
        for (auto* section : { &amp(), &filter(), &pitch() })
        {
            auto& editor = section->getEnvelopePanel()->getEnvelopeEditor();
            for (int i = 0; i < EnvelopeEditor::numControls; ++i)
            {
                auto& box = editor.getControl (i);
                const auto shown = box.isMixed() ? juce::String (EnvelopeParameterControl::mixedText) : box.getValueText();
                const auto what = juce::String (size.name) + " " + box.getLabel() + " " + shown;
                const auto l = box.currentLayout();
                ASSERT_TRUE (l.captionShown) << what;
                ASSERT_TRUE (l.valueFits) << what;
                EXPECT_GE (l.fontHeight, EnvelopeParameterControl::minFontHeight (size.scale)) << what;
                // One size along the strip, whatever the values.
                EXPECT_FLOAT_EQ (l.fontHeight, editor.getControl (0).currentLayout().fontHeight) << what;
                const auto font = EnvelopeParameterControl::fontOfHeight (l.fontHeight);
                EXPECT_LE (font.getStringWidthFloat (box.getLabel()), (float) l.captionArea) << what;
                EXPECT_LE (font.getStringWidthFloat (shown), (float) (l.avail - l.captionArea)) << what;

                // In the picture, the value's ink spans about its text's width (a shortened ".." spans a
                // few pixels): columns of the value area whose middle rows differ from the box fill.
                const auto b = panel.getLocalArea (&box, box.getLocalBounds());
                const auto fill = juce::Colour (EnvelopeParameterControl::boxFill);
                int first = -1, last = -1;
                for (int x = l.pad + l.captionArea; x < l.pad + l.avail; ++x)
                    for (int y = b.getHeight() / 4; y < b.getHeight() * 3 / 4; ++y)
                        if (! nearlyEqual (at (image, b.getX() + x, b.getY() + y), fill, 16))
                        {
                            first = first < 0 ? x : first;
                            last = x;
                        }
                ASSERT_GE (first, 0) << what;
                EXPECT_GE ((float) (last - first + 2), 0.8f * font.getStringWidthFloat (shown)) << what;
            }
        }
    }
}
} // namespace velmora::ui::test
