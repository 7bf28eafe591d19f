/*
 * Tests copying and pasting drum notes between two shared clipboards, one for settings and one for
 * content. The fixture builds an instrument whose records carry recognisable numbers, so a test
 * can tell from a value which note or region it came from. A test copies a note or the selection,
 * pastes at a target and then inspects the stored records, the region rows, the panels and what
 * was sent on. The clipboards are static and outlive a single state, so the fixture empties them
 * before and after each test.
 */
#include "tests/ui/support/MainViewFakes.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
using Layers = std::vector<std::vector<std::uint32_t>>;

/** A drum instrument in drum mode: notes 36 (three layers: regions 0, 1, and one whose only region
    is no row), 38 (2), 42 (3), 48 (two layers: 4, and 5 with a lane holding 6 and 4 again), 50 (7) and
    54 (8), 60 (three layers: 9, 10, 11). Each note's settings carry its number in transpose; its key range is its own note. Every
    region row starts with its CC trigger off; the copied ones get their own triggers. Both clipboards
    start empty. */
struct ClipboardFixture : MainViewFixture
{
    ClipboardFixture()
    {
        // A clipboard left filled by an earlier test would otherwise show up in the checks for an
        // empty one.
        ui::MainViewEditState::resetSharedDrumClipboardsForTesting();
        make();
        auto& s = *state;
        InstrumentStructure structure;
        structure.mode = InstrumentPlaybackMode::drums;
        // Builds one note from lists of region indices, one list per layer. The optional last
        // argument adds round-robin lanes to the final layer, so that layer holds regions both
        // directly and in lanes.
        const auto addNote = [&structure] (int note, const Layers& layers, const Layers& laneOfLastLayer = {})
        {
            DrumNoteStructure n;
            n.note = n.keyCenter = n.keyLow = n.keyHigh = note;
            for (const auto& regions : layers)
            {
                DrumLayerStructure layer;
                for (const auto r : regions)
                    layer.regions.push_back ({ r });
                n.layers.push_back (layer);
            }
            for (const auto& regions : laneOfLastLayer)
            {
                RoundRobinLane lane;
                for (const auto r : regions)
                    lane.regions.push_back ({ r });
                n.layers.back().lanes.push_back (lane);
            }
            structure.drumNotes.push_back (n);
        };
        // Rows exist for regions 0 to 11, so 999 names a region without a row and the third layer
        // has nothing to copy.
        addNote (36, { { 0 }, { 1 }, { 999 } });
        addNote (38, { { 2 } });
        addNote (42, { { 3 } });
        // Region 4 is the first layer's own and appears again in the second layer's lane, which
        // makes two layers claim the same row.
        addNote (48, { { 4 }, { 5 } }, { { 6, 4 } });
        addNote (50, { { 7 } });
        addNote (54, { { 8 } });
        addNote (60, { { 9 }, { 10 }, { 11 } });
        for (int i = 0; i < 12; ++i)
        {
            RegionEditState row;
            row.regionIndex = i;
            row.name = "r" + juce::String (i);
            // Name, key range and offset differ from row to row, so a paste that overwrote more
            // than the CC fields would be noticed.
            row.keyLow = row.keyHigh = 30 + i;
            row.offset = 100 + i;
            row.roundRobinPosition = 1;
            structure.regions.push_back (row);
        }
        // Gives rows 0 to 3 triggers of their own. Row 1, for instance, gets controller 21, range
        // 11 to 91, a 10 percent crossfade and a fade-in end of 41.
        for (int i = 0; i < 4; ++i)
        {
            auto& row = structure.regions[(size_t) i];
            row.ccController = 20 + i;
            row.ccLow = 10 + i;
            row.ccHigh = 90 + i;
            row.ccCrossfade.percent = 5.0f * (float) (i + 1);
            row.ccCrossfade.hasFadeIn = true;
            row.ccCrossfade.fadeInHigh = 40 + i;
        }
        s.instrumentStructure = structure;
        s.instrumentMode = ui::MainViewEditState::InstrumentMode::drums;
        s.drumModeActive = true;
        for (const auto& n : structure.drumNotes)
            note (n.note);
        s.focusedDrumNote = 36;
        s.selectedDrumNotes = { 36, 38, 42 };
        // Both panels must show the focused note's records from the start: a copy first stores
        // what is on screen, and a panel with other values would change note 36.
        settingsPanel.shown = s.drumNoteSettingsStates.at (36);
        editorPanel.shown = s.drumNoteEditorStates.at (36);
        s.onRegionEditStatesChanged = [this] (const std::vector<RegionEditState>& rows) { sentRows.push_back (rows); };
    }

