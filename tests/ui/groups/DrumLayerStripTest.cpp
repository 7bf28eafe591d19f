/*
 * Drives a DrumLayerStrip with hand-made mouse events and a hand-moved clock, and checks its
 * layout, selection, reordering and name scrolling. The strip reads nowMs as its clock and the
 * tests call timerCallback themselves, so nothing waits for real time. press stores the position
 * that later drag and release events carry as their start, so it has to come first. Chip positions
 * are asked of the strip anew for each event, while its reports are gathered in focusReports and
 * moves.
 */
#include "ui/groups/DrumLayerStrip.h"
#include "ui/kit/Theme.h"

#include "tests/ui/groups/GroupsTestEvents.h"
#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
/** A strip 200 wide with five layers; chips 28 high every 35 px from y 6 at scale 1. */
struct DrumLayerStripTest : ::testing::Test
{
    DrumLayerStrip strip;
    double nowMs = 5000.0;
    // Layer indices in the order they were reported, with -1 when no layer has the focus.
    std::vector<int> focusReports;
    std::vector<std::pair<std::vector<int>, int>> moves;
    juce::Point<float> pressAt;

    DrumLayerStripTest()
    {
        strip.setClock ([this] { return nowMs; });
        strip.setSize (200, 400);
        strip.setLayerNames ({ "L0", "L1", "L2", "L3", "L4" });
        strip.onLayerFocused = [this] (int k) { focusReports.push_back (k); };
        strip.onLayersMoved = [this] (const std::vector<int>& m, int at) { moves.emplace_back (m, at); };
    }

    juce::Point<float> chipCentre (int k)
    {
        return strip.getReorderBounds()[(std::size_t) k].getCentre().toFloat();
    }
    juce::MouseEvent event (juce::Point<float> at, int mods)
    {
        const auto t = juce::Time::getCurrentTime();
        // pressAt goes in as the mouse-down position, so a distance from the drag start is taken
        // from the last press.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (mods), 1.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, &strip, &strip, t, pressAt, t, 1, false);
    }
    void press (juce::Point<float> at, int mods)
    {
        pressAt = at;
        strip.mouseDown (event (at, mods));
    }
    void drag (juce::Point<float> at) { strip.mouseDrag (event (at, commandClick)); }
    // Released at the press position wherever the last drag went, so the place of a drop has to
    // come from the drag events.
    void release() { strip.mouseUp (event (pressAt, commandClick)); }
    void click (int k, int mods)
    {
        press (chipCentre (k), mods);
        release();
    }
};

TEST_F (DrumLayerStripTest, ChipsStackFromTheTopAndNarrowWithTheStrip)
{
    const auto chips = strip.getReorderBounds();
    ASSERT_EQ (chips.size(), 5u);
    EXPECT_EQ (chips[0], juce::Rectangle<int> (2, 6, 111, 28));
    EXPECT_EQ (chips[1], juce::Rectangle<int> (2, 41, 111, 28));
    EXPECT_EQ (chips[4].getY(), 6 + 4 * 35);
    // At 200 wide the chips keep 111 pixels; at 80 they fill the strip less 2 on each side, 80 - 4
    // = 76.
    strip.setSize (80, 400);
    EXPECT_EQ (strip.getReorderBounds()[0].getWidth(), 76);
    strip.setUiScale (0.2f);
    EXPECT_FLOAT_EQ (strip.getUiScale(), 0.5f);
}

