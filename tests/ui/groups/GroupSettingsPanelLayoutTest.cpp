/*
 * Lays out a GroupSettingsPanel at chosen sizes, scales and modes, and checks where its children
 * land, whether their texts fit and which colours they paint. Some tests pin the column arithmetic
 * with exact numbers, while expectInsideAndApart and expectTextsFitAndShareSizes hold general
 * rules over many sizes. A child with empty bounds has been left out by the layout, so these
 * helpers skip it. The snapshot test prepares each panel through configure and uses one painted
 * image both for the sheet and for the pixel checks.
 */
#include "ui/groups/GroupSettingsPanel.h"

#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SnapshotSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;
using State = GroupSettingsPanel::State;

/** Wide when the CC trigger sits on the first row beside Trigger. */
bool isWide (const GroupSettingsPanel& p)
{
    // Ask this only after setSize: children that have not been laid out all sit at y 0 and would
    // look wide.
    return p.ccTriggerField.label.getY() == p.triggerField.label.getY();
}

TEST (GroupSettingsPanelLayout, WideFromSevenOrSixColumnsOfEightyEightPixels)
{
    // Seven columns have 8 gaps of 8 and a further 12 on each side: 7 x 88 + 64 + 24 = 704. Drum
    // mode has six columns and 7 gaps: 528 + 56 + 24 = 608. One pixel less makes the layout
    // narrow.
    const struct
    {
        bool drum;
        int width;
        bool wide;
    } cases[] = { { false, 704, true }, { false, 703, false }, { true, 608, true }, { true, 607, false } };
    for (const auto& c : cases)
    {
        GroupSettingsPanel panel;
        panel.setDrumModeActive (c.drum);
        panel.setSize (c.width, 200);
        EXPECT_EQ (isWide (panel), c.wide) << c.width;
        EXPECT_TRUE (panel.ccRangeField.primaryLabel.getBounds().isEmpty());
        EXPECT_TRUE (panel.keyRangeField.primaryLabel.getBounds().isEmpty());
        // Drum mode leaves out the key range and shows the velocity range; the other mode does the
        // reverse.
        EXPECT_EQ (panel.keyRangeField.lowControl.getBounds().isEmpty(), c.drum) << c.width;
        EXPECT_EQ (panel.velocityRangeField.primaryLabel.getBounds().isEmpty(), ! c.drum) << c.width;
    }
}

TEST (GroupSettingsPanelLayout, TheRemainderWidensTheFirstColumns)
{
    GroupSettingsPanel panel;
    panel.setSize (707, 200); // W2 683, available 619 = 7 x 88 + 3
    // Listed from left to right. The 3 pixels left over go one each to the first three columns,
    // which makes them 89.
    const std::vector<int> widths { panel.triggerField.comboBox.getWidth(), panel.ccTriggerField.control.getWidth(),
                                    panel.crossfadeField.shapeBox.getWidth(), panel.roundRobinField.comboBox.getWidth(),
                                    panel.keyRangeField.secondaryLabel.getWidth(), panel.transposeField.control.getWidth(),
                                    panel.polyphonyField.comboBox.getWidth() };
    EXPECT_EQ (widths, (std::vector<int> { 89, 89, 89, 88, 88, 88, 88 }));
    EXPECT_EQ (panel.triggerField.comboBox.getX(), 8 + 4 + 8);
    EXPECT_EQ (panel.ccTriggerField.control.getX(), 20 + 89 + 8);
    // The CC range splits its column: 42 + 4 + 43.
    EXPECT_EQ (panel.ccRangeField.lowControl.getWidth(), 42);
    // Beside the gap 89 - 4 = 85 pixels remain, and the odd one goes to the high box.
    EXPECT_EQ (panel.ccRangeField.highControl.getX(), panel.ccRangeField.lowControl.getRight() + 4);
    EXPECT_EQ (panel.ccRangeField.highControl.getRight(), panel.ccTriggerField.control.getRight());
}

