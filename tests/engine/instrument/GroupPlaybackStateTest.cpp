/*
 * Checks how a playback state finds settings by group name or note, and how the editor derives
 * changed states from it. Two builders make settings that differ in volume alone, so the volume a
 * lookup returns tells which entry it found. The editor tests pass in a shared source state, and
 * several also check that it kept its values. Lookups may carry a hint, the index to look at
 * first, and may follow prepareGroupLookups; neither may change the result.
 */
#include "engine/instrument/GroupPlaybackState.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
GroupRuntimeSettings settingsWithVolume (double volumeDb)
{
    GroupRuntimeSettings settings;
    settings.volumeDb = volumeDb;
    return settings;
}

// Order and duplicates are kept, because the lookup tests depend on which of two equal names comes
// first. The last field, explicitlySet, starts false so that an edit which sets it shows.
GroupPlaybackState stateWithGroups (std::initializer_list<std::pair<const char*, double>> groups)
{
    GroupPlaybackState state;
    for (const auto& [name, volumeDb] : groups)
        state.groupSettings.push_back ({ name, settingsWithVolume (volumeDb), false });
    return state;
}

TEST (GroupPlaybackState, CopyOfNothingIsAnEmptyToneState)
{
    const auto state = GroupPlaybackStateEditor::copyOf (nullptr);

    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->mode, InstrumentPlaybackMode::tone);
    EXPECT_EQ (state->globalSettings, GroupRuntimeSettings{});
    EXPECT_TRUE (state->disabledGroups.isEmpty());
    EXPECT_TRUE (state->groupSettings.empty());
    EXPECT_TRUE (state->noteSettings.empty());
}

