/*
 * Checks how the main view stores, shows and publishes effect settings, with fakes for the panels
 * and a recorder that logs each outgoing call as a line of text. An FxState keeps its racks in one
 * array: send at 0 to 3, group at 4 to 7, master at 8 to 11. Send and master edits land in the
 * instrument's default state, while group edits go to the active tone group or drum note, or to
 * the default when no group is selected. Tests change the state, then compare stored slots, the
 * fake rack and the log, where one slot takes four lines.
 */
#include "tests/ui/support/MainViewFakes.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
using ui::MainViewEditState;
using fx::EffectType;
using fx::RackType;

// Fills only the group rack, slots 4 to 7, with the same effect and amount. The send and master
// slots keep their default values.
fx::FxState stateWithGroupEffect (EffectType effect, float amount)
{
    fx::FxState state;
    for (int slot = 0; slot < 4; ++slot)
    {
        state.slots[(size_t) (4 + slot)].type = effect;
        state.slots[(size_t) (4 + slot)].amount = amount;
    }
    return state;
}

// Groups Pad (1, runtime groups PadL and PadR) and Lead (2), Pad focused.
struct ToneFx : MainViewFixture
{
    // Initialised through init(), which can already use the fixture's members because the base
    // class is constructed first.
    MainViewEditState& s = init();

    MainViewEditState& init()
    {
        // The rows, the focus and the selection are set before make() runs, so the state starts
        // with Pad as the active group.
        groups.rows = { groupRow (1, "Pad"), groupRow (2, "Lead") };
        groups.focusedRow = 0;
        groups.selectedRows = { 0 };
        auto& state = make();
        // Pad is published once for each of its two runtime names. Lead lists none and goes out
        // under its own name.
        state.instrumentStructure.toneGroups = { toneGroup (1, "Pad", { "PadL", "PadR" }), toneGroup (2, "Lead") };
        return state;
    }
};

// The four log lines expected for one slot, in sending order: effect, amount, enabled, params. The
// params line carries no values, so a comparison with it proves that parameters were sent but not
// which. An empty name stands for the instrument's own racks.
juce::StringArray slotCalls (const juce::String& name, const juce::String& rack, int slot, const fx::FxSlotState& state)
{
    const auto tail = "'" + name + "' " + rack + " " + juce::String (slot);
    return { "fx effect " + tail + " " + juce::String ((int) state.type), "fx amount " + tail + " " + juce::String (state.amount),
             "fx enabled " + tail + " " + juce::String ((int) state.enabled), "fx params " + tail };
}

TEST (MainViewFx, PublishingTheStateSendsSendAndMasterSlotsThenEachGroupRackPerTarget)
{
    ToneFx f;
    f.s.defaultFxState.slots[1].type = EffectType::delay;
    f.s.defaultFxState.slots[9].amount = 1.5f; // sent as stored
    f.s.groupFxStates[2] = stateWithGroupEffect (EffectType::chorus, 0.3f);
    f.s.publishFxState();

    juce::StringArray expected;
    for (const auto rack : { RackType::send, RackType::master })
        for (int slot = 0; slot < 4; ++slot)
            expected.addArray (slotCalls ("", FakeFxRackPanel::rackName (rack), slot,
                                          f.s.defaultFxState.slots[(size_t) fx::FxState::slotIndex (rack, slot)]));
    // Two racks of four slots with four lines each make 32. A wrong count here would shift each
    // index that follows.
    ASSERT_EQ (expected.size(), 32);
    // PadL and PadR both map to id 1, so the same stored state is expected twice, once under each
    // runtime name.
    for (const auto& [name, id] : { std::pair<juce::String, int> { "PadL", 1 }, { "PadR", 1 }, { "Lead", 2 } })
    {
        const auto& state = f.s.groupFxStates.at (id);
        for (int slot = 0; slot < 4; ++slot)
            expected.addArray (slotCalls (name, "group", slot, state.slots[(size_t) (4 + slot)]));
    }
    EXPECT_EQ (f.recorder.log, expected);
}