TEST (GroupSettingsPanelLayout, NarrowColumnsSplit)
{
    using Split = GroupSettingsPanel::Split;
    const auto split = [] (int w, int m4)
    {
        const auto s = GroupSettingsPanel::splitColumn (10, w, m4);
        return std::vector<int> { s.lowX, s.lowWidth, s.highX, s.highWidth };
    };
    // Too narrow for the gap asked for: each box keeps one pixel first and the gap takes the rest,
    // 3 - 2 = 1, so 4 and 8 give the same result.
    EXPECT_EQ (split (3, 4), (std::vector<int> { 10, 1, 12, 1 }));
    EXPECT_EQ (split (3, 8), (std::vector<int> { 10, 1, 12, 1 }));
    // At 2 no gap is left. At 1, the last case, the low box keeps the pixel and the high box gets
    // width 0.
    EXPECT_EQ (split (2, 4), (std::vector<int> { 10, 1, 11, 1 }));
    // (88 - 4) / 2 = 42, so the high box starts at 10 + 42 + 4 = 56.
    EXPECT_EQ (split (88, 4), (std::vector<int> { 10, 42, 56, 42 }));
    EXPECT_EQ (split (1, 4), (std::vector<int> { 10, 1, 11, 0 }));
    (void) sizeof (Split);
}

TEST (GroupSettingsPanelLayout, TooLowAPanelLeavesTheChildrenWhereTheyWere)
{
    GroupSettingsPanel panel;
    // A real layout has to come first; otherwise the bounds would be empty before and after, and
    // the comparison would prove nothing.
    panel.setSize (800, 140);
    const auto before = panel.ccRangeField.highControl.getBounds();
    const auto beforeTrigger = panel.triggerField.label.getBounds();
    panel.setSize (800, 40); // header 22 + 2 x 2 leaves nothing of 24
    EXPECT_EQ (panel.ccRangeField.highControl.getBounds(), before);
    EXPECT_EQ (panel.triggerField.label.getBounds(), beforeTrigger);
}

TEST (GroupSettingsPanelLayout, ScaleIsLimitedAndControlsNeverGrowPastTwentyEight)
{
    const struct
    {
        // Requests outside 0.5 to 2 are stored as the nearer limit. The font height is 14 times
        // the stored scale, as in 14 x 0.67 = 9.38.
        float requested, stored, font;
    } cases[] = { { 3.0f, 2.0f, 28.0f }, { 0.1f, 0.5f, 7.0f }, { 1.6f, 1.6f, 22.4f }, { 0.67f, 0.67f, 9.38f } };
    for (const auto& c : cases)
    {
        GroupSettingsPanel panel;
        panel.setUiScale (c.requested);
        EXPECT_FLOAT_EQ (panel.getUiScale(), c.stored);
        EXPECT_NEAR (panel.portamentoLabel.getFont().getHeight(), c.font, 1e-3f);
        EXPECT_NEAR (panel.roundRobinPositionField.label.getFont().getHeight(), c.font, 1e-3f);
        EXPECT_FLOAT_EQ (panel.transposeField.control.getUiScale(), c.stored);
        EXPECT_FLOAT_EQ (panel.roundRobinPositionField.control.getUiScale(), c.stored);
        // The expected value is the float widened to double, since 0.67f widened is not the same
        // number as the double 0.67.
        EXPECT_DOUBLE_EQ ((double) panel.portamentoToggle.getProperties()["sfzControlScale"], (double) c.stored);
        panel.setSize (2000, 2000);
        // The limit is rounded to whole pixels: 28 x 0.67 = 18.76 gives 19.
        const auto most = std::max (1, (int) std::lround (28.0 * c.stored));
        EXPECT_EQ (panel.triggerField.comboBox.getHeight(), most) << c.requested;
        // The extra height centres the grid.
        const auto above = panel.triggerField.label.getY();
        const auto below = panel.getHeight() - panel.repeatField.comboBox.getBottom();
        // The tolerance grows with the scale and leaves room for the header, which takes space
        // only above the grid.
        EXPECT_NEAR (above, below, 40.0f * c.stored) << c.requested;
    }
}

// ---- snapshots ------------------------------------------------------------------------------------

State mixedState()
{
    // Fields not set here keep their defaults. The ids pick combo entries with long texts, such as
    // "Fade Previous" and "Sequential", so the pictures show tight fits.
    State s;
    s.triggerId = 4;
    s.repeatId = 3;
    s.polyphonyId = 1012;
    s.voiceCount = 12;
    s.roundRobinId = 2;
    s.roundRobinPosition = 2;
    s.exclusiveGroupId = 3;
    s.keyLow = 36;
    s.keyHigh = 96;
    s.ccTrigger = 64;
    s.ccRangeLow = 10;
    s.ccRangeHigh = 120;
    s.ccCrossfadePercent = 45.0f;
    s.velocityLow = 20;
    s.velocityHigh = 127;
    s.transpose = -12;
    return s;
}