TEST (GroupPlaybackState, GroupLookupMatchesTheFirstEntryIgnoringCase)
{
    struct Case
    {
        const char* name;
        GroupPlaybackState state;
        const char* lookup;
        double expectedVolumeDb;
    };

    // The entry volumes are nonzero, so 0.0 means that defaults came back. A runtime id ends in
    // its one-based position: __velmora_group_2 fits index 1. In the last two rows the number
    // doesn't lead to the entry, since __velmora_group_1 sits at index 1 and 7 exceeds the two
    // entries, so a search must find it.
    const Case cases[]{
        { "exact name", stateWithGroups ({ { "Pad", -3.0 } }), "Pad", -3.0 },
        { "capitals find mixed case", stateWithGroups ({ { "Soft Pad", -3.0 } }), "SOFT PAD", -3.0 },
        { "two spellings: the first wins", stateWithGroups ({ { "pad", -1.0 }, { "Pad", -2.0 } }), "Pad", -1.0 },
        { "unknown name gives defaults", stateWithGroups ({ { "Pad", -3.0 } }), "Lead", 0.0 },
        { "empty name gives defaults even with an empty entry", stateWithGroups ({ { "", -3.0 } }), "", 0.0 },
        { "names are not trimmed", stateWithGroups ({ { "Pad", -3.0 } }), "Pad ", 0.0 },
        { "a runtime id at its own position",
          stateWithGroups ({ { "__velmora_group_1", -1.0 }, { "__velmora_group_2", -2.0 } }), "__velmora_group_2",
          -2.0 },
        { "a runtime id away from its position",
          stateWithGroups ({ { "__velmora_group_3", -3.0 }, { "__velmora_group_1", -1.0 } }), "__velmora_group_1",
          -1.0 },
        { "a runtime id past the entries", stateWithGroups ({ { "Pad", -3.0 }, { "__velmora_group_7", -7.0 } }),
          "__velmora_group_7", -7.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.state.getSettingsForGroup (c.lookup).volumeDb, c.expectedVolumeDb);
        // Looking at any entry first finds what the whole search finds.
        for (size_t hint = 0; hint <= c.state.groupSettings.size() + 1; ++hint)
            EXPECT_EQ (c.state.getSettingsForGroup (c.lookup, hint).volumeDb, c.expectedVolumeDb) << "hint " << hint;
    }

    // Past the entries the names are checked for, two alike still give the first.
    auto many = stateWithGroups ({ { "lead", -1.0 } });
    // Together with the entry before and the one after, this makes maxCheckedEntries + 10 names.
    // The fillers share -10.0, so they can't be taken for either spelling of lead.
    for (int i = 0; i < (int) GroupPlaybackState::DistinctNames::maxCheckedEntries + 8; ++i)
        many.groupSettings.push_back ({ "__velmora_group_" + juce::String (i), settingsWithVolume (-10.0), false });
    many.groupSettings.push_back ({ "Lead", settingsWithVolume (-2.0), false });
    // The hint points straight at Lead with -2.0, yet lead at index 0 comes first and its -1.0
    // must win.
    EXPECT_EQ (many.getSettingsForGroup ("Lead", many.groupSettings.size() - 1).volumeDb, -1.0);
    // The leading entry shifts the fillers by one, so number 3 stands at index 4.
    EXPECT_EQ (many.getSettingsForGroup ("__velmora_group_3", 4).volumeDb, -10.0);
    // Prepared for lookups, a snapshot of any size has its names checked whole: two alike still give
    // the first, and names all apart give each entry at its own place.
    many.prepareGroupLookups();
    // 2 records that some names are alike, 1 that all are distinct, as for the state below.
    EXPECT_EQ (many.distinctGroupNames.known.load(), 2);
    EXPECT_EQ (many.getSettingsForGroup ("Lead", many.groupSettings.size() - 1).volumeDb, -1.0);
    GroupPlaybackState apart;
    const auto entries = (int) GroupPlaybackState::DistinctNames::maxCheckedEntries * 4;
    // The volume is the negated index, so landing on a wrong entry shows at once. Numbering starts
    // at 0 here, so an id's number equals its index and not its one-based position.
    for (int i = 0; i < entries; ++i)
        apart.groupSettings.push_back ({ "__velmora_group_" + juce::String (i), settingsWithVolume (-i), false });
    apart.prepareGroupLookups();
    EXPECT_EQ (apart.distinctGroupNames.known.load(), 1);
    for (const auto i : { 0, 1, 100, entries - 1 })
        EXPECT_EQ (apart.getSettingsForGroup ("__VELMORA_GROUP_" + juce::String (i), (size_t) i).volumeDb, -i);
    // Names beyond ASCII alike ignoring case, far apart, are found alike among many.
    auto accented = apart;
    // The first and last entries now differ in the case of Pad alone, with all the others between
    // them, so comparing neighbours would miss the pair.
    accented.groupSettings.front().groupName = juce::CharPointer_UTF8 ("\xc3\x89t\xc3\xa9 Pad");
    accented.groupSettings.back().groupName = juce::CharPointer_UTF8 ("\xc3\x89t\xc3\xa9 PAD");
    accented.prepareGroupLookups();
    EXPECT_EQ (accented.distinctGroupNames.known.load(), 2);
    // Entry 0 was built with volume 0, while the hinted last entry holds -(entries - 1).
    EXPECT_EQ (accented.getSettingsForGroup (accented.groupSettings.back().groupName, (size_t) entries - 1).volumeDb,
               0.0)
        << "the first of the two";

    // A copy works its names out afresh: one changed after the copy is found as it now stands.
    const auto checked = stateWithGroups ({ { "Pad", -1.0 }, { "Lead", -2.0 } });
    // Looks up before copying, so that anything learnt about the names could be carried over.
    // After the rename both entries match Pad, and a stale "all distinct" would let hint 1 return
    // -2.0.
    EXPECT_EQ (checked.getSettingsForGroup ("Lead", 1).volumeDb, -2.0);
    auto copy = checked;
    copy.groupSettings[1].groupName = "pad";
    EXPECT_EQ (copy.getSettingsForGroup ("Pad", 1).volumeDb, -1.0);

    // A name beyond ASCII is compared in full.
    GroupPlaybackState state;
    const juce::String summer (juce::CharPointer_UTF8 ("\xc3\x89t\xc3\xa9"));
    state.groupSettings.push_back ({ summer, settingsWithVolume (-2.0), false });
    EXPECT_EQ (state.getSettingsForGroup (summer).volumeDb, -2.0);
    // Neither a longer name that begins with the entry's name nor a shortened one may match; both
    // give the default 0.0.
    EXPECT_EQ (state.getSettingsForGroup (summer + "s").volumeDb, 0.0);
    EXPECT_EQ (state.getSettingsForGroup (summer.dropLastCharacters (1)).volumeDb, 0.0);
}

TEST (GroupPlaybackState, NoteLookupTakesTheFirstExactNoteInEitherMode)
{
    for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
    {
        GroupPlaybackState state;
        state.mode = mode;
        // Both entries are for note 38 and the first one's -6.0 wins. Note 36 has no entry and
        // gives defaults in both modes.
        state.noteSettings = { { 38, settingsWithVolume (-6.0), false }, { 38, settingsWithVolume (-9.0), true } };

        EXPECT_EQ (state.getSettingsForNote (38).volumeDb, -6.0);
        EXPECT_EQ (state.getSettingsForNote (36), GroupRuntimeSettings{});
    }
}

TEST (GroupPlaybackState, WithGroupSettingsReplacesTheMatchingEntryAndAdoptsTheNewSpelling)
{
    const auto source = std::make_shared<const GroupPlaybackState> (
        stateWithGroups ({ { "Pad", -1.0 }, { "pad", -2.0 }, { "Lead", -4.0 } }));

    // Pad and pad both match PAD, but the edit changes the first alone, which is also the one that
    // lookups return. It takes the new spelling, the settings and the explicit mark; the second
    // keeps -2.0.
    const auto edited = GroupPlaybackStateEditor::withGroupSettings (source, "PAD", settingsWithVolume (-12.0));

    ASSERT_EQ (edited->groupSettings.size(), 3u);
    EXPECT_EQ (edited->groupSettings[0].groupName, "PAD");
    EXPECT_EQ (edited->groupSettings[0].settings.volumeDb, -12.0);
    EXPECT_TRUE (edited->groupSettings[0].explicitlySet);
    EXPECT_EQ (edited->groupSettings[1].settings.volumeDb, -2.0);
    EXPECT_FALSE (edited->groupSettings[1].explicitlySet);

    // No entry matches Bass, so one is appended at index 3. Starting from the previous result
    // shows that edits can be chained.
    const auto appended = GroupPlaybackStateEditor::withGroupSettings (edited, "Bass", settingsWithVolume (-5.0));
    ASSERT_EQ (appended->groupSettings.size(), 4u);
    EXPECT_EQ (appended->groupSettings[3].groupName, "Bass");
    EXPECT_TRUE (appended->groupSettings[3].explicitlySet);
}