    ~ClipboardFixture() { ui::MainViewEditState::resetSharedDrumClipboardsForTesting(); }

    /** Gives the note records that carry its number. */
    void note (int n)
    {
        auto& s = *state;
        // The records have to exist before they are filled in below.
        s.ensureDrumNoteDefaultState (n);
        auto& settings = s.drumNoteSettingsStates[n];
        // Gives 36, 38 and 42 the transposes 11, 13 and 17, while the usual targets 48, 50 and 54
        // start with 23, 0 and 4, so a pasted value differs from the one it replaces.
        settings.transpose = n % 25;
        settings.centerKey = settings.keyLow = settings.keyHigh = n;
        settings.roundRobinId = 1;
        settings.roundRobinPosition = 1;
        s.drumNoteEditorStates[n].volumeDb = -(double) n;
        s.drumNoteFxStates[n].slots[(size_t) fx::FxState::slotIndex (fx::RackType::group, 0)].amount = (float) n / 200.0f;
        // The two overrides follow different rules so that they can be told apart: for 36 and 42
        // both are on, for 38 the amp one is on and the filter one off.
        s.drumNoteAmpEnvelopeOverrides[n] = n % 2 == 0;
        s.drumNoteFilterEnvelopeOverrides[n] = n % 3 == 0;
    }

    static std::vector<int> notesOf (const std::vector<ui::MainViewEditState::GroupClipboard>& clipboard)
    {
        std::vector<int> notes;
        for (const auto& entry : clipboard)
            notes.push_back (entry.note);
        return notes;
    }
    static std::vector<int> settingsNotes() { return notesOf (ui::MainViewEditState::sharedDrumSettingsClipboard (false)); }
    static std::vector<int> contentNotes() { return notesOf (ui::MainViewEditState::sharedDrumSettingsClipboard (true)); }

    ui::MainViewEditState& s() { return *state; }
    // One entry per notification, holding the rows sent with it.
    std::vector<std::vector<RegionEditState>> sentRows;
};

TEST (MainViewClipboard, ACopyTakesTheSelectionWhenItHoldsTheClickedNoteElseTheNoteAlone)
{
    struct Case
    {
        int clicked;
        std::vector<int> expected;
    };
    // 38 is part of the selection and takes 36 and 42 along; 40 is outside it and is copied alone,
    // leaving the selection out.
    for (const auto& c : { Case { 38, { 36, 38, 42 } }, Case { 40, { 40 } } })
    {
        ClipboardFixture f;
        f.settingsPanel.shown.transpose = 11; // on screen for 36, not yet stored

        ASSERT_TRUE (f.s().copyDrumSettingsToClipboard (c.clicked, false)) << c.clicked;

        EXPECT_EQ (ClipboardFixture::settingsNotes(), c.expected) << c.clicked;
        EXPECT_TRUE (ClipboardFixture::contentNotes().empty());
        const auto& first = ui::MainViewEditState::sharedDrumSettingsClipboard (false).front();
        EXPECT_EQ (first.settingsState.transpose, c.clicked == 38 ? 11 : f.s().drumNoteSettingsStates.at (40).transpose)
            << "the shown record was not stored before the copy";
        EXPECT_TRUE (first.hasAmpEnvelopeOverride && first.hasFilterEnvelopeOverride);
        // A settings copy leaves the content snapshot empty.
        EXPECT_TRUE (first.contentSnapshot.regions.empty());
    }
}

