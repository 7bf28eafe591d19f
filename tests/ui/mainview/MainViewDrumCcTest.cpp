/*
 * Checks how the CC trigger of drum layers travels between the region rows and the group settings
 * panel. Towards the panel, the focused layer's values are shown together with flags for the
 * fields on which the selected layers disagree. In the other direction, a whole panel state and a
 * set of change flags are written to the rows of the selected layers, and the rows go out through
 * the callback that the fixture records in sentRows. A note has to be selected first and its
 * layers second, and both directions do nothing without drum mode and a focused layer.
 */
#include "tests/ui/mainview/MainViewDrumFixture.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
using CcChange = ui::GroupSettingsPanelDrumCcChange;

/** Note 36 with layers A (rows 0, 1), B (row 2) and C (rows 1, 3: row 1 shared with A), each row with
    controller 11, range 20..90, crossfade 30 with explicit fades. */
InstrumentStructure ccKit()
{
    auto kit = withRows (InstrumentPlaybackMode::drums, 4);
    for (auto& row : kit.regions)
    {
        row.ccController = 11;
        row.ccLow = 20;
        row.ccHigh = 90;
        row.ccCrossfade.percent = 30.0f;
        // Explicit fades make a side effect visible: a later change of the amount switches both
        // off, while the other edits leave them on.
        row.ccCrossfade.hasFadeIn = row.ccCrossfade.hasFadeOut = true;
    }
    // Row 1 is reached twice, as a direct region of A and through a lane of C, so selecting A and
    // C together shows whether an edit visits a shared row once or twice.
    kit.drumNotes = { drumNote (36, { layer ({ 0, 1 }), layer ({ 2 }), layer ({ 3 }, { lane (RoundRobinKind::sequential, 1, { 1 }) }) }) };
    return kit;
}

TEST (MainViewDrumCc, TheFocusedLayersTriggerIsShownUnderTheGuardWithTheFieldsTheLayersDisagreeOn)
{
    struct Case
    {
        const char* name;
        std::function<void (RegionEditState& b)> change; // to layer B's row
        // The five flags stand in the order controller, low end, high end, curve, amount. The same
        // order is used here for mixed fields and in the later tests for edited fields.
        CcChange mixed;
    };
    // B's row starts out equal to A's. 30.00005 is a different float from 30 and still counts as
    // equal, so amounts are compared with a tolerance; 31 lies outside it.
    for (const auto& c : { Case { "equal", [] (RegionEditState&) {}, {} },
                           Case { "controllers 11 and 12", [] (RegionEditState& b) { b.ccController = 12; }, { true, false, false, false, false } },
                           Case { "amounts 30 and 30.00005", [] (RegionEditState& b) { b.ccCrossfade.percent = 30.00005f; }, {} },
                           Case { "amounts 30 and 31, curves", [] (RegionEditState& b)
                                  {
                                      b.ccCrossfade.percent = 31.0f;
                                      b.ccCrossfade.curve = CcCrossfadeCurve::gain;
                                  },
                                  { false, false, false, true, true } },
                           Case { "range", [] (RegionEditState& b) { b.ccHigh = 91; }, { false, false, true, false, false } } })
    {
        SCOPED_TRACE (c.name);
        auto kit = ccKit();
        // The change goes in before the fixture is built, because its constructor hands the kit to
        // the view.
        c.change (kit.regions[2]);
        DrumFixture f (kit);
        f.selectLayers (36, { 0, 1 }, 0);
        f.settingsPanel.shown.keyLow = f.settingsPanel.shown.keyHigh = 36; // the note's own keys
        bool guarded = false;
        // The guard is sampled while the panel is being set, because it is already down again when
        // the call under test returns.
        f.settingsPanel.onSetState = [&] { guarded = f.s().applyingGroupSettingsState; };

        f.s().applySelectedDrumLayerCcStateToPanel();

        EXPECT_TRUE (guarded);
        EXPECT_FALSE (f.s().applyingGroupSettingsState);
        // A has the focus, so its values are shown even where B differs: in the controller case
        // the panel reads 11, not 12, and only the mixed flag tells of B.
        EXPECT_EQ (f.settingsPanel.shown.ccTrigger, 11);
        EXPECT_EQ (f.settingsPanel.shown.ccRangeLow, 20);
        EXPECT_EQ (f.settingsPanel.shown.ccRangeHigh, 90);
        EXPECT_TRUE (f.settingsPanel.shown.ccFadeInEnabled);
        // The layer's CC range never becomes the note's key range.
        EXPECT_EQ (f.settingsPanel.shown.keyLow, 36);
        EXPECT_EQ (f.settingsPanel.shown.keyHigh, 36);
        ASSERT_TRUE (f.settingsPanel.ccMixedShown.has_value());
        EXPECT_EQ (*f.settingsPanel.ccMixedShown, c.mixed);
    }
}

