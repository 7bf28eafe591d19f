#include "ui/widgets/FilterOptionToggle.h"
#include "ui/widgets/FilterSlopeToggle.h"

#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
/** The filter type toggle as the filter section sets it up: LP, HP, BP, 90 x 24. */
struct FilterOptionToggleFixture : ::testing::Test
{
    FilterOptionToggleFixture()
    {
        toggle.setOptions ({ { 1, "LP", true }, { 2, "HP", true }, { 3, "BP", true } });
        toggle.setSize (90, 24);
        toggle.onChange = [this] { changes.push_back (toggle.getSelectedId()); };
    }

    FilterOptionToggle toggle;
    std::vector<int> changes;
    SyntheticMouse mouse;
};

TEST (FilterOptionToggle, SegmentUnderThePointer)
{
    struct Case
    {
        int x, width, count, expected;
    };
    const Case cases[] = {
        { 29, 90, 3, 0 }, { 30, 90, 3, 1 }, { 59, 90, 3, 1 }, { 60, 90, 3, 2 }, { 89, 90, 3, 2 },
        { 500, 90, 3, 2 }, { -7, 90, 3, 0 }, { 5, 0, 3, 0 }, { 0, 1, 2, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FilterOptionToggle::segmentAt (c.x, c.width, c.count), c.expected) << c.x << " of " << c.width;
}

TEST_F (FilterOptionToggleFixture, DragAcrossSelectsEachSegmentOnceAndSkipsDisabledOnes)
{
    EXPECT_EQ (toggle.getSelectedId(), 1);
    mouse.press (toggle, { 10, 12 });
    EXPECT_TRUE (changes.empty()) << "pressing the selected segment fires nothing";
    mouse.drag ({ 40, 12 });
    mouse.drag ({ 45, -30 }); // off the bar vertically: still the second
    mouse.drag ({ 80, 12 });
    mouse.release ({ 80, 12 });
    EXPECT_EQ (changes, (std::vector<int> { 2, 3 }));

    changes.clear();
    toggle.setOptions ({ { 1, "LP", true }, { 2, "HP", false }, { 3, "BP", true } });
    mouse.click (toggle, { 40, 12 });
    EXPECT_EQ (toggle.getSelectedId(), 3);
    mouse.press (toggle, { 10, 12 });
    mouse.drag ({ 40, 12 }); // over the disabled one: the first stays
    EXPECT_EQ (toggle.getSelectedId(), 1);
    mouse.release ({ 40, 12 });
    EXPECT_EQ (changes, (std::vector<int> { 1 }));
}

TEST_F (FilterOptionToggleFixture, ProgrammaticSelectionFallsBackToTheFirstOptionSilently)
{
    toggle.setSelectedId (3);
    EXPECT_EQ (toggle.getSelectedId(), 3);
    toggle.setSelectedId (99);
    EXPECT_EQ (toggle.getSelectedId(), 1);
    toggle.setSelectedId (2);
    toggle.setOptions ({ { 12, "12", true }, { 24, "24", true } });
    EXPECT_EQ (toggle.getSelectedId(), 12);
    toggle.setOptions ({ { 24, "24", true }, { 12, "12", true } });
    EXPECT_EQ (toggle.getSelectedId(), 12) << "a known id is kept";
    EXPECT_TRUE (changes.empty());

    FilterSlopeToggle slope;
    ASSERT_EQ (slope.getOptions().size(), 2u);
    EXPECT_EQ (slope.getOptions()[0].id, 12);
    EXPECT_EQ (slope.getOptions()[1].label, "24");
    EXPECT_EQ (slope.getSelectedId(), 12);
}

TEST_F (FilterOptionToggleFixture, InactiveIgnoresTheMouseAndBypassedStaysClickable)
{
    toggle.setActive (false);
    EXPECT_FALSE (toggle.isLit());
    mouse.click (toggle, { 80, 12 });
    EXPECT_EQ (toggle.getSelectedId(), 1);
    bool self = true, children = true;
    toggle.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    toggle.setActive (true);
    toggle.setBypassed (true);
    EXPECT_FALSE (toggle.isLit());
    mouse.click (toggle, { 80, 12 });
    EXPECT_EQ (changes, std::vector<int> { 3 });

    FilterOptionToggle empty;
    empty.setSize (90, 24);
    mouse.click (empty, { 10, 10 });
    EXPECT_EQ (empty.getSelectedId(), 0);
}

TEST (FilterOptionToggle, LabelHeightFollowsTheScaleWithinLimits)
{
    EXPECT_FLOAT_EQ (FilterOptionToggle::labelFontHeight (0.5f), 9.0f);
    EXPECT_FLOAT_EQ (FilterOptionToggle::labelFontHeight (1.0f), 12.0f);
    EXPECT_FLOAT_EQ (FilterOptionToggle::labelFontHeight (2.0f), 16.0f);
    FilterOptionToggle toggle;
    toggle.setUiScale (3.0f);
    EXPECT_FLOAT_EQ (toggle.getUiScale(), 2.0f);
}

TEST_F (FilterOptionToggleFixture, PaintsLitAndPlainLooks)
{
    toggle.setSelectedId (2);
    const auto lit = snapshot (toggle, "lit");
    // Inside the lit pad: the dark fill or its glow, never the plain grey.
    const auto pad = juce::Colour (argbAt (lit, 45, 8));
    EXPECT_LT (pad.getBrightness(), 0.25f) << hexArgb (pad.getARGB());
    EXPECT_GT (pad.getBlue(), pad.getRed()) << hexArgb (pad.getARGB());

    toggle.setBypassed (true);
    const auto plain = snapshot (toggle, "plain");
    EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (plain, 45, 7)),
                              brevont::ui::Theme::panelBg.overlaidWith (juce::Colour (0xD1363636)), 3))
        << hexArgb (argbAt (plain, 45, 7));

    toggle.setBypassed (false);
    toggle.setUiScale (2.0f);
    toggle.setSize (180, 48);
    snapshot (toggle, "lit_x2");

    FilterSlopeToggle slope;
    slope.setSize (60, 24);
    slope.setSelectedId (24);
    snapshot (slope, "slope");
}

TEST_F (FilterOptionToggleFixture, AnEightPixelToggleDrawsNoPadAndNoSeparators)
{
    toggle.setSize (90, 8);
    const auto image = paintSnapshot (toggle);
    // Along the middle row only the background and the label glyphs: no pad fill, no separator column.
    for (const auto x : { 29, 30, 31, 59, 60, 61 })
        EXPECT_NE (argbAt (image, x, 4), juce::Colours::black.withAlpha ((juce::uint8) 0xBF).getARGB()) << x;
    EXPECT_NE (juce::Colour (argbAt (image, 8, 4)), juce::Colour (0xFF081623));
    toggle.setSize (90, 24);
    const auto tall = paintSnapshot (toggle);
    EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (tall, 30, 12)), juce::Colours::black, 12))
        << "a separator at [W/n] on a normal toggle: " << hexArgb (argbAt (tall, 30, 12));
}
} // namespace
} // namespace velmora::ui::test