TEST (MainViewClipboard, ACopiedNoteCarriesItsRecordsAndOneRowPerLayer)
{
    ClipboardFixture f;
    auto& s = f.s();
    // Takes away note 38's own FX and overrides, so the copy has to fall back on the defaults set
    // below. The filter override shows it: 38 had it off, the default is on.
    s.drumNoteFxStates.erase (38);
    s.drumNoteAmpEnvelopeOverrides.erase (38);
    s.drumNoteFilterEnvelopeOverrides.erase (38);
    s.defaultFxState.slots[0].amount = 0.77f;
    s.defaultAmpEnvelopeOverride = true;
    s.defaultFilterEnvelopeOverride = true;

    ASSERT_TRUE (s.copyDrumSettingsToClipboard (36, false));

    const auto& clipboard = ui::MainViewEditState::sharedDrumSettingsClipboard (false);
    // Stops here on a wrong size, as the entries are accessed by index below.
    ASSERT_EQ (clipboard.size(), 3u);
    const auto& n36 = clipboard[0];
    EXPECT_EQ (n36.editorState.volumeDb, -36.0);
    EXPECT_EQ (n36.fxState, s.drumNoteFxStates.at (36));
    EXPECT_TRUE (n36.ampEnvelopeOverride);
    EXPECT_TRUE (n36.filterEnvelopeOverride);
    // A layer without a row still takes a place, as an empty optional, so the entries stay in step
    // with the layers by position.
    ASSERT_EQ (n36.layerRows.size(), 3u);
    ASSERT_TRUE (n36.layerRows[0] && n36.layerRows[1]);
    EXPECT_EQ (n36.layerRows[0]->ccController, 20);
    EXPECT_EQ (n36.layerRows[1]->ccController, 21);
    EXPECT_FALSE (n36.layerRows[2]) << "a layer without a row got one";

    const auto& n38 = clipboard[1];
    EXPECT_EQ (n38.fxState.slots[0].amount, 0.77f) << "a note without FX is copied with the default";
    EXPECT_TRUE (n38.ampEnvelopeOverride && n38.filterEnvelopeOverride);

    // The content copy goes to the other clipboard, so the settings clipboard is expected below to
    // hold its three notes still.
    ASSERT_TRUE (s.copyDrumSettingsToClipboard (36, true));
    EXPECT_TRUE (ui::MainViewEditState::sharedDrumSettingsClipboard (true).front().layerRows.empty())
        << "a content copy carries layer rows";
    EXPECT_EQ (ClipboardFixture::settingsNotes(), (std::vector<int> { 36, 38, 42 }));
}

TEST (MainViewClipboard, AFailedCopyLeavesBothClipboardsAsTheyWere)
{
    ClipboardFixture f;
    auto& s = f.s();
    // 50 and 54 are outside the selection, so each clipboard gets a single known note to compare
    // with after the failures.
    ASSERT_TRUE (s.copyDrumSettingsToClipboard (50, false));
    ASSERT_TRUE (s.copyDrumSettingsToClipboard (54, true));

    s.selectedDrumNotes = { 36, 200 }; // 36 is copied before 200 is found out of range
    EXPECT_FALSE (s.copyDrumSettingsToClipboard (36, false));
    EXPECT_FALSE (s.copyDrumSettingsToClipboard (-1, true));
    s.drumModeActive = false;
    // The selection is valid again, which leaves the switched-off drum mode as the reason for the
    // refusal.
    s.selectedDrumNotes = { 36 };
    EXPECT_FALSE (s.copyDrumSettingsToClipboard (36, false));

    EXPECT_EQ (ClipboardFixture::settingsNotes(), (std::vector<int> { 50 }));
    EXPECT_EQ (ClipboardFixture::contentNotes(), (std::vector<int> { 54 }));
}

