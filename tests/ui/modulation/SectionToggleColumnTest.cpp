/*
 * Tests two selectors that work by index: a strip of buttons of which one is lit, and a panel that
 * shows one of five LFO editors. Both limit an index out of range to the nearest valid one.
 * Setting the strip's index from code is silent, while a click that changes it is reported. The
 * panel's editors all live on while hidden, so state, scale and bounds are checked on editors that
 * are not showing. The snapshot tests compare single pixels with colours blended by hand.
 */
#include "ui/modulation/LfoSwitcherPanel.h"
#include "ui/modulation/SectionToggleColumn.h"

#include "ui/kit/Theme.h"

#include "tests/ui/support/RepaintCounter.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SnapshotSheet.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

TEST (SectionToggleColumn, LayoutAsColumnAndRow)
{
    SectionToggleColumn column (5, Theme::accentModNeutral);
    column.setSize (30, 100);
    // With gaps of 4 a cell is (100 - 16) / 5 = 16 after rounding down. Cells and gaps take 96,
    // and the 4 left over are split, so the first starts at 2 and the pitch is 20.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (column.getButton (k).getBounds(), juce::Rectangle<int> (0, 2 + 20 * k, 30, 16)) << k;
    column.setHorizontal (true);
    column.setSize (100, 30);
    // The same sums run along the width: 2 + 4 * 20 = 82.
    EXPECT_EQ (column.getButton (4).getBounds(), juce::Rectangle<int> (82, 0, 16, 30));

    // Too short: each button at least 1 px, starting at 0.
    column.setHorizontal (false);
    column.setSize (30, 10);
    EXPECT_EQ (column.getButton (0).getBounds(), juce::Rectangle<int> (0, 0, 30, 1));
    // The gaps keep their 4 px even when the cells shrink to 1, so the second button starts at 1 +
    // 4 and the last ones fall outside the column.
    EXPECT_EQ (column.getButton (1).getY(), 5);

    // Scale 0.1 is 0.5: gap 2, label 6.5 high.
    column.setUiScale (0.1f);
    EXPECT_EQ (column.getUiScale(), 0.5f);
    EXPECT_EQ (column.getButton (3).labelHeight(), 6.5f);
    column.setSize (30, 100); // cell (100 - 8) / 5 = 18, first (100 - 98) / 2 = 1
    EXPECT_EQ (column.getButton (1).getBounds(), juce::Rectangle<int> (0, 21, 30, 18));
}

TEST (SectionToggleColumn, SelectionAndCallbacks)
{
    SectionToggleColumn big (10, Theme::accentAmp);
    // Ten buttons are asked for and eight are made. Labels count from 1, so button 7 reads "8".
    EXPECT_EQ (big.getNumButtons(), 8);
    EXPECT_EQ (big.getButton (7).getButtonText(), "8");
    EXPECT_EQ (big.getButton (7).getName(), "8");

    SectionToggleColumn column (5, Theme::accentModNeutral);
    column.setSize (30, 100);
    std::vector<int> reports;
    column.onSelectionChanged = [&] (int i) { reports.push_back (i); };
    EXPECT_TRUE (column.getButton (0).getToggleState());

    column.setSelectedIndex (7);
    EXPECT_EQ (column.getSelectedIndex(), 4);
    column.setSelectedIndex (-3);
    EXPECT_EQ (column.getSelectedIndex(), 0);
    EXPECT_TRUE (reports.empty());

    SyntheticMouse mouse;
    // A plain toggle button would switch itself off here. The column must keep one button lit, so
    // the click changes and reports nothing.
    mouse.click (column.getButton (0), { 5, 5 }); // already on
    EXPECT_TRUE (reports.empty());
    EXPECT_TRUE (column.getButton (0).getToggleState());
    mouse.click (column.getButton (2), { 5, 5 });
    EXPECT_EQ (reports, std::vector<int> { 2 });
    // Checks the other buttons too, as the click has to switch off button 0 as well as light
    // button 2.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (column.getButton (k).getToggleState(), k == 2) << k;

    column.setButtonAccentColour (6, Theme::accentPitch); // no such button
    column.setButtonAccentColour (1, Theme::accentPitch);
    EXPECT_EQ (column.getButton (1).getAccentColour(), Theme::accentPitch);
    EXPECT_EQ (column.getButton (0).getAccentColour(), Theme::accentModNeutral);
}

TEST (SectionToggleColumn, SnapshotsOnAndOff)
{
    SnapshotSheet sheet (3, 1, 150, 120, Theme::mainCanvasBg, 2.0f);
    SectionToggleColumn lfos (5, Theme::accentModNeutral);
    const juce::Colour colours[] = { Theme::accentAmp, Theme::accentFilter, Theme::accentPitch,
                                     Theme::accentModNeutral, Theme::accentModNeutral };
    for (int i = 0; i < 5; ++i)
        lfos.setButtonAccentColour (i, colours[i]);
    lfos.setSelectedIndex (2);
    lfos.setSize (26, 110);
    const auto column = snapshot (lfos, "column");
    sheet.add (column, 0, 0);
    // The lit button's outline in its accent at 0xC7 (its body 0xFF222222), an unlit one darker.
    const auto lit = juce::Colour (argbAt (column, 13, 46));
    EXPECT_TRUE (nearlyEqual (lit, juce::Colour (0xFF222222).interpolatedWith (Theme::accentPitch, 0xC7 / 255.0f), 12))
        << hexArgb (lit.getARGB());

    SectionToggleColumn keys (3, Theme::accentModNeutral);
    keys.setHorizontal (true);
    keys.setSize (100, 24);
    sheet.add (snapshot (keys, "row"), 1, 0);
    keys.setUiScale (2.0f);
    keys.setSize (140, 44);
    sheet.add (snapshot (keys, "row_x2"), 2, 0);
    sheet.save ("sheet");
}

