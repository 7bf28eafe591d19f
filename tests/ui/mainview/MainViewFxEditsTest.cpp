/*
 * Drives a real main view through its panels' callbacks and checks that edits are limited, stored
 * and then sent with the stored values. FX edits go to the default racks or to the linked groups
 * or notes, and the recorder shows which targets were sent, and in what order. The later tests
 * cover the portamento page, the scale editor and the CC ranges of drum layers. Setup makes calls
 * of its own, so the recorder is cleared before calls are counted.
 */
#include "tests/ui/mainview/MainViewEditsFixture.h"

#include "fx/FxParameterTables.h"
#include "tests/ui/support/Snapshot.h"

#include <cmath>

namespace velmora::ui::test
{
namespace
{
using Fx = fx::RackType;

struct MainViewFxEdits : MainViewEditsTest
{
    FxRackPanel& rack() { return view->getEditorPanel().getFxRackPanel(); }
    // Calls the panel's callback directly, with no control in between, so a test can pass amounts,
    // slots and racks outside their ranges.
    void amount (Fx r, int slot, float value)
    {
        view->getEditorPanel().onFxSlotAmountChanged (r, slot, value);
    }
};

// The twelve slots lie in one array, four to a rack: send from 0, group from 4, master from 8.
// Group slot 0 is therefore slots[4], kept in the selected group's record and not in the default
// state.
TEST_F (MainViewFxEdits, TheAmountIsSentAsStoredAndSlotsOrRacksOutsideTheRacksAreIgnored)
{
    loadEightGroups();
    recorder->clear();
    amount (Fx::send, 2, 1.7f);
    EXPECT_EQ (state().defaultFxState.slots[2].amount, 1.0f);
    ASSERT_EQ (recorder->count ("onFxSlotAmountChanged"), 1);
    const auto& sent = recorder->last ("onFxSlotAmountChanged");
    EXPECT_EQ (sent.argument<juce::String> (0), "");
    EXPECT_EQ (sent.argument<int> (2), 2);
    EXPECT_EQ (sent.argument<float> (3), 1.0f) << "the processor gets the value the view keeps";

    recorder->clear();
    amount (Fx::group, 0, 1.7f);
    for (const auto& call : callsOf ("onFxSlotAmountChanged"))
        EXPECT_LE (call.argument<float> (3), 1.0f);
    EXPECT_EQ (state().groupFxStates.at (state().selectedGroupId).slots[4].amount, 1.0f);

    recorder->clear();
    const auto before = state().defaultFxState;
    const auto groupsBefore = state().groupFxStates;
    // The slot has to be checked against its own rack. Taken as array positions, send slot 5 would
    // be 5, the group rack's slot 1, and group slot -2 would be 2, a send slot; both are inside
    // the array.
    amount (Fx::send, 5, 0.3f);
    amount (Fx::group, -2, 0.3f);
    amount ((Fx) 3, 0, 0.3f);
    view->getEditorPanel().onFxSlotEffectChanged ((Fx) -1, 0, fx::EffectType::delay);
    EXPECT_TRUE (recorder->getCalls().empty());
    EXPECT_EQ (state().defaultFxState, before);
    EXPECT_EQ (state().groupFxStates, groupsBefore);
}

TEST_F (MainViewFxEdits, ParametersAreLimitedToTheirEffectsTableBeforeTheyAreSent)
{
    loadEightGroups();
    // The limits come from the table of the slot's current effect, so the reverb has to be in
    // place before its values arrive.
    view->getEditorPanel().onFxSlotEffectChanged (Fx::master, 1, fx::EffectType::reverb);
    recorder->clear();
    fx::FxParameterValues values{};
    values[0] = 900.0f;          // predelay, 0..500
    values[1] = -4.0f;           // time, 0.1..12
    // NaN compares false with both limits, so plain limiting would let it through. It would also
    // break the comparison of sent and stored values below, as NaN is not equal to itself.
    values[2] = std::nanf ("");  // damping takes its default
    values[20] = 77.0f;          // past the table: kept
    view->getEditorPanel().onFxSlotParameterValuesChanged (Fx::master, 1, values);

    const auto& stored = state().defaultFxState.slots[9].params;
    EXPECT_EQ (stored[0], 500.0f);
    EXPECT_EQ (stored[1], 0.1f);
    EXPECT_EQ (stored[2], fx::kReverbParameters[2].defaultValue);
    EXPECT_EQ (stored[20], 77.0f);
    ASSERT_EQ (recorder->count ("onFxSlotParametersChanged"), 1);
    EXPECT_EQ ((recorder->last ("onFxSlotParametersChanged").argument<std::array<float, 25>> (3)), stored);
}

// A suite name of its own, because GoogleTest does not allow TEST and TEST_F to share one.
TEST (MainViewFxEditsTargets, LinkedGroupsAndNotesAreNormalised)
{
    struct Case
    {
        std::vector<int> ids;
        int shown;
        std::vector<int> expected;
    };
    // Ids of 0 or less are dropped, the rest sorted without duplicates. The shown group stands in
    // just for an empty list: { -1 } loses its one id and still gives nothing, not 4.
    const Case groupCases[] = {
        { { 7, 3, 7, 0, -4 }, 9, { 3, 7 } },
        { {}, 9, { 9 } },
        { {}, 0, {} },
        { { -1 }, 4, {} },
    };
    for (const auto& c : groupCases)
        EXPECT_EQ (MainViewEditState::normaliseLinkedGroupIds (c.ids, c.shown), c.expected);

    // Notes are limited where group ids are dropped, so 130 and 128 both become 127 and merge into
    // one.
    const Case noteCases[] = {
        { { 38, 200, 36, 38 }, 40, { 36, 38, 127 } },
        { {}, 60, { 60 } },
        { {}, -3, { 0 } },
        { { 130, 128 }, 60, { 127 } },
    };
    for (const auto& c : noteCases)
        EXPECT_EQ (MainViewEditState::normaliseLinkedDrumNotes (c.ids, c.shown), c.expected);
}

TEST_F (MainViewFxEdits, AGroupRackEditReachesEveryLinkedTargetWithItsWholeRack)
{
    loadEightGroups();
    auto& s = state();
    s.defaultFxState.slots[1].type = fx::EffectType::chorus;  // send
    s.defaultFxState.slots[10].type = fx::EffectType::eq;     // master
    // With their records gone, groups 3 and 7 have to start from the default state, including the
    // send and master effects set above.
    s.groupFxStates.erase (3);
    s.groupFxStates.erase (7);
    s.selectedGroupIds = { 7, 3, 7, 0, -4 };
    s.selectedGroupId = 9; // shown, but not selected: not linked
    recorder->clear();
    view->getEditorPanel().onFxSlotEnabledChanged (Fx::group, 1, false);

    ASSERT_TRUE (s.groupFxStates.contains (3));
    auto expected = s.defaultFxState;
    expected.slots[5].enabled = false;
    EXPECT_EQ (s.groupFxStates.at (3), expected) << "the first edit copies all twelve slots";
    EXPECT_FALSE (s.groupFxStates.contains (9));

    const auto calls = recorder->getCalls();
    // Two targets with four slots and four callbacks per slot: 2 x 16. Calls 0 to 15 belong to the
    // first target, and call 16 opens the second. One changed switch still sends the whole group
    // rack.
    ASSERT_EQ (calls.size(), 2u * 16u);
    EXPECT_EQ (calls[0].name, "onFxSlotEffectChanged");
    EXPECT_EQ (calls[0].argument<int> (2), 0) << "slot 0 first";
    EXPECT_EQ (calls[15].name, "onFxSlotParametersChanged");
    EXPECT_EQ (calls[15].argument<int> (2), 3);
    EXPECT_NE (calls[0].argument<juce::String> (0), calls[16].argument<juce::String> (0));

    // Drum notes: each linked note once, ascending, out-of-range notes limited.
    s.instrumentMode = MainViewEditState::InstrumentMode::drums;
    s.selectedDrumNotes = { 38, 200, 36, 38 };
    s.focusedDrumNote = 40;
    recorder->clear();
    view->getEditorPanel().onFxSlotEffectChanged (Fx::group, 2, fx::EffectType::phaser);
    EXPECT_EQ (targetsOf ("onFxSlotEffectChanged"), (std::vector<juce::String> { "note:36", "note:38", "note:127" }));
    EXPECT_EQ (recorder->getCalls().size(), 3u * 16u);
    EXPECT_FALSE (s.drumNoteFxStates.contains (40));

    // With no notes selected, the focused note becomes the target.
    s.selectedDrumNotes.clear();
    s.focusedDrumNote = 60;
    recorder->clear();
    view->getEditorPanel().onFxSlotEffectChanged (Fx::group, 2, fx::EffectType::phaser);
    EXPECT_EQ (targetsOf ("onFxSlotEffectChanged"), (std::vector<juce::String> { "note:60" }));
}

// An edit on the page goes through the settings panel, which keeps the limited values: a time of
// 900 becomes 500 and a curve of 250 becomes 100. The group's record takes the limited time too.
TEST_F (MainViewFxEdits, ThePortamentoPageRoundTripsThroughTheSettingsPanelLimited)
{
    loadEightGroups();
    recorder->clear();
    PortamentoControlState edited;
    edited.limit = 30;
    edited.curve = 250.0f;
    edited.timeMs = 900.0f;
    view->getEditorPanel().onPortamentoStateChanged (edited);

    const auto& stored = view->getGroupSettingsPanel().getPortamentoState();
    EXPECT_EQ (stored.limit, 127);
    EXPECT_EQ (stored.curve, 100.0f);
    EXPECT_EQ (stored.timeMs, 500.0f);
    EXPECT_EQ (view->getEditorPanel().getPortamentoPanel().getState(), stored) << "the page re-shows the limited values";
    EXPECT_EQ (state().groupSettingsStates.at (state().selectedGroupId).portamentoMs, 500.0f);
    EXPECT_GE (recorder->count ("onGroupRuntimeSettingsChanged"), 1);

    edited.limit = 0;
    view->getEditorPanel().onPortamentoStateChanged (edited);
    EXPECT_EQ (view->getGroupSettingsPanel().getPortamentoState().limit, 1);
}

TEST_F (MainViewFxEdits, ThePortamentoToggleShowsThePageOnlyWhenAskedTo)
{
    loadEightGroups();
    // A view other than main, so that an unwanted change by the hiding call would be seen.
    view->setEditorFxViewMode (MainView::FxViewMode::sendFx);
    auto& settings = view->getGroupSettingsPanel();
    settings.onPortamentoEditorToggled (false);
    EXPECT_EQ (view->getEditorFxViewMode(), MainView::FxViewMode::sendFx) << "hiding leaves the views alone";
    EXPECT_FALSE (view->getEditorPanel().isPortamentoEditorRequested());

    // Starting from Scales shows that asking for the page also brings the editor back, moves the
    // FX view to main and puts the region editor away.
    view->setContentView (MainView::ContentView::Scales);
    settings.onPortamentoEditorToggled (true);
    EXPECT_EQ (view->getContentView(), MainView::ContentView::Editor);
    EXPECT_EQ (view->getEditorFxViewMode(), MainView::FxViewMode::main);
    EXPECT_TRUE (view->getEditorPanel().isPortamentoEditorRequested());
    EXPECT_FALSE (view->getEditorPanel().isRegionEditorShown());
    EXPECT_FALSE (view->getEditorPanel().getGearButton().getToggleState());
    EXPECT_TRUE (view->getEditorPanel().isPortamentoPageShown());
    EXPECT_TRUE (settings.isPortamentoEditorVisible()) << "the settings panel's glide part follows the page";
    snapshot (*view, "portamento-page");

    settings.onPortamentoEditorToggled (false);
    EXPECT_FALSE (view->getEditorPanel().isPortamentoPageShown());
    EXPECT_FALSE (settings.isPortamentoEditorVisible());
}

TEST_F (MainViewFxEdits, AScaleEditIsKeptAndSentUnlessPublishingIsBlocked)
{
    MicrotuningScale scale;
    scale.key = 62;
    {
        // Blocking holds back the sending, not the storing. The setter restores the flag at the
        // end of the block, so the next edit is sent.
        const juce::ScopedValueSetter<bool> blocked (state().publishingBlocked, true);
        view->getMicrotuningEditor().onScaleChanged (scale);
    }
    EXPECT_EQ (state().instrumentStructure.microtuning, scale);
    EXPECT_EQ (recorder->count ("onMicrotuningScaleChanged"), 0);

    scale.key = 64;
    view->getMicrotuningEditor().onScaleChanged (scale);
    ASSERT_EQ (recorder->count ("onMicrotuningScaleChanged"), 1);
    EXPECT_EQ (recorder->last ("onMicrotuningScaleChanged").argument<MicrotuningScale> (0).key, 64);
    view->getMicrotuningEditor().onStatusMessage ("Imported SCL: a.scl");
    EXPECT_EQ (recorder->getCalls().size(), 1u);
}

// While the drag scope lives, the focused layer's change is applied to the selected layers as a
// difference: 10 to 14 is +4, so 120 becomes 124 and 125 would be 129. Without it the low is taken
// as given.
TEST_F (MainViewFxEdits, RelativeCcEditsMoveEachRangeAndARefusedEditComesBackAsTheEnginesRows)
{
    // Note 38: the focused layer's row has the reference range 10..127; two more layers at 120..127
    // and 125..127.
    auto kit = fourLayerKit();
    const int lows[] = { 10, 120, 125, 20 };
    for (int i = 0; i < 4; ++i)
    {
        kit.regions[(size_t) i].ccController = 64;
        kit.regions[(size_t) i].ccLow = lows[i];
        kit.regions[(size_t) i].ccHigh = i == 3 ? 80 : 127;
    }
    loadDrums (kit);
    auto& s = state();
    // The note comes first, since a new note selection clears the layers. Layer i of note 38 holds
    // row i, so layer and region indices agree below.
    s.handleDrumNotesSelected (38, { 38 });
    s.selectedDrumLayers = { 0, 1, 2 };
    s.focusedDrumLayer = 0;
    recorder->clear();

    auto panelState = view->getGroupSettingsPanel().getState();
    panelState.ccRangeLow = 14;
    GroupSettingsPanel::DrumCcChange lowOnly{};
    lowOnly.ccLowChanged = true;
    {
        velmora::test::ScopedRelativeDrag drag;
        view->getGroupSettingsPanel().onDrumLayerCcChanged (panelState, lowOnly);
    }
    EXPECT_EQ (s.instrumentStructure.regions[0].ccLow, 14);
    EXPECT_EQ (s.instrumentStructure.regions[1].ccLow, 124);
    EXPECT_EQ (s.instrumentStructure.regions[1].ccHigh, 127);
    EXPECT_EQ (s.instrumentStructure.regions[2].ccLow, 127) << "limited to 127";
    EXPECT_EQ (s.instrumentStructure.regions[2].ccHigh, 127);
    ASSERT_EQ (recorder->count ("onRegionEditStatesChanged"), 1);

    // Absolute: a low of 90 over 20..80 gives 90..90.
    s.selectedDrumLayers = { 3 };
    s.focusedDrumLayer = 3;
    panelState.ccRangeLow = 90;
    // panelState still carries layer 0's other values, but just the low is flagged as changed. The
    // high therefore does not come from it; row 3's own 80 is raised to 90 so that the range does
    // not turn over.
    view->getGroupSettingsPanel().onDrumLayerCcChanged (panelState, lowOnly);
    EXPECT_EQ (s.instrumentStructure.regions[3].ccLow, 90);
    EXPECT_EQ (s.instrumentStructure.regions[3].ccHigh, 90);

    // The engine refused: the editor hands its own structure back, and the table shows its rows.
    {
        const juce::ScopedValueSetter<bool> blocked (s.publishingBlocked, true);
        // The local kit was not touched by the edits, so it serves as the engine's structure.
        // Taking it must undo 14, 124, 127 and 90, and the block keeps it from being published as
        // a new edit.
        s.setImportedInstrumentStructure (kit);
    }
    EXPECT_EQ (s.instrumentStructure.regions, kit.regions);
    // Table rows are matched by regionIndex, because their place in the table need not be their
    // place in the structure.
    for (const auto& row : view->getEditorPanel().getRegionEditTable().rows)
        EXPECT_EQ (row, kit.regions[(size_t) row.regionIndex]);
}
} // namespace
} // namespace velmora::ui::test