TEST (MainViewClipboard, APasteKeepsTheCopiedDistancesAndStaysInsideTheKeyboard)
{
    struct Case
    {
        int target;
        std::vector<int> written; // empty: nothing may change
    };
    // Distances are measured from 36, the lowest copied note, not from the clicked 38: target 48
    // gives 48, 50 and 54. Target 121 puts the last note on 127, the top of the keyboard. From 122
    // it would fall on 128, and then not even the notes that fit are pasted. -3 and 128 are no
    // notes themselves.
    for (const auto& c : { Case { 48, { 48, 50, 54 } }, Case { 121, { 121, 123, 127 } }, Case { 122, {} },
                           Case { -3, {} }, Case { 128, {} } })
    {
        ClipboardFixture f;
        auto& s = f.s();
        ASSERT_TRUE (s.copyDrumSettingsToClipboard (38, false));
        const auto settingsBefore = s.drumNoteSettingsStates;
        const auto editorsBefore = s.drumNoteEditorStates;
        const auto regionsBefore = s.instrumentStructure.regions;
        // Drops what was logged up to here, so the checks below see the paste alone.
        f.recorder.log.clear();

        s.pasteDrumSettingsFromClipboard (c.target, false);

        if (c.written.empty())
        {
            EXPECT_EQ (s.drumNoteSettingsStates, settingsBefore) << c.target;
            EXPECT_EQ (s.drumNoteEditorStates, editorsBefore) << c.target;
            EXPECT_EQ (s.instrumentStructure.regions, regionsBefore) << c.target;
            // A refused paste must not move the selection or the focus either.
            EXPECT_EQ (s.selectedDrumNotes, (std::vector<int> { 36, 38, 42 })) << c.target;
            EXPECT_EQ (s.focusedDrumNote, 36) << c.target;
            EXPECT_TRUE (f.recorder.log.isEmpty()) << c.target;
            EXPECT_TRUE (f.sentRows.empty()) << c.target;
            continue;
        }
        // The pasted notes become the selection and the target the focused note.
        EXPECT_EQ (s.selectedDrumNotes, c.written) << c.target;
        EXPECT_EQ (s.focusedDrumNote, c.target);
        const int sources[] = { 36, 38, 42 };
        // Source and target pair up by position: 36 goes to the target itself, 38 two notes above
        // it and 42 six above.
        for (size_t i = 0; i < 3; ++i)
        {
            const auto t = c.written[i];
            EXPECT_EQ (s.drumNoteSettingsStates.at (t).transpose, sources[i] % 25) << t;
            EXPECT_EQ (s.drumNoteEditorStates.at (t).volumeDb, -(double) sources[i]) << t;
            EXPECT_EQ (s.drumNoteFxStates.at (t), s.drumNoteFxStates.at (sources[i])) << t;
            EXPECT_EQ (s.drumNoteAmpEnvelopeOverrides.at (t), sources[i] % 2 == 0) << t;
            EXPECT_EQ (s.drumNoteFilterEnvelopeOverrides.at (t), sources[i] % 3 == 0) << t;
            EXPECT_TRUE (f.recorder.log.joinIntoString ("\n").contains ("'note:" + juce::String (t) + "'"))
                << "the FX of note " << t << " were not sent";
        }
        EXPECT_EQ (f.settingsPanel.shown, s.drumNoteSettingsStates.at (c.target)) << "the focused target is not shown";
        EXPECT_EQ (f.editorPanel.shown, s.drumNoteEditorStates.at (c.target));
        EXPECT_TRUE (f.recorder.log.contains ("note " + juce::String (c.target))) << "the selection was not published";
    }
}