struct Variant
{
    const char* name;
    bool drum, enabled, mixed;
    int width; // design width; the panel is width x scale

    // The limits are those of the width test above, applied to the design width so that the answer
    // is the same at every scale. If the panel's limits change, both places have to follow.
    bool narrow() const { return width < (drum ? 608 : 704); }
    int height() const { return narrow() ? 380 : 150; }
};

void configure (GroupSettingsPanel& panel, const Variant& v, float scale)
{
    panel.setUiScale (scale);
    panel.setDrumModeActive (v.drum);
    panel.setDrumLayerCcEnabled (true);
    panel.setRoundRobinAvailable (true);
    panel.setRoundRobinPositionEditable (true);
    panel.setState (mixedState());
    if (v.mixed)
    {
        panel.setRoundRobinPositionMixed (true);
        // Three of the five flags are set, so one picture holds both mixed and plain values.
        panel.setDrumLayerCcMixed ({ false, true, true, true, false });
    }
    panel.setSettingsEnabled (v.enabled);
    // Comes last, so the final layout runs with the scale, mode and values already in place.
    panel.setSize ((int) std::lround (v.width * scale), (int) std::lround (v.height() * scale));
}

/** The brightest channel inside a child's bounds: full-coverage text pixels. */
int brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    // Green alone is read, as callers compare it with the green of the expected colour. An empty
    // area gives 0.
    int most = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = std::max (most, (int) image.getPixelAt (x, y).getGreen());
    return most;
}

juce::Colour over (juce::Colour top, juce::Colour below)
{
    // overlaidWith puts its argument on top, so the lower colour has to be the receiver.
    return below.overlaidWith (top);
}

/** Every shown child lies inside the panel and no two overlap. */
void expectInsideAndApart (GroupSettingsPanel& panel, const std::string& what)
{
    std::vector<juce::Component*> shown;
    for (auto* child : panel.getChildren())
        if (child->isVisible() && ! child->getBounds().isEmpty())
            shown.push_back (child);
    // Without this lower limit the loops below would pass on a panel that shows nothing.
    EXPECT_GE (shown.size(), 20u) << what;
    for (size_t i = 0; i < shown.size(); ++i)
    {
        EXPECT_TRUE (panel.getLocalBounds().contains (shown[i]->getBounds())) << what << " " << i;
        // Starting at i + 1 tests each pair once and no child against itself. Children that merely
        // share an edge do not intersect and so pass.
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds())) << what << " " << i << "/" << j;
    }
}

TEST (GroupSettingsPanelLayout, NarrowRowsShrinkToStayInsideThePanel)
{
    const int heights[] = { 260, 380, 900 };
    for (auto h : heights)
    {
        GroupSettingsPanel panel;
        // 690 is below the limit of 704, so all three heights use the narrow layout.
        panel.setSize (690, h);
        ASSERT_FALSE (isWide (panel));
        expectInsideAndApart (panel, "height " + std::to_string (h));
        EXPECT_LE (panel.triggerField.comboBox.getHeight(), 28);
        // The stack is centred: as much room above Trigger as below the portamento toggle.
        EXPECT_NEAR (panel.triggerField.label.getY() - 30, h - 8 - panel.portamentoToggle.getBottom(), 12) << h;
    }
}

/** Every shown caption, combo item and value box text fits its place whole, captions share one size
    and the combo and value texts another; in the narrow layout no column of the top grid is empty. */
