#include "ui/groups/GroupSettingsPanel.h"

#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SnapshotSheet.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;
using State = GroupSettingsPanel::State;

/** Wide when the CC trigger sits on the first row beside Trigger. */
bool isWide (const GroupSettingsPanel& p)
{
    return p.ccTriggerField.label.getY() == p.triggerField.label.getY();
}

TEST (GroupSettingsPanelLayout, WideFromSevenOrSixColumnsOfEightyEightPixels)
{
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
        EXPECT_EQ (panel.keyRangeField.lowControl.getBounds().isEmpty(), c.drum) << c.width;
        EXPECT_EQ (panel.velocityRangeField.primaryLabel.getBounds().isEmpty(), ! c.drum) << c.width;
    }
}

TEST (GroupSettingsPanelLayout, TheRemainderWidensTheFirstColumns)
{
    GroupSettingsPanel panel;
    panel.setSize (707, 200); // W2 683, available 619 = 7 x 88 + 3
    const std::vector<int> widths { panel.triggerField.comboBox.getWidth(), panel.ccTriggerField.control.getWidth(),
                                    panel.crossfadeField.shapeBox.getWidth(), panel.roundRobinField.comboBox.getWidth(),
                                    panel.keyRangeField.secondaryLabel.getWidth(), panel.transposeField.control.getWidth(),
                                    panel.polyphonyField.comboBox.getWidth() };
    EXPECT_EQ (widths, (std::vector<int> { 89, 89, 89, 88, 88, 88, 88 }));
    EXPECT_EQ (panel.triggerField.comboBox.getX(), 8 + 4 + 8);
    EXPECT_EQ (panel.ccTriggerField.control.getX(), 20 + 89 + 8);
    // The CC range splits its column: 42 + 4 + 43.
    EXPECT_EQ (panel.ccRangeField.lowControl.getWidth(), 42);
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
    EXPECT_EQ (split (3, 4), (std::vector<int> { 10, 1, 12, 1 }));
    EXPECT_EQ (split (3, 8), (std::vector<int> { 10, 1, 12, 1 }));
    EXPECT_EQ (split (2, 4), (std::vector<int> { 10, 1, 11, 1 }));
    EXPECT_EQ (split (88, 4), (std::vector<int> { 10, 42, 56, 42 }));
    EXPECT_EQ (split (1, 4), (std::vector<int> { 10, 1, 11, 0 }));
    (void) sizeof (Split);
}

TEST (GroupSettingsPanelLayout, TooLowAPanelLeavesTheChildrenWhereTheyWere)
{
    GroupSettingsPanel panel;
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
        EXPECT_DOUBLE_EQ ((double) panel.portamentoToggle.getProperties()["sfzControlScale"], (double) c.stored);
        panel.setSize (2000, 2000);
        const auto most = std::max (1, (int) std::lround (28.0 * c.stored));
        EXPECT_EQ (panel.triggerField.comboBox.getHeight(), most) << c.requested;
        // The extra height centres the grid.
        const auto above = panel.triggerField.label.getY();
        const auto below = panel.getHeight() - panel.repeatField.comboBox.getBottom();
        EXPECT_NEAR (above, below, 40.0f * c.stored) << c.requested;
    }
}

// ---- snapshots ------------------------------------------------------------------------------------

State mixedState()
{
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
        panel.setDrumLayerCcMixed ({ false, true, true, true, false });
    }
    panel.setSettingsEnabled (v.enabled);
    panel.setSize ((int) std::lround (v.width * scale), (int) std::lround (v.height() * scale));
}

/** The brightest channel inside a child's bounds: full-coverage text pixels. */
int brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    int most = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = std::max (most, (int) image.getPixelAt (x, y).getGreen());
    return most;
}

juce::Colour over (juce::Colour top, juce::Colour below)
{
    return below.overlaidWith (top);
}

/** Every shown child lies inside the panel and no two overlap. */
void expectInsideAndApart (GroupSettingsPanel& panel, const std::string& what)
{
    std::vector<juce::Component*> shown;
    for (auto* child : panel.getChildren())
        if (child->isVisible() && ! child->getBounds().isEmpty())
            shown.push_back (child);
    EXPECT_GE (shown.size(), 20u) << what;
    for (size_t i = 0; i < shown.size(); ++i)
    {
        EXPECT_TRUE (panel.getLocalBounds().contains (shown[i]->getBounds())) << what << " " << i;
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
        panel.setSize (690, h);
        ASSERT_FALSE (isWide (panel));
        expectInsideAndApart (panel, "height " + std::to_string (h));
        EXPECT_LE (panel.triggerField.comboBox.getHeight(), 28);
        // The stack is centred: as much room above Trigger as below the portamento toggle.
        EXPECT_NEAR (panel.triggerField.label.getY() - 30, h - 8 - panel.portamentoToggle.getBottom(), 12) << h;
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
            if (scales[i] != 1.0f)
                continue;

            // Pixel checks at scale 1: label text, combo outline and fill in the state's colours.
            const auto bg = juce::Colour (0xFF141414);
            const auto& label = panel.triggerField.label;
            const auto labelColour = v.enabled ? Theme::interfaceText.withAlpha ((juce::uint8) 0xC7)
                                               : Theme::disabledText.withAlpha ((juce::uint8) 0xEB);
            EXPECT_NEAR (brightest (image, label.getBounds()), over (labelColour, bg).getGreen(), 3) << v.name;

            const auto box = panel.triggerField.comboBox.getBounds();
            const auto outline = v.enabled ? Theme::accentGroup.withAlpha ((juce::uint8) 0x9E)
                                           : Theme::disabledText.withAlpha ((juce::uint8) 0x70);
            const auto edge = juce::Colour (image.getPixelAt (box.getX(), box.getCentreY()).getARGB());
            const auto halfFill = bg.interpolatedWith (juce::Colour (0xFF1E1E1E), 0.5f);
            EXPECT_TRUE (nearlyEqual (edge, over (outline, halfFill), 3))
                << v.name << " " << hexArgb (edge.getARGB()) << " vs " << hexArgb (over (outline, halfFill).getARGB());
            EXPECT_EQ (argbAt (image, box.getX() + 6, box.getY() + 4), 0xFF1E1E1Eu) << v.name;
        }
        sheet.save (v.name);
    }
}
} // namespace
} // namespace velmora::ui::test