TEST (LfoSwitcherPanel, ShowsOneEditorAndOutlinesItInItsColour)
{
    LfoSwitcherPanel panel;
    panel.setSize (300, 160);
    // Collects each visible editor instead of asking for the active one, so a second editor left
    // showing would fail the comparison.
    const auto visible = [&]
    {
        std::vector<int> shown;
        for (int i = 0; i < 5; ++i)
            if (panel.getLfoEditor (i).isVisible())
                shown.push_back (i);
        return shown;
    };
    EXPECT_EQ (visible(), std::vector<int> { 0 });
    EXPECT_EQ (panel.getLfoEditor (3).getAccentColour(), Theme::accentLfo);
    // Hidden editors are laid out with the visible one, so switching needs no resize.
    EXPECT_EQ (panel.getLfoEditor (4).getBounds(), panel.getLocalBounds());
    panel.setActiveLfo (7);
    EXPECT_EQ (visible(), std::vector<int> { 4 });
    panel.setActiveLfo (-1);
    EXPECT_EQ (visible(), std::vector<int> { 0 });
    auto& repaints = RepaintCounter::install (panel);
    panel.setActiveLfo (0);
    // LFO 0 was already active before this call, and one repaint is expected all the same.
    EXPECT_EQ (repaints.count, 1);

    // A hidden editor keeps its state and its animation.
    double now = 0.0;
    auto& lfo2 = panel.getLfoEditor (1);
    // The editor reads its time from now, so the test moves the animation by assigning to the
    // variable.
    lfo2.setClock ([&] { return now; });
    LfoEditor::State s;
    s.rate = 2.5f;
    lfo2.setState (s);
    panel.setActiveLfo (1);
    SyntheticMouse().click (lfo2, lfo2.getDisplayArea().getCentre());
    panel.setActiveLfo (0);
    // 260 is half of the 520 the glide takes. The timer callback is called by hand, while the
    // editor is hidden, and has to move the line to the middle.
    now = 260.0;
    lfo2.timerCallback();
    EXPECT_NEAR (lfo2.getZeroLinePosition(), 0.5f, 1e-5f);
    EXPECT_EQ (lfo2.getState().rate, 2.5f);
    // The state has switched although the line is only half way: the animation follows the value
    // and does not delay it.
    EXPECT_FALSE (lfo2.getState().bipolar);

    panel.setUiScale (2.0f);
    EXPECT_EQ (panel.getLfoEditor (2).getUiScale(), 2.0f);
    panel.setUiScale (0.1f);
    EXPECT_EQ (panel.getLfoEditor (2).getUiScale(), 0.5f);
}

TEST (LfoSwitcherPanel, SnapshotsSyncedFreeAndScaled)
{
    LfoSwitcherPanel panel;
    panel.setSize (300, 160);
    const juce::Colour colours[] = { Theme::accentAmp, Theme::accentFilter, Theme::accentPitch };
    for (int i = 0; i < 3; ++i)
        panel.setLfoAccentColour (i, colours[i]);
    LfoEditor::State sine;
    panel.getLfoEditor (0).setState (sine);
    LfoEditor::State saw;
    saw.waveform = 2;
    saw.freeRunning = true;
    saw.rate = 0.5f;
    saw.delay = 1.0f;
    saw.attack = 2.0f;
    saw.bipolar = false;
    panel.getLfoEditor (1).setState (saw);
    LfoEditor::State hold;
    // Waveform 4 is the stepped sample and hold, and 20 is the top of the rate range.
    hold.waveform = 4;
    hold.freeRunning = true;
    hold.rate = 20.0f;
    panel.getLfoEditor (2).setState (hold);
    LfoEditor::State pulse;
    pulse.waveform = 8;
    pulse.rate = 1.0f;
    panel.getLfoEditor (3).setState (pulse);

    SnapshotSheet sheet (2, 2, 310, 170, Theme::mainCanvasBg, 1.0f);
    for (int i = 0; i < 4; ++i)
    {
        panel.setActiveLfo (i);
        const auto image = snapshot (panel, "lfo" + std::to_string (i + 1));
        // The index fills the 2 x 2 sheet row by row: 3 goes to column 1, row 1.
        sheet.add (image, i % 2, i / 2);
        if (i == 2)
        {
            // The inner outline at (1.5, 1.5) in LFO 3's accent at 0x6B over the frame.
            const auto ring = juce::Colour (argbAt (image, 150, 1));
            const auto expected = juce::Colour (0xFF171717).interpolatedWith (Theme::accentPitch, 0x6B / 255.0f);
            EXPECT_TRUE (nearlyEqual (ring, expected, 10)) << hexArgb (ring.getARGB()) << " vs " << hexArgb (expected.getARGB());
        }
    }
    sheet.save ("sheet");
    panel.setActiveLfo (1);
    // Scale and size are doubled together, from 300 x 160 to 600 x 320, so the picture keeps its
    // proportions.
    panel.setUiScale (2.0f);
    panel.setSize (600, 320);
    snapshot (panel, "lfo2_x2");
}
} // namespace
} // namespace velmora::ui::test