void expectTextsFitAndShareSizes (GroupSettingsPanel& panel, const std::string& what)
{
    const auto floor = EnvelopeParameterControl::minFontHeight (panel.getUiScale());
    std::vector<juce::Label*> labels;
    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && ! label->getBounds().isEmpty())
            labels.push_back (label);
    ASSERT_GE (labels.size(), 12u) << what;
    for (auto* label : labels)
    {
        // The border is taken off first, because the text can use only the width inside it.
        const auto room = label->getBorderSize().subtractedFrom (label->getLocalBounds()).getWidth();
        EXPECT_LE (label->getFont().getStringWidthFloat (label->getText()), (float) room) << what << " " << label->getText();
        // Comparing with the first label is enough to show that all of them share one size.
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), labels.front()->getFont().getHeight()) << what << " " << label->getText();
        EXPECT_GE (label->getFont().getHeight(), floor) << what;
    }

    const std::vector<juce::ComboBox*> boxes{ &panel.triggerField.comboBox, &panel.repeatField.comboBox,
                                              &panel.polyphonyField.comboBox, &panel.roundRobinField.comboBox,
                                              &panel.exclusiveGroupField.comboBox, &panel.crossfadeField.shapeBox };
    for (auto* box : boxes)
    {
        if (box->getBounds().isEmpty())
            continue;
        auto* text = GroupSettingsPanel::comboText (*box);
        ASSERT_NE (text, nullptr);
        const auto room = text->getBorderSize().subtractedFrom (text->getLocalBounds()).getWidth();
        // Each item is measured and not just the chosen one, so a later choice has to fit as well.
        for (int i = 0; i < box->getNumItems(); ++i)
            EXPECT_LE (text->getFont().getStringWidthFloat (box->getItemText (i)), (float) room)
                << what << " " << box->getItemText (i) << " in " << box->getWidth();
        EXPECT_FLOAT_EQ (text->getFont().getHeight(), panel.getValueFontCap()) << what;
    }
    if (auto& toggle = panel.portamentoToggle; ! toggle.getBounds().isEmpty())
    {
        // The font is asked of the look-and-feel with the toggle's real height, since it can
        // depend on that height.
        const auto font = toggle.getLookAndFeel().getTextButtonFont (toggle, toggle.getHeight());
        EXPECT_FLOAT_EQ (font.getHeight(), panel.getValueFontCap()) << what << " the portamento toggle reads as a value box";
        EXPECT_TRUE (font.isBold()) << what;
        EXPECT_LE (font.getStringWidthFloat ("Show"), (float) toggle.getWidth() - 8.0f) << what;
    }
    for (auto* control : { &panel.ccTriggerField.control, &panel.transposeField.control, &panel.crossfadeField.percentControl,
                           &panel.ccRangeField.lowControl, &panel.ccRangeField.highControl })
        if (! control->getBounds().isEmpty())
        {
            EXPECT_TRUE (control->currentLayout().valueFits) << what;
            // Only an upper limit here, unlike the exact match asked of the combo boxes; 1e-3
            // takes up float rounding.
            EXPECT_LE (control->currentLayout().fontHeight, panel.getValueFontCap() + 1e-3f) << what;
        }

    if (! isWide (panel))
    {
        // The top row's fields follow one another a gap apart, from the left edge to the right.
        std::vector<juce::Rectangle<int>> top;
        for (auto* label : labels)
            if (label->getY() == panel.triggerField.label.getY())
                top.push_back (label->getBounds());
        // Children come in the order they were added to the panel, so they are sorted by x before
        // neighbours are compared.
        std::sort (top.begin(), top.end(), [] (auto a, auto b) { return a.getX() < b.getX(); });
        ASSERT_GE (top.size(), 3u) << what;
        const auto gap = std::max (1, (int) std::lround (8.0 * panel.getUiScale()));
        // This finds gaps that are too wide. An overlap would give a negative number and pass;
        // expectInsideAndApart, which the callers also run, covers that.
        for (size_t i = 1; i < top.size(); ++i)
            EXPECT_LE (top[i].getX() - top[i - 1].getRight(), gap) << what << " column " << i << " follows an empty one";
        // At scale 1 the gap is 8, so at most 24 pixels may stay free at the right edge.
        EXPECT_LE (panel.getWidth() - top.back().getRight(), 3 * gap) << what << " nothing is left empty on the right";
    }
}

