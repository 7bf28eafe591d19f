/*
 * Drives the callbacks that the groups panel raises for reordering, adding, copying, pasting,
 * importing, removing, renaming and switching groups, and checks what the main view does with
 * them. A recorder takes the engine's place: a test loads an answer first, raises the callback,
 * then reads the recorded calls. Sound, effect and settings records are kept in maps by group id,
 * and ids follow the document order, so an edit that rebuilds the structure must move the records
 * along. Engine requests that get no answer count as failed, and the tests use this to check
 * refusals.
 */
#include "tests/ui/mainview/MainViewEditsFixture.h"

#include "tests/ui/support/Snapshot.h"
#include "ui/kit/Theme.h"

namespace velmora::ui::test
{
namespace
{
struct MainViewGroupEdits : MainViewEditsTest
{
    // Finds the row by group id, not by position. The index is used unchecked, so the id must
    // belong to an existing row.
    GroupItemComponent& row (int id)
    {
        return *groups().getGroupItems()[(size_t) groups().findRowIndex (id)];
    }
    /** The eight groups with "Group A" and "Group B" swapped in the document, as a reorder rebuild gives them. */
    static InstrumentStructure swappedFirstTwo()
    {
        auto structure = eightGroupInstrument();
        std::swap (structure.toneGroups[0], structure.toneGroups[1]);
        // The swap moved the old source indices along with the groups. They are set again by
        // position, so "Group B" is now source 1 and "Group A" source 2.
        structure.toneGroups[0].sourceIndex = 1;
        structure.toneGroups[1].sourceIndex = 2;
        return structure;
    }
    sfz::SfzGroupClipboardSnapshot groupContent (const juce::String& name)
    {
        sfz::SfzGroupClipboardSnapshot content;
        content.groupName = name;
        return content;
    }
    /** "Group B" (id 2) copied, with its own volume. */
    void copyGroupB()
    {
        // Set before the copy, because the clipboard takes the group's records at that moment. A
        // later paste is recognised by this -12.
        state().editorStates[2].volumeDb = -12.0;
        recorder->answerClipboard (groupContent ("Group B"));
        // A failed ASSERT leaves only this helper. The calling test would carry on.
        ASSERT_TRUE (groups().onCopyGroup ({ 2, "Group B", true }));
    }
};

TEST_F (MainViewGroupEdits, ReordersThatAreNotAPermutationOfTheGroupsOrCannotBeAskedForAreRefused)
{
    loadEightGroups();
    const std::vector<int> all { 1, 2, 3, 4, 5, 6, 7, 8 };
    struct Case
    {
        const char* what;
        std::vector<int> order;
    };
    // The order must contain each of the eight ids exactly once. The last case has the right
    // length, so comparing sizes alone would let it through.
    const Case cases[] = {
        { "a missing id", { 2, 1, 3, 4, 5, 6, 7 } },
        { "a foreign id", { 2, 1, 3, 4, 5, 6, 7, 8, 42 } },
        { "an id twice", { 2, 2, 3, 4, 5, 6, 7, 8 } },
    };
    recorder->clear();
    for (const auto& c : cases)
        EXPECT_FALSE (groups().onToneGroupsReordered (c.order)) << c.what;

    view->onGroupOrderChanged = nullptr;
    EXPECT_FALSE (groups().onToneGroupsReordered ({ 2, 1, 3, 4, 5, 6, 7, 8 })) << "unbound";
    // Builds a new recorder, which binds the callbacks again after the one above was cleared and
    // starts with an empty call list.
    recorder = std::make_unique<MainViewCallbackRecorder> (*view);
    state().drumModeActive = true;
    EXPECT_FALSE (groups().onToneGroupsReordered ({ 2, 1, 3, 4, 5, 6, 7, 8 })) << "drum mode";
    state().drumModeActive = false;
    EXPECT_TRUE (recorder->getCalls().empty()) << "nothing is sent before a refusal";

    // The engine fails: nothing changes.
    const auto editorStates = state().editorStates;
    // No answer was loaded, so the valid order is sent once and fails. Records and row order must
    // then be as before.
    EXPECT_FALSE (groups().onToneGroupsReordered ({ 2, 1, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ (recorder->count ("onGroupOrderChanged"), 1);
    EXPECT_EQ (state().editorStates, editorStates);
    EXPECT_EQ (groups().getAllEditGroupIds(), all);
}

TEST_F (MainViewGroupEdits, AReorderCarriesEveryRecordFlagAndTheAnchorToTheNewIds)
{
    loadEightGroups();
    auto& s = state();
    groups().selectGroupsByIds ({ 1, 3 }, 1);
    s.editorStates[2].volumeDb = -6.0;
    s.groupAmpEnvelopeOverrides[2] = true;
    s.groupFxStates[2].slots[4].type = fx::EffectType::delay;
    // The row's flag and its visible switch are separate, so both are set to keep them in step.
    row (2).enabled = false;
    row (2).setEnabledSwitchState (false);
    // Changes only what the panel shows, while the map still holds the old volume. The reorder has
    // to store the shown values of group 1 before it moves the records, or the -3 would be lost.
    view->getEditorPanel().setState ([&] { auto e = s.editorStates[1]; e.volumeDb = -3.0; return e; }());

    // The answer must be waiting before the callback is raised, because the rebuilt structure is
    // taken up during that call.
    recorder->answerStructure ("onGroupOrderChanged", swappedFirstTwo());
    const auto newIds = groups().onToneGroupsReordered ({ 2, 1, 3, 4, 5, 6, 7, 8 });
    ASSERT_TRUE (newIds);
    // Ids are given by document position, so the result is 1 to 8 again although the request began
    // with 2, 1. The records of old id 2 are now under 1, and those of old id 1 under 2.
    EXPECT_EQ (*newIds, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ (recorder->last ("onGroupOrderChanged").argument<std::vector<int>> (0),
               (std::vector<int> { 2, 1, 3, 4, 5, 6, 7, 8 }));

    // "Group B" is group 1 now, "Group A" group 2.
    EXPECT_DOUBLE_EQ (s.editorStates.at (1).volumeDb, -6.0);
    EXPECT_DOUBLE_EQ (s.editorStates.at (2).volumeDb, -3.0) << "what the panels showed went with the group";
    EXPECT_TRUE (s.groupAmpEnvelopeOverrides.at (1));
    EXPECT_EQ (s.groupFxStates.at (1).slots[4].type, fx::EffectType::delay);
    EXPECT_FALSE (row (1).enabled) << "Group B stays switched off";
    EXPECT_TRUE (row (2).enabled);
    EXPECT_EQ (s.selectedGroupId, 2) << "the shown group stays the anchor";
    // Publishing must be possible again once the rebuild is over, or later edits would stay
    // silent.
    EXPECT_FALSE (s.publishingBlocked);
}

TEST_F (MainViewGroupEdits, AddedAndDuplicatedGroupsGetTheirRecordsAndAreSent)
{
    loadEightGroups();
    auto& s = state();
    s.defaultFxState.slots[5].type = fx::EffectType::compressor;
    s.instrumentStructure.toneGroups.push_back (velmora::test::toneGroup ("Fresh", 9, {})); // the engine knows it
    recorder->clear();
    // The zero after the enabled flag means there is no source group, and the last argument gives
    // the id. The new group therefore starts from the default records.
    const auto blank = groups().addGroup (false, "Fresh", true, 0, 0, false, RoundRobinKind::none, 0, true, 9);
    ASSERT_EQ (blank, 9);
    EXPECT_EQ (s.groupFxStates.at (blank), s.defaultFxState);
    EXPECT_EQ (s.editorStates.at (blank), s.defaultEditorState);
    EXPECT_EQ (targetsOf ("onFxSlotEffectChanged"), (std::vector<juce::String> { "Fresh" }));
    // One call for each of the four group slots, all addressed to "Fresh".
    EXPECT_EQ (recorder->count ("onFxSlotEffectChanged"), 4);

    // A duplicate of the shown group takes what the panels show, not what was last stored.
    groups().selectGroupsByIds ({ 1 }, 1);
    auto shown = view->getEditorPanel().getState();
    shown.volumeDb = -9.0;
    view->getEditorPanel().setState (shown);
    s.groupFxStates[1].slots[4].type = fx::EffectType::chorus;
    recorder->clear();
    // Here the source id is 1, which makes this a duplicate and asks the engine for one.
    const auto copy = groups().addGroup (false, "Group A copy", true, 1, 0, false, RoundRobinKind::none, 0, true, 0);
    ASSERT_EQ (recorder->count ("onDuplicateGroup"), 1);
    EXPECT_EQ (recorder->last ("onDuplicateGroup").argument<juce::String> (0), "Group A");
    EXPECT_EQ (recorder->last ("onDuplicateGroup").argument<juce::String> (1), "Group A copy");
    // The pending settings of the shown group go out first, so that the engine duplicates what the
    // user sees.
    EXPECT_EQ (recorder->names().front(), "onGroupRuntimeSettingsChanged") << "sent before the engine is asked";
    EXPECT_DOUBLE_EQ (s.editorStates.at (copy).volumeDb, -9.0);
    EXPECT_EQ (s.groupFxStates.at (copy).slots[4].type, fx::EffectType::chorus);
}

TEST_F (MainViewGroupEdits, CopyNeedsANameAndFallsBackToTheRowNameAndSettingsCopiesKeepTheirGaps)
{
    loadEightGroups();
    // The name is blank after trimming, so the copy is refused without asking the engine.
    EXPECT_FALSE (groups().onCopyGroup ({ 3, "   ", true }));
    EXPECT_EQ (recorder->count ("onCopyGroup"), 0);

    // A row the structure does not know is asked for by its name.
    const auto loose = groups().addGroup (false, "Loose", true, 0, 0, false, RoundRobinKind::none, 0, true, 0);
    recorder->answerClipboard (groupContent ("Loose"));
    EXPECT_TRUE (groups().onCopyGroup ({ loose, "Loose", false }));
    EXPECT_EQ (recorder->last ("onCopyGroup").argument<juce::String> (0), "Loose");
    ASSERT_TRUE (MainView::sharedGroupClipboard());
    EXPECT_EQ (MainView::sharedGroupClipboard()->name, "Loose");
    EXPECT_FALSE (MainView::sharedGroupClipboard()->enabled);
    EXPECT_TRUE (groups().canPasteGroup());

    // A failing copy leaves the clipboard as it was.
    EXPECT_FALSE (groups().onCopyGroup ({ 2, "Group B", true }));
    EXPECT_EQ (MainView::sharedGroupClipboard()->name, "Loose");

    groups().selectGroupsByIds ({ 2, 4 }, 2);
    ASSERT_TRUE (groups().onCopyGroupSettings (2));
    const auto& entries = MainView::sharedGroupSettingsClipboard();
    ASSERT_EQ (entries.size(), 2u);
    // Offsets count from the first copied group: ids 2 and 4 give 0 and 2, so the unselected group
    // between them stays a gap when pasting.
    EXPECT_EQ (entries[0].offset, 0);
    EXPECT_EQ (entries[0].clipboard.groupId, 2);
    EXPECT_EQ (entries[1].offset, 2);
    EXPECT_EQ (entries[1].clipboard.groupId, 4);
    EXPECT_TRUE (entries[1].clipboard.name.isEmpty());

    ASSERT_TRUE (groups().onCopyGroupSettings (6)) << "an unselected group is copied alone";
    EXPECT_EQ (MainView::sharedGroupSettingsClipboard().size(), 1u);
    state().drumModeActive = true;
    EXPECT_FALSE (groups().onCopyGroupSettings (2));
    state().drumModeActive = false;
    // Neither drum mode nor an unknown id may touch the clipboard, which still holds the single
    // entry for group 6.
    EXPECT_FALSE (groups().onCopyGroupSettings (99));
    EXPECT_EQ (MainView::sharedGroupSettingsClipboard()[0].clipboard.groupId, 6);

    // The clipboards are static members of MainView and outlive a single view. Clearing them
    // empties both the group and the settings clipboard.
    MainView::clearSharedClipboards();
    EXPECT_FALSE (groups().canPasteGroup());
    EXPECT_FALSE (groups().canPasteGroupSettings());
}

TEST_F (MainViewGroupEdits, SettingsPasteMustFitAndKeepsEachGroupsRoundRobinPlace)
{
    loadEightGroups();
    auto& s = state();
    groups().selectGroupsByIds ({ 4 }, 4); // so that group 1's records are shown from the map below
    // Gives each source group its own transpose, 1 to 3, so that the pasted values show which
    // entry went where.
    for (int id = 1; id <= 3; ++id)
        s.groupSettingsStates[id].transpose = id;
    groups().selectGroupsByIds ({ 1, 2, 3 }, 1);
    ASSERT_TRUE (groups().onCopyGroupSettings (1));
    // Group 7 gets its own round robin place, which the paste further down must leave alone.
    s.groupSettingsStates[7].roundRobinId = 2;
    s.groupSettingsStates[7].roundRobinPosition = 4;

    const auto before = s.groupSettingsStates;
    const auto selection = s.selectedGroupIds;
    recorder->clear();
    // The three entries have offsets 0, 1 and 2 and would need ids 7, 8 and 9, but there are only
    // eight groups. The paste is refused as a whole, with no partial change, no new selection and
    // no call.
    EXPECT_FALSE (groups().onPasteGroupSettings (7)) << "7 and 8 are too few";
    EXPECT_EQ (s.groupSettingsStates, before);
    EXPECT_EQ (s.selectedGroupIds, selection);
    EXPECT_TRUE (recorder->getCalls().empty());

    // Starting at 6, the entries fit exactly onto 6, 7 and 8, and these become the selection with
    // 6 as the anchor.
    ASSERT_TRUE (groups().onPasteGroupSettings (6));
    EXPECT_EQ (s.selectedGroupIds, (std::vector<int> { 6, 7, 8 }));
    EXPECT_EQ (s.selectedGroupId, 6);
    EXPECT_EQ (s.groupSettingsStates.at (6).transpose, 1);
    EXPECT_EQ (s.groupSettingsStates.at (8).transpose, 3);
    // Group 7 takes the transpose of the second entry but keeps its own round robin id and
    // position.
    EXPECT_EQ (s.groupSettingsStates.at (7).transpose, 2);
    EXPECT_EQ (s.groupSettingsStates.at (7).roundRobinId, 2);
    EXPECT_EQ (s.groupSettingsStates.at (7).roundRobinPosition, 4);
    EXPECT_EQ (view->getGroupSettingsPanel().getState().transpose, 1) << "the anchor's pasted settings are shown";
}

TEST_F (MainViewGroupEdits, ImportsStartInTheLibraryWithThePromptAndTheGroupAccent)
{
    struct Case
    {
        const char* what;
        std::function<void (GroupsPanel&)> ask;
        int note;
        int kind;
        const char* prompt;
    };
    // Notes are limited to 0 to 127, so 200 becomes 127 and -5 becomes 0. A group import has no
    // note and reports -1.
    const Case cases[] = {
        { "import note 200", [] (GroupsPanel& g) { g.onImportNote (200); }, 127, 2, "Select a drum instrument to import notes from" },
        { "import note -5", [] (GroupsPanel& g) { g.onImportNote (-5); }, 0, 2, "Select a drum instrument to import notes from" },
        { "import group", [] (GroupsPanel& g) { g.onImportGroup(); }, -1, 1, "Select an instrument to import groups from" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Ends the previous case's import and returns to the editor, so that each case has to open
        // the library itself.
        view->endGroupImportFromLibrary();
        view->setContentView (MainView::ContentView::Editor);
        c.ask (groups());
        EXPECT_TRUE (view->isLibraryImportActive());
        EXPECT_EQ (view->getLibraryImportNote(), c.note);
        EXPECT_EQ (view->getContentView(), MainView::ContentView::Library);
        EXPECT_EQ (view->getLibraryTable().importKind, c.kind);
        EXPECT_EQ (view->getLibraryTable().importPrompt, c.prompt);
        EXPECT_EQ (view->getLibraryButton().getAccentColour(), brevont::ui::Theme::accentGroup);
    }

    // Already in the library (not importing): the overlay covers the groups; the import lifts it.
    view->endGroupImportFromLibrary();
    EXPECT_TRUE (view->getGroupsInteractionOverlay().isVisible());
    groups().onImportGroup();
    EXPECT_FALSE (view->getGroupsInteractionOverlay().isVisible());
    EXPECT_EQ (view->getLibraryButton().getAccentColour(), brevont::ui::Theme::accentGroup);
    snapshot (*view, "import-group");
}

// Removal has two halves. onRemoveGroups asks the engine and keeps its rebuilt structure pending;
// onGroupsRemoved then applies it and moves the records.
TEST_F (MainViewGroupEdits, ARemovalAsksTheEngineOnceAndTheSecondHalfDropsTheRecords)
{
    loadEightGroups();
    auto& s = state();
    s.editorStates[4].volumeDb = -4.0;
    s.editorStates[5].volumeDb = -5.0;
    auto rebuilt = eightGroupInstrument();
    // The range excludes its end, so this erases positions 2 and 3, which are groups 3 and 4. The
    // four groups behind them then get source indices 3 to 6.
    rebuilt.toneGroups.erase (rebuilt.toneGroups.begin() + 2, rebuilt.toneGroups.begin() + 4);
    for (int i = 2; i < 6; ++i)
        rebuilt.toneGroups[(size_t) i].sourceIndex = i + 1;
    recorder->answerStructure ("onRemoveGroups", rebuilt);

    EXPECT_TRUE (groups().onRemoveGroups ({}));
    EXPECT_EQ (recorder->count ("onRemoveGroups"), 0) << "no names: rows only";

    // Id 3 is listed twice but must reach the engine once. The engine receives runtime names, not
    // the labels shown in the rows.
    EXPECT_TRUE (groups().onRemoveGroups ({ 3, 4, 3 }));
    ASSERT_EQ (recorder->count ("onRemoveGroups"), 1);
    EXPECT_EQ (recorder->last ("onRemoveGroups").argument<juce::StringArray> (0),
               (juce::StringArray { "__velmora_group_3", "__velmora_group_4" }));
    groups().onGroupsRemoved();
    EXPECT_EQ (s.instrumentStructure.toneGroups.size(), 6u);
    EXPECT_FALSE (s.publishingBlocked);
    // "Group E" (id 5) is group 3 in the rebuilt document and keeps its records.
    EXPECT_EQ (s.instrumentStructure.toneGroups[2].name, "Group E");
    // Groups 3 and 4 are gone, so old id 5 moves down to 3 and its -5 goes with it. The -4 of old
    // id 4 must not turn up there.
    EXPECT_DOUBLE_EQ (s.editorStates.at (3).volumeDb, -5.0);

    // A second groups-removed report without a pending removal does nothing.
    recorder->clear();
    groups().onGroupsRemoved();
    EXPECT_TRUE (recorder->getCalls().empty());

    // The engine refuses.
    EXPECT_FALSE (groups().onRemoveGroups ({ 1 }));
}

TEST_F (MainViewGroupEdits, PastesAskTheEngineAndAFailedOneLeavesNoTraceThatReachesIt)
{
    loadEightGroups();
    copyGroupB();

    // The empty area: the panel added row 9 for the clipboard group; the engine fails.
    const auto added = groups().addGroup (false, "Group B", true, 0, 0, false, RoundRobinKind::none, 0, false, 0);
    recorder->clear();
    EXPECT_FALSE (groups().onPasteGroup (added, {}));
    ASSERT_EQ (recorder->count ("onPasteGroup"), 1);
    // The last argument tells whether an existing group is replaced. A paste into the empty area
    // adds one, so it is false.
    EXPECT_FALSE (recorder->last ("onPasteGroup").argument<bool> (3));
    // The new row never got into the document, so removing it succeeds without an engine call.
    EXPECT_TRUE (groups().onRemoveGroups ({ added })) << "the rollback of the new row";
    EXPECT_EQ (recorder->count ("onRemoveGroups"), 0);

    // Onto row 3 (renamed by the panel): replace mode with its first recorded target, the id kept.
    auto pasted = eightGroupInstrument();
    // Name and label are both changed, so that the answer looks like a document in which group 3
    // has become "Group B".
    pasted.toneGroups[2].name = pasted.toneGroups[2].sourceLabel = "Group B";
    recorder->answerStructure ("onPasteGroup", pasted);
    row (3).setGroupName ("Group B");
    recorder->clear();
    // The second argument is the name the row had before. The engine gets the new name and,
    // separately, the runtime name of the group to replace. The failed paste above did not use up
    // the clipboard.
    EXPECT_TRUE (groups().onPasteGroup (3, "Group C"));
    const auto& call = recorder->last ("onPasteGroup");
    EXPECT_EQ (call.argument<sfz::SfzGroupClipboardSnapshot> (0).groupName, "Group B");
    EXPECT_EQ (call.argument<juce::String> (1), "Group B");
    EXPECT_EQ (call.argument<juce::String> (2), "__velmora_group_3");
    EXPECT_TRUE (call.argument<bool> (3));
    EXPECT_EQ (state().toneGroupRuntimeNames.at (3), juce::StringArray { "__velmora_group_3" });
    EXPECT_DOUBLE_EQ (state().editorStates.at (3).volumeDb, -12.0) << "the copied records";
    EXPECT_EQ (state().instrumentStructure, pasted);
}

TEST_F (MainViewGroupEdits, RenamesNeedATargetAndTheEnginesConsent)
{
    loadEightGroups();
    struct Case
    {
        const char* what;
        int id;
        const char* oldName;
        const char* newName;
        bool bound;
        bool engineAnswer;
        bool accepted;
        int engineCalls;
    };
    // A rename that changes nothing, is blank or has no group id is accepted without asking the
    // engine. Only the two cases with one engine call depend on its answer.
    const Case cases[] = {
        { "the same name after trimming", 1, "Group A", " Group A ", true, true, true, 0 },
        { "a blank name", 1, "Group A", "  ", true, true, true, 0 },
        { "no group", 0, "Group A", "Kick", true, true, true, 0 },
        { "the engine refuses", 1, "Group A", "Kick", true, false, false, 1 },
        { "the engine agrees", 1, "Group A", "Kick", true, true, true, 1 },
        { "unbound: the interface only", 2, "Group B", "Snare", false, false, true, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The callback stays unbound from here on, so this case has to be the last one.
        if (! c.bound)
            view->onRenameGroup = nullptr;
        recorder->clear();
        // An answer is loaded only when a call is expected, so none is left waiting for a later
        // case.
        if (c.engineCalls > 0)
            recorder->answerBool ("onRenameGroup", c.engineAnswer);
        EXPECT_EQ (groups().onGroupRenamed (c.id, c.oldName, c.newName), c.accepted);
        EXPECT_EQ (recorder->count ("onRenameGroup"), c.engineCalls);
    }
    // The refused case came first with the same new name, so "Kick" is here because of the agreed
    // one. "Snare" was set without any engine.
    EXPECT_EQ (state().instrumentStructure.toneGroups[0].name, "Kick");
    EXPECT_EQ (state().instrumentStructure.toneGroups[1].name, "Snare");

    // A group with no target at all.
    auto structure = eightGroupInstrument();
    structure.toneGroups[0].sourceIndex = 0;
    state().instrumentStructure = structure;
    // No group has id 42, so there is nothing to rename and the callback returns false. Id 0 in
    // the table above is accepted instead.
    EXPECT_FALSE (groups().onGroupRenamed (42, "Nowhere", "Kick"));
}

TEST_F (MainViewGroupEdits, TheEnableSwitchReachesEveryRuntimeTarget)
{
    loadEightGroups();
    recorder->clear();
    groups().onGroupEnabledChanged (2, false);
    ASSERT_EQ (recorder->count ("onGroupEnabledChanged"), 1);
    // This call uses the group's label, whereas removing and pasting address the engine by runtime
    // name.
    EXPECT_EQ (recorder->last ("onGroupEnabledChanged").argument<juce::String> (0), "Group B") << "its label";
    EXPECT_FALSE (recorder->last ("onGroupEnabledChanged").argument<bool> (1));
}
} // namespace
} // namespace velmora::ui::test