TEST (MainViewDrumCc, AnEditIsLimitedAndAnInvertedRangeFollowsTheEditedEnd)
{
    struct Case
    {
        const char* name;
        std::function<void (ui::GroupSettingsPanelState&)> panel;
        CcChange change;
        int controller, low, high;
        float percent;
        bool fadesKept;
    };
    // Controllers are limited to -1..127, where -1 means switched off: 130 becomes 127 and -5
    // becomes -1. If one end alone is edited past the other, the other follows: low 100 against
    // high 90 gives 100..100, high 10 against low 20 gives 10..10. If both ends are edited, an
    // inverted pair is put in order, so 100 and 90 give 90..100. An amount of 150 is limited to
    // 100 and drops the explicit fades, which a curve edit keeps.
    for (const auto& c : {
             Case { "controller 130", [] (auto& p) { p.ccTrigger = 130; }, { true, false, false, false, false }, 127, 20, 90, 30.0f, true },
             Case { "controller -5", [] (auto& p) { p.ccTrigger = -5; }, { true, false, false, false, false }, -1, 20, 90, 30.0f, true },
             Case { "low 100 over high 90", [] (auto& p) { p.ccRangeLow = 100; }, { false, true, false, false, false }, 11, 100, 100, 30.0f, true },
             Case { "high 10 under low 20", [] (auto& p) { p.ccRangeHigh = 10; }, { false, false, true, false, false }, 11, 10, 10, 30.0f, true },
             Case { "both to 100 and 90", [] (auto& p) { p.ccRangeLow = 100; p.ccRangeHigh = 90; }, { false, true, true, false, false }, 11, 90, 100, 30.0f, true },
             Case { "amount 150", [] (auto& p) { p.ccCrossfadePercent = 150.0f; }, { false, false, false, false, true }, 11, 20, 90, 100.0f, false },
             Case { "curve", [] (auto& p) { p.ccCrossfadeCurve = 0; }, { false, false, false, true, false }, 11, 20, 90, 30.0f, true } })
    {
        SCOPED_TRACE (c.name);
        DrumFixture f (ccKit());
        f.selectLayers (36, { 0, 1 }, 0);
        auto panel = f.settingsPanel.shown;
        // The record is set to the kit's values by hand, so after the case's change it differs
        // from the rows only in the fields under test.
        panel.ccTrigger = 11;
        panel.ccRangeLow = 20;
        panel.ccRangeHigh = 90;
        panel.ccCrossfadePercent = 30.0f;
        c.panel (panel);
        f.s().applySelectedDrumLayerCcSettings (panel, c.change);

        // One edit makes one batch, even when it covers several layers.
        ASSERT_EQ (f.sentRows.size(), 1u);
        EXPECT_EQ (regionIndices (f.sentRows[0]), (std::vector<int> { 0, 1, 2 })); // A's rows, then B's
        for (const auto i : { 0, 1, 2 })
        {
            const auto& row = f.row (i);
            EXPECT_EQ (row.ccController, c.controller);
            EXPECT_EQ (row.ccLow, c.low);
            EXPECT_EQ (row.ccHigh, c.high);
            EXPECT_FLOAT_EQ (row.ccCrossfade.percent, c.percent);
            EXPECT_EQ (row.ccCrossfade.hasFadeIn, c.fadesKept);
            EXPECT_EQ (row.ccCrossfade.hasFadeOut, c.fadesKept);
        }
        EXPECT_EQ (f.row (3).ccController, 11) << "a layer not selected was edited";
        // The note's layer order and the identities of the selected layers are stored along with
        // the edit.
        EXPECT_EQ (f.s().drumLayerStateStore.layerOrders.count (36), 1u);
        EXPECT_FALSE (f.s().drumLayerStateStore.selectedIdentities.empty());
        if (c.controller == -1)
            EXPECT_TRUE (f.s().drumLayerStateStore.ccStates.count (0)) << "the range of a switched-off trigger is kept";
    }
}

