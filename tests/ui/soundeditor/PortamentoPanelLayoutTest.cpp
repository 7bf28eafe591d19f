/*
 * Checks where the portamento page puts its controls and how it styles them, by resizing or
 * rescaling a panel from the fixture and reading bounds, fonts and colours back. The expected
 * rectangles are relative to each control's own parent: the panel for a section, the section for
 * its buttons, knobs and graphs, the type illustration for the reference controls. Size and scale
 * are set separately, so a test that wants a page in proportion has to set both.
 */
#include "tests/ui/soundeditor/PortamentoPanelFixture.h"

#include "ui/kit/GreyedAccent.h"
#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace velmora::ui::test
{
namespace
{
using F = PortamentoPanelFixture;
using R = juce::Rectangle<int>;
using brevont::ui::Theme;

// The columns come from the width: 1000 less two margins of 16 and a gap of 20 leaves 948, so 474
// each, and the second starts at 16 + 474 + 20 = 510. The rows share the height from 52 to 686 in
// the same way: 634 less 20 gives 307 each.
TEST (PortamentoPanelLayout, TwoByTwoSectionsAtTheUsualSize)
{
    F f; // 1000 x 700 at scale 1: knobs 109
    auto& p = f.panel;
    // Finds a section by its place among the panel's children, skipping child 0. The sections must
    // therefore stay children 1 to 4 in the order type, mode, limit, curve; a child added before
    // them shifts every lookup here.
    const auto section = [&] (int i) { return p.getChildComponent (i + 1)->getBounds(); };
    EXPECT_EQ (p.getTitleLabel().getBounds(), R (16, 14, 968, 26));
    EXPECT_EQ (section (0), R (16, 52, 474, 307)); // type
    EXPECT_EQ (section (1), R (510, 52, 474, 307)); // mode
    EXPECT_EQ (section (2), R (16, 379, 474, 307)); // limit
    EXPECT_EQ (section (3), R (510, 379, 474, 307)); // curve

    // Type section: the caption over the right part, the two type buttons, the illustration, and the
    // velocity column First, Last, Per Note from the top.
    EXPECT_EQ (p.getCaptionLabels()[0]->getBounds(), R (133, 8, 333, 24));
    // The right part starts at 8 + 109 + 16 = 133, after the inset, a velocity column as wide as a
    // knob, and a gap. It ends 8 short of the section's 474, which leaves 333.
    EXPECT_EQ (p.getRetriggerButton().getBounds(), R (133, 40, 145, 32));
    EXPECT_EQ (p.getRepitchButton().getBounds(), R (284, 40, 145, 32));
    EXPECT_EQ (p.getTypeGraph().getBounds(), R (133, 84, 333, 215));
    EXPECT_EQ (p.getCaptionLabels()[1]->getBounds(), R (8, 92, 109, 24));
    EXPECT_EQ (p.getVelocityFirstButton().getBounds(), R (8, 132, 109, 32));
    EXPECT_EQ (p.getVelocityLastButton().getBounds(), R (8, 172, 109, 32));
    EXPECT_EQ (p.getVelocityNoteButton().getBounds(), R (8, 212, 109, 32));

    // Mode section: buttons, the knob pair centred at the right, the illustration beside it.
    EXPECT_EQ (p.getFixedButton().getBounds(), R (8, 40, 145, 32));
    EXPECT_EQ (p.getScaledButton().getBounds(), R (159, 40, 145, 32));
    // The pair is 109 + 12 + 109 = 230 high and is centred on the illustration, which spans 84 to
    // 299, so it begins at 76, a little above it.
    EXPECT_EQ (p.getTimeKnob().getBounds(), R (357, 76, 109, 109));
    EXPECT_EQ (p.getVelocityTimeKnob().getBounds(), R (357, 197, 109, 109));
    EXPECT_EQ (p.getModeGraph().getBounds(), R (8, 84, 333, 215));

    // Limit and curve sections: the knob centred in its column, the graph beside it.
    EXPECT_EQ (p.getLimitKnob().getBounds(), R (8, 115, 109, 109));
    // Without a row of buttons the graph starts at 40 instead of 84. The knob is centred on that
    // taller span: the middle of 40 to 299 is 169.5, less half of 109 gives 115.
    EXPECT_EQ (p.getLimitGraph().getBounds(), R (133, 40, 333, 259));
    EXPECT_EQ (p.getCurveKnob().getBounds(), R (357, 115, 109, 109));
    EXPECT_EQ (p.getCurveEditor().getBounds(), R (8, 40, 333, 259));
}

TEST (PortamentoPanelLayout, ReferenceLabelBesideTheButtonsWhenWideAboveThemWhenNarrow)
{
    {
        F f; // type illustration 333 wide: inner 309 < 340
        auto& p = f.panel;
        // Just over the buttons, below the illustration's trigger row (which ends at 151.5).
        EXPECT_EQ (p.getReferenceLabel().getBounds(), R (12, 153, 309, 18));
        // The row keeps y = 215 - 12 - 30 = 173 in both arrangements; only the label moves.
        // Stacked, it is 18 high and ends at 171, two above the buttons, and the row takes 241 of
        // the inner 309.
        EXPECT_EQ (p.getReferenceAutoButton().getBounds(), R (17, 173, 68, 30));
        EXPECT_EQ (p.getReferenceManualButton().getBounds(), R (90, 173, 68, 30));
        EXPECT_EQ (p.getReferenceBox().getBounds(), R (163, 173, 90, 30));
    }
    {
        F f;
        f.panel.setSize (1200, 700); // type illustration 433 wide: inner 409
        auto& p = f.panel;
        ASSERT_EQ (p.getTypeGraph().getWidth(), 433);
        const auto rowY = p.getTypeGraph().getHeight() - 12 - 30;
        EXPECT_EQ (p.getReferenceLabel().getBounds(), R (12, rowY, 105, 30));
        EXPECT_EQ (p.getReferenceAutoButton().getBounds(), R (122, rowY, 68, 30));
        EXPECT_EQ (p.getReferenceManualButton().getBounds(), R (195, rowY, 68, 30));
        EXPECT_EQ (p.getReferenceBox().getBounds(), R (268, rowY, 90, 30));
    }
}

TEST (PortamentoPanelLayout, ReferenceLabelKeepsClearOfTheTriggerMarksAndShowsWhole)
{
    // Most pages here grow in proportion to their scale. 1200 x 700 is wide enough for the single
    // row, and 1000 x 520 loses height at full scale: each section is then (520 - 14 - 52 - 20) /
    // 2 = 217 high instead of 307, which squeezes the illustration.
    const struct
    {
        int width, height;
        float scale;
    } sizes[] = { { 1000, 700, 1.0f }, { 1200, 700, 1.0f }, { 670, 469, 0.67f }, { 1600, 1120, 1.6f },
                  { 1000, 520, 1.0f }, { 2000, 1400, 2.0f } };
    for (const auto& size : sizes)
    {
        F f;
        auto& p = f.panel;
        p.setUiScale (size.scale);
        p.setSize (size.width, size.height);
        snapshot (p, std::to_string (size.width) + "x" + std::to_string (size.height));
        const auto& graph = p.getTypeGraph();
        // The marks are computed for the graph's own size, and the reference controls are the
        // graph's children, so both sets of bounds share one origin and can be compared without
        // conversion.
        const auto marks = PortamentoVisualiser::triggerRowBounds (graph.getWidth(), graph.getHeight(), size.scale);
        const auto& label = p.getReferenceLabel();
        const auto what = juce::String (size.width) + " x " + juce::String (size.height) + " at " + juce::String (size.scale);
        ASSERT_FALSE (label.getBounds().isEmpty()) << what;
        EXPECT_FALSE (label.getBounds().toFloat().intersects (marks)) << what;
        for (auto* c : std::initializer_list<const juce::Component*>{ &p.getReferenceAutoButton(), &p.getReferenceManualButton(),
                                                                       &p.getReferenceBox() })
        {
            EXPECT_FALSE (c->getBounds().intersects (label.getBounds())) << what;
            EXPECT_FALSE (c->getBounds().toFloat().intersects (marks)) << what;
        }
        // The caption's text fits inside the label's border, whole.
        const auto text = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        EXPECT_LE (label.getFont().getStringWidthFloat (label.getText()), (float) text.getWidth()) << what;
        // Bounds are whole pixels while a font height can be fractional, hence the half pixel of
        // tolerance.
        EXPECT_LE (label.getFont().getHeight(), (float) text.getHeight() + 0.5f) << what;
    }
}

// Visits parents before their children and leaves out the root itself. The order is fixed while
// the tree is unchanged, which lets two lists of bounds be compared entry by entry.
void forEachDescendant (juce::Component& c, const std::function<void (juce::Component&)>& fn)
{
    for (auto* child : c.getChildren())
    {
        fn (*child);
        forEachDescendant (*child, fn);
    }
}

TEST (PortamentoPanelLayout, NarrowAndEmptySizes)
{
    F f;
    std::vector<R> before;
    forEachDescendant (f.panel, [&] (juce::Component& c) { before.push_back (c.getBounds()); });
    // A page with no width or no height keeps its last layout. Both sizes are applied to the same
    // panel, so the second also shows that the first left nothing behind.
    for (const auto& size : { juce::Point<int> (0, 700), juce::Point<int> (1000, 0) })
    {
        f.panel.setSize (size.x, size.y);
        std::vector<R> after;
        forEachDescendant (f.panel, [&] (juce::Component& c) { after.push_back (c.getBounds()); });
        EXPECT_EQ (after, before) << size.x << " x " << size.y;
    }

    // So narrow that the type buttons' right part has no room: they get width 0, never a negative one.
    for (const auto& size : { juce::Point<int> (300, 700), juce::Point<int> (60, 40), juce::Point<int> (1, 1) })
    {
        f.panel.setSize (size.x, size.y);
        forEachDescendant (f.panel, [&] (juce::Component& c)
                           {
                               EXPECT_GE (c.getWidth(), 0) << c.getComponentID() << " at " << size.x;
                               EXPECT_GE (c.getHeight(), 0) << c.getComponentID() << " at " << size.x;
                           });
    }
    // The loop ended at 1 x 1, so the size is set again. With the usual insets a section is (300 -
    // 32 - 20) / 2 = 124 wide, and 124 - 133 - 8 = -17 has to become 0.
    f.panel.setSize (300, 700);
    EXPECT_EQ (f.panel.getRetriggerButton().getWidth(), 0);
    EXPECT_EQ (f.panel.getRepitchButton().getWidth(), 0);
}

// The scale is kept within 0.5 to 2. Only the scale changes here, not the size, so the title
// height at the end proves that a new scale lays the page out again by itself.
TEST (PortamentoPanelLayout, ScaleIsLimitedAndReachesEveryControl)
{
    struct Case
    {
        float requested, stored;
    };
    for (const auto& c : { Case{ 3.0f, 2.0f }, Case{ 0.1f, 0.5f }, Case{ 1.25f, 1.25f } })
    {
        F f;
        f.panel.setUiScale (c.requested);
        auto& p = f.panel;
        EXPECT_FLOAT_EQ (p.getUiScale(), c.stored);
        EXPECT_FLOAT_EQ (p.getTimeKnob().getUiScale(), c.stored);
        EXPECT_FLOAT_EQ (p.getCurveKnob().getUiScale(), c.stored);
        EXPECT_FLOAT_EQ (p.getReferenceManualButton().getUiScale(), c.stored);
        EXPECT_FLOAT_EQ (p.getReferenceBox().getUiScale(), c.stored);
        EXPECT_FLOAT_EQ (p.getCurveEditor().uiScale, c.stored);
        EXPECT_FLOAT_EQ (p.getLimitGraph().uiScale, c.stored);
        EXPECT_FLOAT_EQ (p.getTitleLabel().getFont().getHeight(), 18.0f * c.stored);
        EXPECT_FALSE (p.getTitleLabel().getFont().isBold());
        for (auto* label : p.getCaptionLabels())
        {
            EXPECT_FLOAT_EQ (label->getFont().getHeight(), 14.0f * c.stored) << label->getText();
            EXPECT_TRUE (label->getFont().isBold()) << label->getText();
        }
        // The layout follows: the title row is 26 design units high.
        EXPECT_EQ (p.getTitleLabel().getHeight(), std::max (1, (int) std::lround (26.0f * c.stored)));
    }
}

TEST (PortamentoPanelLayout, InactiveGreysTheAccentAndTextsAndStaysGreyAcrossAScaleChange)
{
    F f;
    auto& p = f.panel;
    const auto grey = brevont::ui::greyedAccent (Theme::accentGroupFx);
    // Checks both looks through one list, so a control added to it is tested when active, when
    // greyed and after the return to active.
    const auto check = [&] (bool active)
    {
        const auto accent = active ? Theme::accentGroupFx : grey;
        const auto text = active ? Theme::interfaceText : Theme::disabledText;
        EXPECT_EQ (p.getTitleLabel().findColour (juce::Label::textColourId), accent);
        for (auto* label : p.getCaptionLabels())
            EXPECT_EQ (label->findColour (juce::Label::textColourId), text) << label->getText();
        EXPECT_EQ (p.getTimeKnob().getAccentColour(), accent);
        EXPECT_EQ (p.getFixedButton().getAccentColour(), accent);
        EXPECT_EQ (p.getFixedButton().getTextColour(), text);
        EXPECT_EQ (p.getCurveEditor().accentColour, accent);
        EXPECT_EQ (p.getModeGraph().accentColour, accent);
        EXPECT_EQ (p.getFixedButton().isEnabled(), active);
        EXPECT_EQ (p.getCurveEditor().isEnabled(), active);
        // The reference controls keep the page's own colours and show inactivity by their opacity.
        EXPECT_EQ (p.getReferenceManualButton().getAccentColour(), Theme::accentGroupFx);
        EXPECT_EQ (p.getReferenceManualButton().getTextColour(), Theme::interfaceText);
    };
    check (true);
    p.setContentActive (false);
    check (false);
    // New fonts are applied on a scale change, and that must not bring the active colours back
    // while the page is inactive.
    p.setUiScale (1.5f);
    check (false);
    p.setContentActive (true);
    check (true);
}
} // namespace
} // namespace velmora::ui::test