TEST (MainViewFx, GroupRacksOfToneGroupsWithoutAStateGoOutFromTheDefaultWithoutCreatingOne)
{
    ToneFx f;
    f.s.groupFxStates.clear();
    f.s.groupFxStates[7] = {}; // a stored group no row shows is sent too, when it resolves
    f.s.instrumentStructure.toneGroups.push_back (toneGroup (7, "Hidden"));
    f.s.publishAllGroupFxStates();
    // Four targets (PadL, PadR, Lead, Hidden) with 16 lines each. Hidden comes last, so its first
    // line is at index 48.
    EXPECT_EQ (f.recorder.log.size(), 16 * 4);
    EXPECT_TRUE (f.recorder.log[48].contains ("'Hidden'")) << f.recorder.log[48];
    // Only the entry for group 7 remains: groups 1 and 2 were sent from the default, and
    // publishing them must not insert entries into the map.
    EXPECT_EQ (f.s.groupFxStates.size(), 1u);
}

TEST (MainViewFx, AmountsAreLimitedAndOutOfRangeSlotsAndRacksFoldOntoTheNearestOnes)
{
    ToneFx f;
    // Group slot 1 is stored at index 4 + 1 = 5. The limit applies to the stored value as well as
    // to the shown one, so 1.7 becomes 1.0 in both.
    f.s.setFxSlotAmount (RackType::group, 1, 1.7f, juce::dontSendNotification);
    EXPECT_EQ (f.s.groupFxStates.at (1).slots[5].amount, 1.0f);
    EXPECT_EQ (f.editorPanel.fxRack.slot (RackType::group, 1).amount, 1.0f);
    f.s.setFxSlotAmount (RackType::send, 2, -0.2f, juce::dontSendNotification);
    EXPECT_EQ (f.s.defaultFxState.slots[2].amount, 0.0f);

    struct Case
    {
        const char* what;
        RackType rack;
        int slot;
        int storedSlot; // index into defaultFxState, or into the group's state for the group rack
        bool group = false;
    };
    // Slots outside 0 to 3 go to the last slot of their rack, negative ones included: send slot -1
    // ends at index 3, not 0. Racks outside the enum go to the nearer end, so 7 becomes master and
    // -1 becomes send.
    const Case cases[] = {
        { "master slot 5 is its last", RackType::master, 5, fx::FxState::slotIndex (RackType::master, 3) },
        { "a negative slot is the last", RackType::send, -1, fx::FxState::slotIndex (RackType::send, 3) },
        { "a huge slot is the last", RackType::master, 1000, fx::FxState::slotIndex (RackType::master, 3) },
        { "rack 7 is the master rack", (RackType) 7, 0, fx::FxState::slotIndex (RackType::master, 0) },
        { "rack -1 is the send rack", (RackType) -1, 1, fx::FxState::slotIndex (RackType::send, 1) },
        { "group slot 4 is the group's last", RackType::group, 4, 4 + 3, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        f.s.setFxSlotEffect (c.rack, c.slot, EffectType::reverb, juce::dontSendNotification);
        f.s.setFxSlotEnabled (c.rack, c.slot, false, juce::dontSendNotification);
        // Both branches name an existing state, so this binds to the live slot and not to a copy.
        const auto& stored = (c.group ? f.s.groupFxStates.at (1) : f.s.defaultFxState).slots[(size_t) c.storedSlot];
        EXPECT_EQ (stored.type, EffectType::reverb);
        EXPECT_FALSE (stored.enabled);
        // Turns the flat index back into rack and slot: 11 gives rack 11 / 4 = 2, the master rack,
        // and slot 11 % 4 = 3.
        const auto shownRack = c.group ? RackType::group : (RackType) (c.storedSlot / fx::FxState::numSlotsPerRack);
        EXPECT_EQ (f.editorPanel.fxRack.slot (shownRack, c.storedSlot % fx::FxState::numSlotsPerRack).type,
                   EffectType::reverb);
        // Two cases end in the same master slot, so the stored states are reset. Otherwise a later
        // case could pass on what an earlier one left there.
        f.s.defaultFxState = {};
        f.s.groupFxStates[1] = {};
    }
    EXPECT_TRUE (f.recorder.log.isEmpty()) << "setters publish nothing";
}

// Reading the active state creates the missing entry of a selected group as a copy of the default.
// Publishing, by contrast, reads the default without storing anything.
TEST (MainViewFx, WithoutASelectedToneGroupTheGroupRackIsTheDefaultsWhichTheNextGroupCopies)
{
    ToneFx f;
    f.s.selectedGroupId = 0;
    f.s.groupFxStates.clear();
    // With group id 0 there is no entry to write to, so group slot 0 lands at index 4 of the
    // default state.
    f.s.setFxSlotEffect (RackType::group, 0, EffectType::phaser, juce::dontSendNotification);
    EXPECT_EQ (f.s.defaultFxState.slots[4].type, EffectType::phaser);
    EXPECT_TRUE (f.s.groupFxStates.empty());

    f.s.selectedGroupId = 2;
    EXPECT_EQ (f.s.getActiveFxState().slots[4].type, EffectType::phaser);
    EXPECT_TRUE (f.s.groupFxStates.contains (2));
}

TEST (MainViewFx, SettersStillStoreAndShowWhilePublishingIsBlockedAndWithoutAnFxPanel)
{
    ToneFx f;
    f.s.publishingBlocked = true;
    f.s.setFxSlotEnabled (RackType::group, 3, false, juce::dontSendNotification);
    f.s.publishFxState();
    f.s.publishActiveGroupFxState();
    // Blocking also covers a call that names its target and state directly, not just those that
    // look up the active group.
    f.s.publishGroupFxState ("Lead", {});
    EXPECT_TRUE (f.recorder.log.isEmpty());
    EXPECT_FALSE (f.s.groupFxStates.at (1).slots[7].enabled);
    EXPECT_FALSE (f.editorPanel.fxRack.slot (RackType::group, 3).enabled);

    // From here the editor offers no rack to show anything in. The setter must still store its
    // value, and applying a state must simply return.
    f.editorPanel.hasFxRack = false;
    f.s.setFxSlotEffect (RackType::master, 0, EffectType::eq, juce::dontSendNotification);
    f.s.applyGroupFxStateToEditor (stateWithGroupEffect (EffectType::delay, 0.5f));
    EXPECT_EQ (f.s.defaultFxState.slots[8].type, EffectType::eq);
}

TEST (MainViewFx, APanelShowsEachSlotEffectFirstAndParametersLast)
{
    ToneFx f;
    // Drops whatever was logged while the fixture was built, so that index 0 is the first line of
    // the call under test.
    f.editorPanel.fxRack.log.clear();
    f.s.applyGroupFxStateToEditor (stateWithGroupEffect (EffectType::delay, 1.5f));
    ASSERT_EQ (f.editorPanel.fxRack.log.size(), 16);
    // Each slot logs four lines, so slot n starts at 4 * n, and its params line is at 4 * n + 3:
    // index 3 for slot 0, 15 for slot 3. The trailing 2 is the numeric value of the delay effect.
    EXPECT_EQ (f.editorPanel.fxRack.log[0], "effect group 0 2");
    EXPECT_EQ (f.editorPanel.fxRack.log[1], "amount group 0 1"); // limited for the display
    EXPECT_EQ (f.editorPanel.fxRack.log[3], "params group 0");
    EXPECT_EQ (f.editorPanel.fxRack.log[15], "params group 3");
}

TEST (MainViewFx, ApplyingAWholeStateTakesItForTheInstrumentAndTheActiveGroupAndPublishesWhenAsked)
{
    ToneFx f;
    auto state = stateWithGroupEffect (EffectType::compressor, 0.4f);
    state.slots[0].type = EffectType::reverb;
    f.s.applyFxState (state, false);
    EXPECT_EQ (f.s.defaultFxState, state);
    EXPECT_EQ (f.s.groupFxStates.at (1), state);
    EXPECT_EQ (f.editorPanel.fxRack.shown, state);
    EXPECT_TRUE (f.recorder.log.isEmpty());

    f.s.applyFxState (state, true);
    // 32 lines for send and master, then 16 for each of the three runtime targets PadL, PadR and
    // Lead.
    EXPECT_EQ (f.recorder.log.size(), 32 + 3 * 16);
}

TEST (MainViewFx, TheActiveGroupGoesOutUnderItsFirstTargetOrItsNoteName)
{
    ToneFx f;
    // The name is only the first runtime target, but publishing the active group reaches both PadL
    // and PadR, hence 32 lines.
    EXPECT_EQ (f.s.getActiveFxGroupName(), "PadL");
    f.s.publishActiveGroupFxState();
    EXPECT_EQ (f.recorder.log.size(), 32);

    f.recorder.log.clear();
    f.s.instrumentMode = MainViewEditState::InstrumentMode::drums;
    f.s.focusedDrumNote = 38;
    EXPECT_EQ (f.s.getActiveFxGroupName(), "note:38");
    f.s.publishActiveGroupFxState();
    ASSERT_EQ (f.recorder.log.size(), 16);
    EXPECT_EQ (f.recorder.log[0], "fx effect 'note:38' group 0 0");
    // The test never stored a state for note 38, so the calls above must have created it.
    EXPECT_TRUE (f.s.drumNoteFxStates.contains (38));

    f.recorder.log.clear();
    // A blank name is no target, and neither is tone mode with group id 0. Neither call may send a
    // line with an empty name, because that would address the instrument's own rack.
    f.s.publishGroupFxState ("   ", {});
    f.s.selectedGroupId = 0;
    f.s.instrumentMode = MainViewEditState::InstrumentMode::tone;
    f.s.publishActiveGroupFxState();
    EXPECT_TRUE (f.recorder.log.isEmpty());
}

TEST (MainViewFx, DrumNoteStatesGoOutUnderTheirNoteNames)
{
    ToneFx f;
    f.s.instrumentMode = MainViewEditState::InstrumentMode::drums;
    f.s.drumNoteFxStates[36] = {};
    f.s.drumNoteFxStates[40] = {};
    // In drum mode the same call walks the note states instead of the tone groups: two notes with
    // 16 lines each.
    f.s.publishAllGroupFxStates();
    ASSERT_EQ (f.recorder.log.size(), 32);
    juce::StringArray names;
    for (const auto& line : f.recorder.log)
        names.addIfNotAlreadyThere (line.fromFirstOccurrenceOf ("'", false, false).upToFirstOccurrenceOf ("'", false, false));
    // Sorted so that the check does not depend on the order in which the notes are sent.
    names.sort (false);
    EXPECT_EQ (names, (juce::StringArray { "note:36", "note:40" }));
}

TEST (MainViewFx, RestoringToneStatesTakesTheFirstStoredTargetOfEachGroup)
{
    ToneFx f;
    f.s.groupFxStates[2] = stateWithGroupEffect (EffectType::eq, 0.1f); // replaced by the restore
    const auto b = stateWithGroupEffect (EffectType::amplifier, 0.6f);
    const auto lead = stateWithGroupEffect (EffectType::delay, 0.2f);
    // Pad looks for PadL first and then finds PadR. The key "lead" differs from "Lead" in case,
    // and a note key means nothing in tone mode, so group 2 ends without an entry.
    f.s.restoreNamedGroupFxStates ({ { "PadR", b }, { "lead", lead }, { "note:12", lead } });

    EXPECT_EQ (f.s.groupFxStates.at (1), b);
    EXPECT_FALSE (f.s.groupFxStates.contains (2)) << "keys compare exactly";
    EXPECT_EQ (f.s.groupFxStates.size(), 1u);
    EXPECT_EQ (f.editorPanel.fxRack.slot (RackType::group, 0).type, EffectType::amplifier);
    EXPECT_TRUE (f.recorder.log.isEmpty());
}

TEST (MainViewFx, RestoringDrumStatesTakesOnlyNoteKeysBelow128)
{
    ToneFx f;
    f.s.instrumentMode = MainViewEditState::InstrumentMode::drums;
    f.s.focusedDrumNote = 50;
    // Stored only to show that a drum restore also clears the tone group states.
    f.s.groupFxStates[1] = {};
    const auto state = stateWithGroupEffect (EffectType::reverb, 0.5f);
    fx::GroupFxStateMap stored;
    // Only the first two keys are accepted. The others fail on a stray character, a value above
    // 127, missing digits, letter case, too many digits or a missing prefix.
    for (const auto* key : { "note:36", "note:127", "note:7x", "note:128", "note:", "Note:40", "note:000000000042",
                             "note:-1", "note:1 ", "PadL" })
        stored[key] = state;
    f.s.restoreNamedGroupFxStates (stored);

    EXPECT_TRUE (f.s.groupFxStates.empty());
    std::vector<int> notes;
    for (const auto& entry : f.s.drumNoteFxStates)
        notes.push_back (entry.first);
    std::sort (notes.begin(), notes.end());
    EXPECT_EQ (notes, (std::vector<int> { 36, 50, 127 })) << "50: the focused note gets a copy of the default";
    EXPECT_EQ (f.s.drumNoteFxStates.at (50), f.s.defaultFxState);
}

TEST (MainViewFx, AnFxEditOnAMultiSelectionLandsInEachTargetAndLeavesOncePerRuntimeTarget)
{
    ToneFx f;
    f.s.selectedGroupIds = { 2, 1 }; // Pad and Lead selected, Pad focused
    // Without an entry for Lead, the edit has to create one first. The 0.25 set in the default
    // below shows that the new entry is a full copy and not just the edited slot.
    f.s.groupFxStates.erase (2);
    f.s.defaultFxState.slots[5].amount = 0.25f;
    f.s.handleFxSlotEffectEdited (RackType::group, 2, EffectType::eq);

    EXPECT_EQ (f.s.groupFxStates.at (1).slots[6].type, EffectType::eq);
    EXPECT_EQ (f.s.groupFxStates.at (2).slots[6].type, EffectType::eq);
    EXPECT_EQ (f.s.groupFxStates.at (2).slots[5].amount, 0.25f); // created from the default
    ASSERT_EQ (f.recorder.log.size(), 3 * 16); // PadL, PadR, Lead: their whole group racks
    // Each target fills 16 lines and slot 2 starts at 2 * 4 = 8 within them. PadL starts at 0 and
    // Lead at 32, which gives 8 and 40. Pad goes first although the selection lists Lead first.
    EXPECT_EQ (f.recorder.log[8], "fx effect 'PadL' group 2 3");
    EXPECT_EQ (f.recorder.log[40], "fx effect 'Lead' group 2 3");

    f.recorder.log.clear();
    // A send edit ignores the group selection and sends just the one edited slot, with 3.0 limited
    // to 1.0.
    f.s.handleFxSlotAmountEdited (RackType::send, 1, 3.0f);
    EXPECT_EQ (f.s.defaultFxState.slots[1].amount, 1.0f);
    EXPECT_EQ (f.recorder.log, slotCalls ("", "send", 1, f.s.defaultFxState.slots[1]));

    f.recorder.log.clear();
    f.s.selectedGroupIds.clear();
    f.s.selectedGroupId = 0; // no tone group: the instrument's group rack
    f.s.handleFxSlotEnabledEdited (RackType::group, 0, false);
    EXPECT_FALSE (f.s.defaultFxState.slots[4].enabled);
    EXPECT_EQ (f.recorder.log, slotCalls ("", "group", 0, f.s.defaultFxState.slots[4]));

    f.recorder.log.clear();
    f.s.instrumentMode = MainViewEditState::InstrumentMode::drums;
    // In drum mode the selected notes are the targets. Group slot 3 is index 7, and the second
    // note's lines start at 16.
    f.s.selectedDrumNotes = { 36, 38 };
    fx::FxParameterValues values{};
    values[0] = 0.7f;
    f.s.handleFxSlotParameterValuesEdited (RackType::group, 3, values);
    EXPECT_EQ (f.s.drumNoteFxStates.at (36).slots[7].params[0], 0.7f);
    EXPECT_EQ (f.s.drumNoteFxStates.at (38).slots[7].params[0], 0.7f);
    ASSERT_EQ (f.recorder.log.size(), 32);
    EXPECT_TRUE (f.recorder.log[16].contains ("'note:38'"));

    f.recorder.log.clear();
    f.s.publishingBlocked = true;
    f.s.handleFxSlotEffectEdited (RackType::group, 0, EffectType::reverb);
    f.s.handleFxSlotEffectEdited (RackType::master, 0, EffectType::reverb);
    // Unlike the setters, which fold slot 4 onto the last one, the edit handler drops an
    // out-of-range slot, so index 11 stays empty.
    f.s.handleFxSlotEffectEdited (RackType::master, 4, EffectType::delay);
    EXPECT_EQ (f.s.drumNoteFxStates.at (38).slots[4].type, EffectType::reverb);
    EXPECT_EQ (f.s.defaultFxState.slots[8].type, EffectType::reverb);
    EXPECT_EQ (f.s.defaultFxState.slots[11].type, EffectType::none);
    EXPECT_TRUE (f.recorder.log.isEmpty());
}

// The result is the note number or -1. Leading zeros count as digits, so "note:007" is 7 while
// "note:0036" has four digits and is rejected. The prefix must match exactly, without a leading
// space.
TEST (MainViewFx, NoteNamesReadOneToThreeDigits)
{
    const std::pair<const char*, int> cases[] = {
        { "note:0", 0 },     { "note:36", 36 },   { "note:127", 127 }, { "note:007", 7 },   { "note:128", -1 },
        { "note:", -1 },     { "note:7x", -1 },   { "note:0036", -1 }, { "note:123456789012", -1 },
        { "note:-5", -1 },   { "NOTE:5", -1 },    { " note:5", -1 },   { "", -1 },
    };
    for (const auto& [name, note] : cases)
        EXPECT_EQ (MainViewEditState::parseDrumNoteFxName (name), note) << name;
}
} // namespace
} // namespace velmora::test