TEST (MainViewDrumCc, ARelativeDragMovesEachRegionOnceAndANoChangeEditSendsNothing)
{
    auto kit = ccKit();
    // A low of 5 cannot take the whole step of the drag below: 5 - 10 = -5 ends at 0.
    kit.regions[3].ccLow = 5; // C's own row
    DrumFixture f (kit);
    f.selectLayers (36, { 0, 2 }, 0); // A and C share row 1

    auto panel = f.settingsPanel.shown;
    // The controller's change flag is set, but the rows already hold 11. What counts is a
    // difference in the rows, not the flag.
    panel.ccTrigger = 11;
    f.s().applySelectedDrumLayerCcSettings (panel, { true, false, false, false, false });
    EXPECT_TRUE (f.sentRows.empty()) << "choosing the same controller again sent rows";

    {
        // The scope raises the shared knob gesture state and resets it when it ends, so this edit
        // is relative and the one above was absolute.
        const ScopedRelativeDrag drag;
        panel.ccRangeLow = 10; // the reference row's low is 20: every low moves down by 10
        f.s().applySelectedDrumLayerCcSettings (panel, { false, true, false, false, false });
    }
    ASSERT_EQ (f.sentRows.size(), 1u);
    EXPECT_EQ (regionIndices (f.sentRows[0]), (std::vector<int> { 0, 1, 3 }));
    // Row 1 goes from 20 to 10. Moved once for A and again for C, it would end at 0.
    EXPECT_EQ (f.row (1).ccLow, 10) << "the shared region moved twice";
    EXPECT_EQ (f.row (3).ccLow, 0) << "a drag below 0 is limited";
    EXPECT_EQ (f.row (2).ccLow, 20);
}

TEST (MainViewDrumCc, WithoutAFocusedLayerOrInToneModeNothingHappens)
{
    DrumFixture f (ccKit());
    // Layer 0 is selected, but -1 means that no layer has the focus, which is enough to stop both
    // directions.
    f.selectLayers (36, { 0 }, -1);
    // Counted after the selection, so panel calls made by selecting do not disturb the comparison.
    const auto shown = f.settingsPanel.setStateCalls;
    f.s().applySelectedDrumLayerCcStateToPanel();
    auto panel = f.settingsPanel.shown;
    panel.ccTrigger = 1;
    f.s().applySelectedDrumLayerCcSettings (panel, { true, false, false, false, false });
    EXPECT_EQ (f.settingsPanel.setStateCalls, shown);
    EXPECT_TRUE (f.sentRows.empty());

    // The obstacle is swapped: a layer is focused now, but drum mode is off. The panel's
    // controller 1 differs from the stored 11, so an edit that got through would send rows.
    f.s().focusedDrumLayer = 0;
    f.s().drumModeActive = false;
    f.s().applySelectedDrumLayerCcStateToPanel();
    f.s().applySelectedDrumLayerCcSettings (panel, { true, false, false, false, false });
    EXPECT_EQ (f.settingsPanel.setStateCalls, shown);
    EXPECT_TRUE (f.sentRows.empty());
}

TEST (MainViewDrumCc, ShowingALayersTriggerLeavesTheNotesStoredKeyRangeAlone)
{
    // A layer answering to CC 64 at 0..63 on note 70: the note must keep sounding on key 70.
    auto kit = withRows (InstrumentPlaybackMode::drums, 1);
    kit.regions[0].ccController = 64;
    kit.regions[0].ccHigh = 63;
    kit.drumNotes = { drumNote (70, { layer ({ 0 }) }) };
    DrumFixture f (kit);
    f.selectLayers (70, { 0 }, 0);
    // Read before the trigger is shown, so a CC range written over the key fields would show up as
    // a difference.
    const auto keys = std::pair (f.settingsPanel.shown.keyLow, f.settingsPanel.shown.keyHigh);
    f.s().applySelectedDrumLayerCcStateToPanel();
    // Moving to another note is what stores the panel record of note 70, so the stored copy is
    // checked and not just the panel.
    f.s().handleDrumNotesSelected (36, { 36 }); // stores note 70's shown record
    const auto& stored = f.s().drumNoteSettingsStates.at (70);
    EXPECT_EQ (std::pair (stored.keyLow, stored.keyHigh), keys);
    EXPECT_NE (stored.keyHigh, 63);
    // The controller did arrive in the same record, so the keys are not unchanged merely because
    // nothing was shown.
    EXPECT_EQ (stored.ccTrigger, 64);
}
} // namespace
} // namespace velmora::test