TEST_F (DrumLayerStripTest, ShiftRangesAndCommandToggles)
{
    strip.focusedLayer = 1;
    // With no anchor the shift click starts its range at the focused layer, 1, which then becomes
    // the anchor.
    strip.anchorLayer = -1;
    strip.selectedLayers = { 1 };
    click (3, shiftClick);
    EXPECT_EQ (strip.selectedLayers, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (strip.anchorLayer, 1);
    EXPECT_EQ (strip.focusedLayer, 3);

    click (2, leftClick);
    EXPECT_EQ (strip.selectedLayers, (std::vector<int> { 2 }));
    focusReports.clear();
    click (2, commandClick); // the only selected chip: the selection may become empty
    EXPECT_TRUE (strip.selectedLayers.empty());
    EXPECT_EQ (strip.focusedLayer, -1);
    EXPECT_EQ (focusReports, (std::vector<int> { -1 }));
    // The selection is kept in index order, not click order: 4 then 0 gives 0, 4, while the focus
    // follows the last click.
    click (4, commandClick);
    click (0, commandClick);
    EXPECT_EQ (strip.selectedLayers, (std::vector<int> { 0, 4 }));
    EXPECT_EQ (strip.focusedLayer, 0);
    EXPECT_TRUE (moves.empty());

    focusReports.clear();
    press ({ 150.0f, 20.0f }, leftClick); // right of every chip
    EXPECT_TRUE (focusReports.empty());
}

TEST_F (DrumLayerStripTest, ADragStartsPastEightPixelsTimesTheScale)
{
    struct Case
    {
        float scale;
        float distance;
        bool drags;
    };
    // The distance has to exceed the threshold: at scale 2 it is 16, so 16 does not drag and 17
    // does.
    for (const auto& c : { Case { 1.0f, 6.0f, false }, Case { 1.0f, 9.0f, true }, Case { 2.0f, 16.0f, false },
                           Case { 2.0f, 17.0f, true } })
    {
        SCOPED_TRACE (juce::String (c.scale) + " x, " + juce::String (c.distance) + " px");
        strip.setUiScale (c.scale);
        strip.selectedLayers = { 0 };
        press (chipCentre (0), commandClick);
        drag (chipCentre (0).translated (0.0f, c.distance));
        EXPECT_EQ (strip.isReorderDragging(), c.drags);
        // No release comes before this press, so in the dragging cases it meets a drag still in
        // progress.
        strip.mouseDown (event ({ 190.0f, 390.0f }, leftClick)); // cancels
        EXPECT_FALSE (strip.isReorderDragging());
    }
}

TEST_F (DrumLayerStripTest, DroppingTwoChipsBelowChipFourMovesThemToTheEnd)
{
    strip.selectedLayers = { 1, 2 };
    strip.focusedLayer = 2;
    press (chipCentre (1), commandClick);
    drag (chipCentre (4).translated (0.0f, 4.0f)); // below chip 4's middle
    release();
    ASSERT_EQ (moves.size(), 1u);
    EXPECT_EQ (moves[0].first, (std::vector<int> { 1, 2 }));
    // The place counts only the layers that stay: with L1 and L2 taken out, L0, L3 and L4 remain
    // and 3 is the end.
    EXPECT_EQ (moves[0].second, 3);
    EXPECT_EQ (strip.layerNames.joinIntoString (","), "L0,L3,L4,L1,L2");
    // Selection and focus follow the layers, not the indices: L1 and L2 now sit at 3 and 4, and
    // the focused L2 went from 2 to 4.
    EXPECT_EQ (strip.selectedLayers, (std::vector<int> { 3, 4 }));
    EXPECT_EQ (strip.focusedLayer, 4);
    EXPECT_EQ (strip.wantedTimerPeriod(), 16); // sliding
    nowMs += 181.0;
    EXPECT_EQ (strip.wantedTimerPeriod(), 0);

    // Dropped where it was: nothing fires.
    press (chipCentre (3), commandClick);
    drag (chipCentre (3).translated (0.0f, 10.0f));
    release();
    EXPECT_EQ (moves.size(), 1u);
}

TEST_F (DrumLayerStripTest, NewNamesCancelTheGestureAndTrimTheSelection)
{
    strip.selectedLayers = { 1, 4 };
    strip.focusedLayer = 4;
    press (chipCentre (4), commandClick);
    drag (chipCentre (0));
    ASSERT_TRUE (strip.isReorderDragging());
    // Three names leave indices 0 to 2, so 4 drops out of the selection and the focus on it
    // becomes -1.
    strip.setLayerNames ({ "A", "B", "C" });
    EXPECT_FALSE (strip.isReorderDragging());
    EXPECT_EQ (strip.selectedLayers, (std::vector<int> { 1 }));
    EXPECT_EQ (strip.focusedLayer, -1);
    release();
    EXPECT_TRUE (moves.empty());

    strip.selectedLayers = { 2 };
    strip.setLayerNames ({});
    EXPECT_TRUE (strip.selectedLayers.empty());
    EXPECT_EQ (strip.focusedLayer, -1);
}

TEST_F (DrumLayerStripTest, ALongNamePausesScrollsJumpsBackAndPausesAgain)
{
    EXPECT_EQ (strip.wantedTimerPeriod(), 0); // nothing overflows
    const juce::String longName ("Snare Rimshot Hard Left Hand Close");
    // The text gets the chip width less 6, here 111 - 6 = 105. The assertion stops the test if the
    // font is so narrow that the name would fit.
    const auto textArea = strip.getReorderBounds()[0].getWidth() - 6;
    ASSERT_GT (strip.getTextWidth (longName), textArea); // computed with the strip's own font
    strip.setLayerNames ({ "L0", longName });
    EXPECT_EQ (strip.wantedTimerPeriod(), 120);

    const auto step = [this] { nowMs += 120.0; strip.timerCallback(); };
    // These eight steps only use up the starting pause; the ninth moves the text by 3.
    for (int i = 0; i < 8; ++i)
        step();
    EXPECT_EQ (strip.getMarqueeOffset(), 0);
    step();
    EXPECT_EQ (strip.getMarqueeOffset(), 3);
    nowMs += 60.0; // within 120 ms of the last step: no step
    strip.timerCallback();
    EXPECT_EQ (strip.getMarqueeOffset(), 3);

    const auto cycle = strip.getTextWidth (longName) + std::max (1, strip.getTextWidth ("     "));
    // The offset returns to 0 once it reaches the cycle, and one step is already done. A cycle of
    // 200 takes 67 steps, so 66 remain: 65 of them reach 198, and the last would reach 201.
    const auto stepsToEnd = (cycle + 2) / 3 - 1;
    for (int i = 0; i < stepsToEnd - 1; ++i)
        step();
    EXPECT_GT (strip.getMarqueeOffset(), 0);
    step();
    EXPECT_EQ (strip.getMarqueeOffset(), 0);
    EXPECT_EQ (strip.getMarqueePauseSteps(), 25);

    strip.setLayerNames ({ "L0", "L1" });
    EXPECT_EQ (strip.getMarqueePauseSteps(), 8);
    EXPECT_EQ (strip.wantedTimerPeriod(), 0);
}

TEST_F (DrumLayerStripTest, SnapshotShowsTheSelectedChipAndAScrolledLongName)
{
    strip.setSize (115, 200);
    strip.setLayerNames ({ "Kick Soft", "Kick Hard Sub Layer Long Name", "Click" });
    click (0, leftClick);
    // Eight steps of pause and six of 3 pixels give the offset 18.
    for (int i = 0; i < 14; ++i)
    {
        nowMs += 120.0;
        strip.timerCallback();
    }
    ASSERT_EQ (strip.getMarqueeOffset(), 18);
    const auto image = snapshot (strip, "layers");
    const auto chip = strip.getReorderBounds()[0];
    const auto top = juce::Colour (argbAt (image, chip.getCentreX(), chip.getY() + 2));
    EXPECT_TRUE (nearlyEqual (top, brevont::ui::Theme::accentGroup.brighter (0.12f), 6)) << hexArgb (top.getARGB());
    const auto other = juce::Colour (argbAt (image, chip.getCentreX(), strip.getReorderBounds()[2].getY() + 2));
    EXPECT_TRUE (nearlyEqual (other, juce::Colour (0xFF323232), 6)) << hexArgb (other.getARGB());
}
} // namespace
} // namespace velmora::ui::test