TEST (MainViewClipboard, EachTargetKeepsItsKeyMappingAndASettingsPasteItsRoundRobin)
{
    for (const bool withContent : { false, true })
    {
        ClipboardFixture f;
        auto& s = f.s();
        // Sources 36 and 38 get different round-robin values, so the checks can tell which of them
        // a target received. The centre key 40 must not reach any target.
        s.drumNoteSettingsStates[36].roundRobinId = 2;
        s.drumNoteSettingsStates[36].roundRobinPosition = 3;
        s.drumNoteSettingsStates[36].centerKey = 40;
        s.drumNoteSettingsStates[38].roundRobinId = 3;
        s.drumNoteSettingsStates[38].roundRobinPosition = 2;
        // The copy stores the shown record into 36 first; without this line the panel's older
        // values would replace the edits above.
        f.settingsPanel.shown = s.drumNoteSettingsStates.at (36);
        // A valid mapping wider than the note itself, which the paste has to leave as it is.
        s.drumNoteSettingsStates[48].keyLow = 45;
        s.drumNoteSettingsStates[48].keyHigh = 50;
        s.drumNoteSettingsStates[48].centerKey = 47;
        s.drumNoteSettingsStates[48].roundRobinPosition = 4;
        // An inverted range cannot be kept, so after the paste the note is expected to have its
        // own number as centre, low and high key: 50, 50, 50.
        s.drumNoteSettingsStates[50].keyLow = 60; // inverted
        s.drumNoteSettingsStates[50].keyHigh = 20;
        s.drumNoteSettingsStates[50].centerKey = 33;
        ASSERT_TRUE (s.copyDrumSettingsToClipboard (36, withContent));

        s.pasteDrumSettingsFromClipboard (48, withContent);

        const auto& n48 = s.drumNoteSettingsStates.at (48);
        EXPECT_EQ (std::tuple (n48.centerKey, n48.keyLow, n48.keyHigh), std::tuple (47, 45, 50)) << withContent;
        const auto& n50 = s.drumNoteSettingsStates.at (50);
        EXPECT_EQ (std::tuple (n50.centerKey, n50.keyLow, n50.keyHigh), std::tuple (50, 50, 50)) << withContent;
        if (withContent)
        {
            // A content paste brings the source's round robin along: 48 takes it from 36 and 50
            // from 38.
            EXPECT_EQ (std::pair (n48.roundRobinId, n48.roundRobinPosition), std::pair (2, 3));
            EXPECT_EQ (std::pair (n50.roundRobinId, n50.roundRobinPosition), std::pair (3, 2));
            EXPECT_TRUE (f.sentRows.empty()) << "a content paste wrote layer rows";
        }
        else
        {
            // A settings paste leaves the target's values: 48 keeps the position 4 set above, 50
            // the 1 and 1 from the fixture.
            EXPECT_EQ (std::pair (n48.roundRobinId, n48.roundRobinPosition), std::pair (1, 4));
            EXPECT_EQ (std::pair (n50.roundRobinId, n50.roundRobinPosition), std::pair (1, 1));
        }
    }
}