TEST (GroupPlaybackState, EditingACopyLeavesTheSourceUntouched)
{
    auto original = std::make_shared<GroupPlaybackState> (stateWithGroups ({ { "Pad", -1.0 } }));
    original->mode = InstrumentPlaybackMode::drums;
    original->disabledGroups.add ("Lead");
    original->noteSettings.push_back ({ 36, settingsWithVolume (-3.0), false });
    const std::shared_ptr<const GroupPlaybackState> published = original;

    auto copy = GroupPlaybackStateEditor::copyOf (published);
    EXPECT_EQ (copy->mode, InstrumentPlaybackMode::drums);
    EXPECT_TRUE (copy->isGroupDisabled ("LEAD"));

    // Changes something in each of the three lists, because a list shared with the source would
    // show in the checks of published.
    copy->disabledGroups.clear();
    copy->noteSettings[0].settings.volumeDb = 0.0;
    copy->groupSettings[0].groupName = "Other";
    const auto edited = GroupPlaybackStateEditor::withGroupSettings (published, "pad", settingsWithVolume (-20.0));

    EXPECT_NE (copy.get(), published.get());
    EXPECT_NE (edited.get(), published.get());
    EXPECT_TRUE (published->isGroupDisabled ("Lead"));
    EXPECT_EQ (published->noteSettings[0].settings.volumeDb, -3.0);
    EXPECT_EQ (published->groupSettings[0].groupName, "Pad");
    EXPECT_EQ (published->getSettingsForGroup ("Pad").volumeDb, -1.0);
}

TEST (GroupPlaybackState, WithNoteSettingsReplacesTheNotesEntryInADrumState)
{
    struct Case
    {
        const char* name;
        int note;
        int expectedNote;
        size_t expectedEntries;
    };
    // Notes are clamped to 0..127: -5 becomes 0 and 300 becomes 127. The source holds 36 and 38,
    // so setting 36 replaces an entry and keeps two, while the other rows add a third.
    const Case cases[] = {
        { "an existing note", 36, 36, 2 },
        { "a new note", 40, 40, 3 },
        { "below the keyboard", -5, 0, 3 },
        { "above it", 300, 127, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The source starts in tone mode; setting a note turns the result, but not the source,
        // into a drum state.
        auto source = std::make_shared<GroupPlaybackState>();
        source->noteSettings.push_back ({ 36, settingsWithVolume (-1.0), false });
        source->noteSettings.push_back ({ 38, settingsWithVolume (-2.0), false });

        const auto edited = GroupPlaybackStateEditor::withNoteSettings (source, c.note, settingsWithVolume (-9.0));

        EXPECT_EQ (edited->mode, InstrumentPlaybackMode::drums);
        EXPECT_EQ (edited->noteSettings.size(), c.expectedEntries);
        EXPECT_EQ (edited->getSettingsForNote (c.expectedNote).volumeDb, -9.0);
        EXPECT_EQ (edited->getSettingsForNote (38).volumeDb, -2.0);
        EXPECT_EQ (source->getSettingsForNote (36).volumeDb, -1.0);
        EXPECT_EQ (source->mode, InstrumentPlaybackMode::tone);
    }
}

TEST (GroupPlaybackState, WithGroupEnabledSwitchesTheNameIgnoringCase)
{
    struct Case
    {
        const char* name;
        const char* group;
        bool enabled;
        juce::StringArray expected;
    };
    // Switching on removes all entries that match ignoring case, so lead takes out both Lead and
    // lead. Switching off adds a name only if no spelling of it is listed: LEAD changes nothing,
    // while Bass goes to the end.
    const Case cases[] = {
        { "switched on: every spelling leaves", "lead", true, { "Pad" } },
        { "switched off again: listed once", "LEAD", false, { "Lead", "Pad", "lead" } },
        { "switched off: appended", "Bass", false, { "Lead", "Pad", "lead", "Bass" } },
        { "switched on while on: nothing changes", "Bass", true, { "Lead", "Pad", "lead" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto source = std::make_shared<GroupPlaybackState>();
        source->disabledGroups = { "Lead", "Pad", "lead" };

        const auto edited = GroupPlaybackStateEditor::withGroupEnabled (source, c.group, c.enabled);

        EXPECT_EQ (edited->disabledGroups, c.expected);
        EXPECT_EQ (source->disabledGroups, juce::StringArray ({ "Lead", "Pad", "lead" }));
    }
}
} // namespace
} // namespace velmora::engine