TEST (GroupSettingsPanelLayout, TextsFitAndReadAtOneSizeAtTheMainViewsSizesAndNarrow)
{
    // The main view's group settings region at 1500 x 1006 and 1000 x 671, then the narrow layout.
    const struct
    {
        int w, h;
        float scale;
    } sizes[] = { { 738, 149, 1.0f }, { 493, 99, 1000.0f / 1500.0f }, { 690, 380, 1.0f }, { 462, 255, 0.67f },
                  { 1104, 608, 1.6f }, { 600, 380, 1.0f } };
    // Divided by their scales the widths are about 738, 740, 690, 690, 690 and 600. Against the
    // limits 704 and 608, the 690s are narrow in tone mode but wide in drum mode, and 600 is
    // narrow in both.
    for (const auto& size : sizes)
        for (const bool drum : { false, true })
        {
            GroupSettingsPanel panel;
            panel.setUiScale (size.scale);
            panel.setDrumModeActive (drum);
            panel.setRoundRobinAvailable (true);
            panel.setState (mixedState()); // "Fade Previous", "Sequential", "Legato"
            panel.setSize (size.w, size.h);
            const auto what = std::to_string (size.w) + " x " + std::to_string (size.h) + (drum ? " drum" : " tone");
            expectTextsFitAndShareSizes (panel, what);
            expectInsideAndApart (panel, what);
            // Only the heights 149 and 99 are below 150, so pictures are made of the two main view
            // sizes alone.
            if (size.h < 150)
                snapshot (panel, "mainview_" + std::to_string (size.w) + (drum ? "_drum" : "_tone"));
        }
}

TEST (GroupSettingsPanelSnapshot, EveryModeAndScaleReadsAtAGlance)
{
    const Variant variants[] = {
        { "tone_wide", false, true, false, 820 }, { "tone_narrow", false, true, false, 690 },
        { "drum", true, true, false, 700 },       { "drum_narrow", true, true, false, 600 },
        { "disabled", false, false, false, 820 }, { "mixed", true, true, true, 700 },
    };
    const float scales[] = { 0.67f, 1.0f, 1.6f };
    for (const auto& v : variants)
    {
        // Each cell fits the largest scale with 10 pixels to spare: a width of 820 needs 820 x 1.6
        // + 10 = 1322.
        SnapshotSheet sheet (1, 3, (int) std::lround (v.width * 1.6f) + 10,
                             (int) std::lround (v.height() * 1.6f) + 10, juce::Colour (0xFF303030),
                             1.0f);
        for (int i = 0; i < 3; ++i)
        {
            GroupSettingsPanel panel;
            configure (panel, v, scales[i]);
            const auto image = paintSnapshot (panel);
            sheet.add (image, 0, i);
            expectInsideAndApart (panel, std::string (v.name) + " at " + std::to_string (scales[i]));
            expectTextsFitAndShareSizes (panel, std::string (v.name) + " at " + std::to_string (scales[i]));
            // The exact comparison works because 1.0f is one of the literals in scales. At the
            // other scales edges may fall between pixels and blend, so fixed colours could not be
            // expected.
            if (scales[i] != 1.0f)
                continue;

            // Pixel checks at scale 1: label text, combo outline and fill in the state's colours.
            const auto bg = juce::Colour (0xFF141414);
            const auto& label = panel.triggerField.label;
            const auto labelColour = v.enabled ? Theme::interfaceText.withAlpha ((juce::uint8) 0xC7)
                                               : Theme::disabledText.withAlpha ((juce::uint8) 0xEB);
            // This relies on at least one text pixel being fully covered: it then shows the
            // translucent label colour laid over the background.
            EXPECT_NEAR (brightest (image, label.getBounds()), over (labelColour, bg).getGreen(), 3) << v.name;

            const auto box = panel.triggerField.comboBox.getBounds();
            const auto outline = v.enabled ? Theme::accentGroup.withAlpha ((juce::uint8) 0x9E)
                                           : Theme::disabledText.withAlpha ((juce::uint8) 0x70);
            const auto edge = juce::Colour (image.getPixelAt (box.getX(), box.getCentreY()).getARGB());
            // The fill covers half of the edge pixel: halfway from 0x14 (20) to 0x1E (30) is 25,
            // and the outline is then laid over that.
            const auto halfFill = bg.interpolatedWith (juce::Colour (0xFF1E1E1E), 0.5f);
            EXPECT_TRUE (nearlyEqual (edge, over (outline, halfFill), 3))
                << v.name << " " << hexArgb (edge.getARGB()) << " vs " << hexArgb (over (outline, halfFill).getARGB());
            // A point inside the box, clear of the outline, shows the plain fill, so it is
            // compared without a tolerance.
            EXPECT_EQ (argbAt (image, box.getX() + 6, box.getY() + 4), 0xFF1E1E1Eu) << v.name;
        }
        sheet.save (v.name);
    }
}
} // namespace
} // namespace velmora::ui::test