TEST (MainViewClipboard, LayerRowsGoToTheTargetLayersByPositionEachRegionOnce)
{
    ClipboardFixture f;
    auto& s = f.s();
    // Reduces the selection to one note, so that 48 is the single target.
    s.selectedDrumNotes = { 36 };
    ASSERT_TRUE (s.copyDrumSettingsToClipboard (36, false)); // three layers: rows 0, 1 and none
    const auto before = s.instrumentStructure.regions;

    s.pasteDrumSettingsFromClipboard (48, false); // two layers: region 4, and 5 with a lane of 6 and 4

    const auto& rows = s.instrumentStructure.regions;
    const auto ccOf = [] (const RegionEditState& r) { return std::tuple (r.ccController, r.ccLow, r.ccHigh, r.ccCrossfade); };
    // The first copied row goes to region 4, the second to region 5 and the lane's region 6, so 4
    // ends with controller 20 and the others with 21. Region 4 comes up again in the lane, but the
    // first layer has already set it and that value stays.
    EXPECT_EQ (ccOf (rows[4]), ccOf (before[0]));
    EXPECT_EQ (ccOf (rows[5]), ccOf (before[1]));
    EXPECT_EQ (ccOf (rows[6]), ccOf (before[1])) << "a lane's region was left out";
    // Takes the old row and puts in just the new CC values. If the whole row then equals the
    // result, the name, keys, offset and the rest were not touched.
    for (const auto i : { 4, 5, 6 })
    {
        auto expected = before[(size_t) i];
        expected.ccController = rows[(size_t) i].ccController;
        expected.ccLow = rows[(size_t) i].ccLow;
        expected.ccHigh = rows[(size_t) i].ccHigh;
        expected.ccCrossfade = rows[(size_t) i].ccCrossfade;
        EXPECT_EQ (rows[(size_t) i], expected) << "row " << i << " changed beyond its CC fields";
    }
    for (const auto i : { 0, 1, 2, 3, 7, 8, 9, 10, 11 })
        EXPECT_EQ (rows[(size_t) i], before[(size_t) i]) << "row " << i;

    // The changed rows are sent together in one notification, without the untouched ones.
    ASSERT_EQ (f.sentRows.size(), 1u);
    std::vector<int> sent;
    for (const auto& row : f.sentRows[0])
        sent.push_back (row.regionIndex);
    EXPECT_EQ (sent, (std::vector<int> { 4, 5, 6 })) << "region 4 is in two layers and is edited once, by the first";
    EXPECT_TRUE (s.drumLayerStateStore.layerOrders.count (48));
}

TEST (MainViewClipboard, ACopiedLayerWithoutARowLeavesItsTargetLayerAlone)
{
    ClipboardFixture f;
    auto& s = f.s();
    s.selectedDrumNotes = { 36 };
    ASSERT_TRUE (s.copyDrumSettingsToClipboard (36, false));
    const auto before = s.instrumentStructure.regions;

    // 60 has three layers, like the copied note, so here the empty third entry does meet a target
    // layer. Row 11 must stay as it was and not be reset.
    s.pasteDrumSettingsFromClipboard (60, false);

    const auto& rows = s.instrumentStructure.regions;
    EXPECT_EQ (rows[9].ccController, 20);
    EXPECT_EQ (rows[10].ccController, 21);
    EXPECT_EQ (rows[11], before[11]) << "the third layer took a row the copy did not have";
    EXPECT_EQ (s.selectedDrumNotes, (std::vector<int> { 60 }));
}

TEST (MainViewClipboard, OutsideDrumModeNothingIsCopiedOrPasted)
{
    ClipboardFixture f;
    auto& s = f.s();
    // Copies while drum mode is still on, so the paste below has something to paste and is held
    // back by the mode alone.
    ASSERT_TRUE (s.copyDrumSettingsToClipboard (38, false));
    s.drumModeActive = false;
    s.instrumentMode = ui::MainViewEditState::InstrumentMode::tone;
    const auto settingsBefore = s.drumNoteSettingsStates;
    f.recorder.log.clear();

    EXPECT_FALSE (s.copyDrumSettingsToClipboard (50, false));
    EXPECT_FALSE (s.copyDrumSettingsToClipboard (50, true));
    s.pasteDrumSettingsFromClipboard (48, false);

    // The refused copies must not have emptied or replaced the earlier one.
    EXPECT_EQ (ClipboardFixture::settingsNotes(), (std::vector<int> { 36, 38, 42 }));
    EXPECT_TRUE (ClipboardFixture::contentNotes().empty());
    EXPECT_EQ (s.drumNoteSettingsStates, settingsBefore);
    EXPECT_TRUE (f.recorder.log.isEmpty());

    s.drumModeActive = true; // an empty clipboard pastes nothing either
    s.pasteDrumSettingsFromClipboard (48, true);
    EXPECT_EQ (s.drumNoteSettingsStates, settingsBefore);
}
} // namespace
} // namespace velmora::test
