/*
 * Parses short SFZ texts, passes them to the settings readers and checks which group, drum note or
 * global settings come back. Most texts give each group block its own negative whole volume, so
 * the volume of a result tells which block it was read from, and 0 means that no block was found.
 * Names reach a block through its label, its runtime id or a synthetic name, and drum notes
 * through their regions or lanes first. Where a batch reader and a single reader answer the same
 * question, both are run on the same input, since they agree except in a few listed cases.
 */
#include "sfz/opcodes/RuntimeSettingsReader.h"

#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzWriter.h"
#include "sfz/editing/SfzDocumentEditor.h"
#include "sfz/opcodes/RuntimeSettingsBlockReader.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "sfz/settings/ModeDefaults.h"
#include "tests/support/InstrumentStructureBuilders.h"
#include "tests/support/SfzTextFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::engine
{
namespace
{
using sfz::SfzDocument;

using test::parseSfzText;

// Each group block says which one it is through its volume: block n has volume -n.
const char* const labelledGroups = R"(
<global> bend_up=400
<group> group_label=Strings volume=-1
<region> sample=a.wav
<group> volume=-2
<group> group_label=strings volume=-3
<group> group_label=Note 36 volume=-4
<group> group_label=__velmora_group_9 volume=-5
)";

// Turns the volume back into the block number: a volume of -3 gives 3. Settings that no block has
// touched keep a volume of 0 and give 0. The cast drops fractions, so the test texts have to use
// whole volumes.
int blockNumberOf (const GroupRuntimeSettings& settings)
{
    return static_cast<int> (-settings.volumeDb);
}

// Reads the block number straight from the opcode, for lookups that return a block instead of
// settings. A null block gives 0, the same answer blockNumberOf gives for neutral settings, so
// both can be compared with one expected number.
int positionOf (const sfz::SfzBlock* block)
{
    return block == nullptr ? 0 : -static_cast<int> (block->getLastOpcodeValue ("volume").getDoubleValue());
}

// One name with the block number expected from each of two ways to look it up. The two numbers
// differ in a single row, where a runtime id past the last block is also the label of block 5.
struct Lookup
{
    const char* name;
    int linear; // the block findGroupBlockForNameOrSyntheticIndex returns, 0 for none
    int index;  // the block the reader's group block index finds
};

// Each name takes three paths: the direct block lookup, the batch reader with all names in one
// call, and the single reader. The single reader is held to the result of the direct lookup, not
// to that of the batch.
TEST (RuntimeSettingsBlockReader, FindsTheGroupBlockByLabelRuntimeIdOrSyntheticName)
{
    // Labels and "Group n" names match in any case, but the runtime id does not, so the one in
    // capitals finds nothing. "Group 2b" still finds block 2, so text after the digits is ignored.
    // Block 3 has the same label as block 1 apart from case and is reached only by its id. The
    // numbers of twenty digits must miss, not wrap round to the number of an existing block.
    const Lookup lookups[]{
        { "Strings", 1, 1 },
        { "  STRINGS ", 1, 1 }, // the first of two blocks labelled alike
        { "__velmora_group_3", 3, 3 },
        { "__velmora_group_1", 1, 1 },
        { "Group 2", 2, 2 },
        { "group 2", 2, 2 },
        { "Group 2b", 2, 2 },
        { "Group 1", 0, 0 }, // block 1 has a label, so only the label or its runtime id finds it
        { "Note 36", 4, 4 },
        { "Note 35", 0, 0 },
        // Past the last group block: the index finds nothing, the single lookup still matches a label.
        { "__velmora_group_9", 5, 0 },
        { "__velmora_group_0", 0, 0 },
        { "__VELMORA_GROUP_2", 0, 0 },
        { "__velmora_group_99999999999999999999", 0, 0 },
        { "Group 99999999999999999999", 0, 0 },
        { "Group -2", 0, 0 },
        { "", 0, 0 },
    };

    const auto document = parseSfzText (labelledGroups);
    // An empty structure and no group ids leave the document as the only source from which a name
    // can be resolved.
    const InstrumentStructure structure;
    const juce::StringArray groupIds;
    const InstrumentGroupView instrument{ structure, groupIds };

    juce::StringArray names;
    for (const auto& lookup : lookups)
        names.add (lookup.name);

    const auto read =
        RuntimeSettingsReader().readAllGroupSettings (document, instrument, names, InstrumentPlaybackMode::tone, false);
    // The batch answers in the order of the names, with one entry for each, even when several
    // names find the same block. The loop below indexes read by the row number, so a different
    // size has to end the test here.
    ASSERT_EQ (read.size(), std::size (lookups));

    for (std::size_t i = 0; i < std::size (lookups); ++i)
    {
        SCOPED_TRACE (lookups[i].name);
        EXPECT_EQ (
            positionOf (RuntimeSettingsBlockReader::findGroupBlockForNameOrSyntheticIndex (document, lookups[i].name)),
            lookups[i].linear);
        EXPECT_EQ (blockNumberOf (read[i]), lookups[i].index);
        // For "__velmora_group_9" this gives 5 while the batch above gives 0, so a caller that
        // swaps one reader for the other changes the result for such a name.
        EXPECT_EQ (blockNumberOf (RuntimeSettingsReader().readGroupSettings (document, instrument, lookups[i].name,
                                                                             InstrumentPlaybackMode::tone, false)),
                   lookups[i].linear);
    }
}

// Here the name is one shown for a tone group, and the reader goes through the structure to the
// label: " lead " is trimmed and matched to "Lead", whose label "Note 36" belongs to block 4. No
// block is labelled "Lead", so without the structure the lookup would give 0.
TEST (RuntimeSettingsReader, MapsAShownToneGroupNameToItsBlockLabel)
{
    const auto document = parseSfzText (labelledGroups);
    InstrumentStructure structure;
    // "Pad" has an empty label. It must not match block 2, which has no label either, and the 2 in
    // this row must not lead there, so the expected result is 0.
    structure.toneGroups.push_back ({ "Pad", "", 2, {}, {}, {}, {} });
    structure.toneGroups.push_back ({ "Lead", "Note 36", 4, {}, {}, {}, {} });
    const juce::StringArray groupIds;
    const InstrumentGroupView instrument{ structure, groupIds };
    const RuntimeSettingsReader reader;

    EXPECT_EQ (
        blockNumberOf (reader.readGroupSettings (document, instrument, " lead ", InstrumentPlaybackMode::tone, false)),
        4);
    EXPECT_EQ (
        blockNumberOf (reader.readGroupSettings (document, instrument, "Pad", InstrumentPlaybackMode::tone, false)), 0);
    EXPECT_EQ (blockNumberOf (reader.readAllGroupSettings (document, instrument, { "LEAD" },
                                                           InstrumentPlaybackMode::tone, false)[0]),
               4);
}

// A text and the four values expected from it. The opcodes give the bend range in cents and the
// record keeps it in semitones without a sign, so bend_up=-300 becomes 3.0 and bend_down=150
// becomes 1.5.
struct GlobalCase
{
    const char* text;
    // A unit after the number is ignored, so "-6dB" reads as -6. A value that is not a finite
    // number, such as "inf", leaves the level at 0.
    double volumeDb;
    // Limited at the lower end to -100, which is what pan=-250 gives. Text that is no number
    // leaves it at 0.
    double pan;
    // Stays at 2.0 semitones when the opcode is absent or unreadable, as with bend_up=abc.
    double bendUp;
    double bendDown;
};

// The volume, pan and bend range of the first global block; nothing else, and no other block.
const GlobalCase globalCases[]{
    { "<global> bend_up=-300 bend_down=2400", 0.0, 0.0, 3.0, 12.0 },
    { "<global> bend_up=abc bend_down=150", 0.0, 0.0, 2.0, 1.5 },
    { "<global> volume=-6 pan=30", -6.0, 30.0, 2.0, 2.0 },
    { "<global> volume=-6dB pan=-250", -6.0, -100.0, 2.0, 2.0 },
    { "<global> volume=inf pan=abc", 0.0, 0.0, 2.0, 2.0 },
    { "<global> volume=-6\n<global> bend_up=1200 volume=3", -6.0, 0.0, 2.0, 2.0 },
    { "<global> volume=-6.25 pan=12.5 bend_up=700 bend_down=-1200", -6.25, 12.5, 7.0, 12.0 },
    { "<group> volume=-3 bend_up=1200", 0.0, 0.0, 2.0, 2.0 },
    { "<region> sample=a.wav volume=-3", 0.0, 0.0, 2.0, 2.0 },
};

// Starts from the drum defaults and changes four fields. The tests compare whole records, so a
// reader that also altered some other field of the global settings would fail.
GroupRuntimeSettings expectedGlobal (const GlobalCase& c)
{
    auto expected = hardcoded_defaults::makeForMode (InstrumentPlaybackMode::drums).global;
    expected.volumeDb = c.volumeDb;
    expected.pan = c.pan;
    expected.bendUp = c.bendUp;
    expected.bendDown = c.bendDown;
    return expected;
}

// In the text with two global blocks the second one sets volume=3 and bend_up=1200. The result
// must still be -6 and 2.0, so the blocks are not merged and the later one does not win.
TEST (RuntimeSettingsReader, ReadsTheLevelsAndBendRangeOfTheFirstGlobalBlock)
{
    for (const auto& c : globalCases)
    {
        SCOPED_TRACE (c.text);
        const auto settings =
            RuntimeSettingsReader().readGlobalSettings (parseSfzText (c.text), InstrumentPlaybackMode::drums, true);
        EXPECT_TRUE (settings == expectedGlobal (c));
    }
}

// What the document editor writes for the global level reads back the same (a file without a global
// header gets one), and a level of 0 leaves no opcode.
TEST (RuntimeSettingsReader, GlobalLevelsSurviveAWrite)
{
    for (const auto& c : globalCases)
    {
        SCOPED_TRACE (c.text);
        auto document = parseSfzText (c.text);
        const RuntimeSettingsReader reader;
        const auto read = reader.readGlobalSettings (document, InstrumentPlaybackMode::drums, true);

        // The editor changes the document in place and gets the settings just read from it. Values
        // the reader has cleaned up, such as a pan of -250 cut to -100, are therefore what is
        // written back.
        ASSERT_TRUE (sfz::SfzDocumentEditor().setGlobalRuntimeSettings (document, read));
        // Takes the first global block, the one the reader uses. In the text with two of them the
        // second still has its own volume and would give a wrong answer for the checks below.
        const auto global = std::find_if (document.blocks.begin(), document.blocks.end(),
                                          [] (const sfz::SfzBlock& b) { return b.type == sfz::SfzHeaderType::global; });
        ASSERT_NE (global, document.blocks.end());
        // The text volume=inf reads as 0, so its opcode has to be gone after the write and not
        // merely left as it was. The same holds for pan=abc.
        EXPECT_EQ (global->hasOpcode ("volume"), c.volumeDb != 0.0);
        EXPECT_EQ (global->hasOpcode ("pan"), c.pan != 0.0);

        // The second read starts from written text, not from the edited document, so number
        // formatting and header order are part of the round trip.
        const auto written = sfz::SfzWriter().writeToString (document, "global round trip");
        EXPECT_TRUE (reader.readGlobalSettings (parseSfzText (written), InstrumentPlaybackMode::drums, true) ==
                     expectedGlobal (c))
            << written;
    }
}

// The only group is labelled "Other", so neither "Missing" nor a blank name finds a block and the
// results show the bare starting values. The last argument picks them: true gives the full
// defaults of the mode, false gives neutral settings.
TEST (RuntimeSettingsReader, StartsFromTheModeDefaultsOrFromNeutralSettingsWithTheirEnvelopes)
{
    const auto document = parseSfzText ("<group> group_label=Other");
    const InstrumentStructure structure;
    const juce::StringArray groupIds;
    const InstrumentGroupView instrument{ structure, groupIds };
    const RuntimeSettingsReader reader;

    for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
    {
        SCOPED_TRACE (static_cast<int> (mode));
        const auto defaults = hardcoded_defaults::makeForMode (mode).group;

        EXPECT_TRUE (reader.readGroupSettings (document, instrument, "Missing", mode, true) == defaults);

        // Neutral does not mean a plain default record: the envelopes and the two override flags
        // still come from the mode. A new envelope field in the settings would have to be added to
        // this list if the reader takes it from the mode too.
        auto expected = GroupRuntimeSettings();
        expected.ampEnvelope = defaults.ampEnvelope;
        expected.filterEnvelopes = defaults.filterEnvelopes;
        expected.pitchEnvelope = defaults.pitchEnvelope;
        expected.ampEnvelopeOverride = defaults.ampEnvelopeOverride;
        expected.filterEnvelopeOverride = defaults.filterEnvelopeOverride;
        EXPECT_TRUE (reader.readGroupSettings (document, instrument, "Missing", mode, false) == expected);
        EXPECT_TRUE (reader.readGroupSettings (document, instrument, "  ", mode, false) == expected);
    }
}

// The pitch-bend range is the instrument's: a group has the global block's, unless its own states one.
TEST (RuntimeSettingsReader, AGroupHasTheGlobalBendRangeUnlessItStatesItsOwn)
{
    // The expected up and down ranges are in semitones, while the texts state cents.
    struct Case
    {
        const char* name;
        const char* text;
        double up, down;
    };
    // Each direction is settled by itself. In the third row the group states only bend_down=-1200,
    // so down is 12.0 from the group while up stays 7.0 from the global block. With only
    // bend_up=300 in the group, down falls back to 2.0.
    const Case cases[] = {
        { "global only", "<global> bend_up=700 bend_down=-450\n<group> group_label=Keys", 7.0, 4.5 },
        { "group only", "<group> group_label=Keys bend_up=300", 3.0, 2.0 },
        { "the group's over the global's", "<global> bend_up=700 bend_down=-100\n<group> group_label=Keys bend_down=-1200",
          7.0, 12.0 },
        { "neither", "<group> group_label=Keys", 2.0, 2.0 },
    };
    const InstrumentStructure structure;
    const juce::StringArray groupIds;
    const InstrumentGroupView instrument{ structure, groupIds };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto settings = RuntimeSettingsReader().readGroupSettings (parseSfzText (c.text), instrument, "Keys",
                                                                         InstrumentPlaybackMode::tone, false);
        EXPECT_DOUBLE_EQ (settings.bendUp, c.up);
        EXPECT_DOUBLE_EQ (settings.bendDown, c.down);
    }
}

// A drum instrument: region 0 belongs to group block 2, region 1 has no group identity.
struct DrumFixture
{
    // The volumes number the blocks from 1 to 4. Blocks 1 and 4 also carry effect1=50, which the
    // send test expects to read as 0.5.
    SfzDocument document = parseSfzText (R"(
<group> group_label=Note 36 volume=-1 effect1=50
<group> volume=-2
<group> group_label=Snare volume=-3
<group> group_label=Note 38 volume=-4 effect1=50
)");
    // One id for each region row. The second is blank, which counts as no group identity, so a
    // note that has only region 1 must find its block in another way.
    juce::StringArray groupIds{ "__velmora_group_2", "  " };
    InstrumentStructure structure;
    // Built before the constructor body fills the structure, so the view has to refer to the
    // members rather than hold copies. For the same reason it must be declared after both of them.
    InstrumentGroupView instrument{ structure, groupIds };

    DrumFixture()
    {
        structure.mode = InstrumentPlaybackMode::drums;
        structure.regions.resize (2); // rows 0 and 1, each answering for its own position
        addNote (36, { 1 }, {});      // no group identity, no lane label: "Note 36"
        addNote (37, { 5, 0 }, {});   // a reference past the regions is skipped
        // Without any region the synthetic name "Note 38" is all that is left, and it is the label
        // of block 4.
        addNote (38, {}, {});
        addNote (40, { 1 }, { " Snare " }); // the lane's label as it stands
        // Note 127 gets region 0 and so block 2, which lets a note number above the range be told
        // apart from one that finds nothing. Note 0 has neither regions nor a matching label.
        addNote (127, { 0 }, {});
        addNote (0, {}, {});
    }

    // Gives the note a key range of two keys, from the one below it up to the note itself. Note 0
    // has no key below it, so its range is cut to 0. Each label adds one lane.
    void addNote (int note, std::vector<std::uint32_t> regions, std::vector<juce::String> laneLabels)
    {
        DrumNoteStructure drumNote;
        drumNote.note = drumNote.keyCenter = note;
        drumNote.keyLow = note - 1 < 0 ? 0 : note - 1;
        drumNote.keyHigh = note;
        drumNote.velocityLow = 10;
        drumNote.velocityHigh = 100;
        for (const auto region : regions)
            drumNote.regions.push_back ({ region });
        for (const auto& label : laneLabels)
            drumNote.lanes.push_back (test::sequentialLane (1, 1, {}, 0, label));
        structure.drumNotes.push_back (drumNote);
    }
};

TEST (RuntimeSettingsReader, ReadsDrumNotesFromTheirRegionsGroupOrTheirSyntheticName)
{
    const DrumFixture fixture;
    const RuntimeSettingsReader reader;

    struct Case
    {
        int note;
        int block;
        int keyHigh;
    };

    // For 37, region 5 is skipped and region 0 leads to block 2. Note 40 uses its lane label
    // before its region, and the spaces in " Snare " do not stop it from finding block 3.
    const Case cases[]{
        { 36, 1, 36 }, { 37, 2, 37 }, { 38, 4, 38 }, { 40, 3, 40 }, { 200, 2, 127 }, // clamped to note 127
        { -5, 0, 0 }, // clamped to note 0, which has no block
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        const auto settings = reader.readNoteSettings (fixture.document, fixture.instrument, c.note,
                                                       InstrumentPlaybackMode::drums, false);
        EXPECT_EQ (blockNumberOf (settings), c.block);
        // The key and velocity ranges come from the drum note, not from the group block. For 200
        // the expected 127 also shows that the clamped note was looked up.
        EXPECT_EQ (settings.keyHigh, c.keyHigh);
        EXPECT_EQ (settings.velocityLow, 10);
        EXPECT_EQ (settings.velocityHigh, 100);
    }

    const auto all =
        reader.readAllNoteSettings (fixture.document, fixture.instrument, InstrumentPlaybackMode::drums, false);
    ASSERT_EQ (all.size(), fixture.structure.drumNotes.size());
    // In the order the fixture adds its notes: 36, 37, 38, 40, 127 and 0.
    const int blocks[]{ 1, 2, 4, 3, 2, 0 };
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ (blockNumberOf (all[i]), blocks[i]) << "drum note " << fixture.structure.drumNotes[i].note;
}

TEST (RuntimeSettingsBlockReader, NamesTheGroupOfADrumNote)
{
    const DrumFixture fixture;
    // Only a region's group or a lane's label counts as a source group. Notes 36 and 38 give an
    // empty name here although the settings reader finds blocks 1 and 4 for them, so the "Note n"
    // fallback is a separate step. The lane label is returned with its spaces.
    const juce::String expected[]{ "", "__velmora_group_2", "", " Snare ", "__velmora_group_2", "" };

    for (std::size_t i = 0; i < fixture.structure.drumNotes.size(); ++i)
        EXPECT_EQ (RuntimeSettingsBlockReader::getSourceGroupNameForDrumNote (fixture.instrument,
                                                                              fixture.structure.drumNotes[i]),
                   expected[i]);
}

TEST (RuntimeSettingsReader, DrumNotesTakeTheirDefaultSendsUnderTheirBlocksSends)
{
    const DrumFixture fixture;
    const RuntimeSettingsReader reader;
    const auto drumSends = hardcoded_defaults::makeForMode (InstrumentPlaybackMode::drums).drumNoteSends;

    // Both readers agree: the block's send level wins over the note's default one.
    const auto all =
        reader.readAllNoteSettings (fixture.document, fixture.instrument, InstrumentPlaybackMode::tone, true);
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        const auto note = fixture.structure.drumNotes[i].note;
        SCOPED_TRACE (note);
        // The batch above was called with tone mode and this call names drum mode, yet the records
        // must be equal. The single reader does follow its mode argument, as the check after the
        // loop shows.
        const auto single =
            reader.readNoteSettings (fixture.document, fixture.instrument, note, InstrumentPlaybackMode::drums, true);
        EXPECT_TRUE (single == all[i]);

        // These are the two notes whose blocks hold effect1=50. The others keep the send of the
        // drum defaults for their own note number.
        const auto hasBlockSend = note == 36 || note == 38;
        EXPECT_EQ (all[i].sends[0], hasBlockSend ? 0.5f : drumSends.at (note)[0]);
        EXPECT_EQ (all[i].trigger, 4); // drum defaults whatever mode the caller names
    }

    // In tone mode there are no per-note sends.
    EXPECT_EQ (
        reader.readNoteSettings (fixture.document, fixture.instrument, 40, InstrumentPlaybackMode::tone, true).sends[0],
        0.0f);
}

// A drum kit written for other players leaves the drum mode's one-shot hits aside: its notes start on
// attack and play by the loop modes the file states, which both readers agree on.
TEST (RuntimeSettingsReader, DrumNotesOfAFileForOtherPlayersStartOnAttack)
{
    DrumFixture fixture;
    // Setting this level is what marks the file as one for other players, and 0 counts as set. The
    // rest of the fixture is the same as in the test above, where the trigger is 4 instead of 0.
    fixture.document.otherPlayersLevelDb = 0.0;
    const RuntimeSettingsReader reader;

    const auto all =
        reader.readAllNoteSettings (fixture.document, fixture.instrument, InstrumentPlaybackMode::drums, true);
    ASSERT_EQ (all.size(), fixture.structure.drumNotes.size());
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        const auto note = fixture.structure.drumNotes[i].note;
        SCOPED_TRACE (note);
        EXPECT_EQ (all[i].trigger, 0);
        EXPECT_EQ (
            reader.readNoteSettings (fixture.document, fixture.instrument, note, InstrumentPlaybackMode::drums, true)
                .trigger,
            0);
    }
}

// Regions before the first group header belong to no group block: whatever the first block holds, they
// take the neutral settings of the mode, in tone and drum mode alike. The interface calls them "Group 1"
// unless a block claims that name.
TEST (RuntimeSettingsReader, RegionsBeforeTheFirstGroupHeaderTakeNeutralSettings)
{
    struct Case
    {
        const char* text;
        const char* shownName;
    };

    // An unlabelled first block already answers to "Group 1", so the loose regions become
    // "Ungrouped". The label "group 1" claims the name too, whatever its case. "Pads" leaves it
    // free. In the last row both names are taken, so a number is added.
    const Case cases[]{
        { "<region> sample=kick.wav key=36\n<group> volume=-1\n<region> sample=snare.wav", "Ungrouped" },
        { "<region> sample=kick.wav key=36\n<group> group_label=group 1 volume=-1\n<region> sample=snare.wav",
          "Ungrouped" },
        { "<region> sample=kick.wav key=36\n<group> group_label=Pads volume=-1\n<region> sample=snare.wav", "Group 1" },
        { "<region> sample=kick.wav key=36\n<group> group_label=Group 1 volume=-1\n<region> sample=snare.wav\n"
          "<group> group_label=Ungrouped volume=-2",
          "Ungrouped 2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto document = parseSfzText (c.text);
        const auto compiled = sfz::SfzCompiler().compile (document);
        // The checks below index groupIds with 0 for the region before the header and 1 for the
        // one after it, so both must have been compiled.
        ASSERT_EQ (compiled.regions.size(), 2u);

        juce::StringArray groupIds;
        for (const auto& region : compiled.regions)
            groupIds.add (region.groupId);

        // A copy, since the drum note for the kick is added by hand and the compiled structure is
        // const.
        InstrumentStructure structure = compiled.structure;
        DrumNoteStructure kick;
        kick.note = kick.keyLow = kick.keyHigh = 36;
        kick.regions.push_back ({ 0 });
        structure.drumNotes.push_back (kick);
        const InstrumentGroupView instrument{ structure, groupIds };
        const RuntimeSettingsReader reader;

        for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
        {
            SCOPED_TRACE (static_cast<int> (mode));
            // An empty name finds no block, which gives the neutral record of the mode to compare
            // with.
            const auto neutral = reader.readGroupSettings (document, instrument, "", mode, false);
            // Block 1 has a volume of -1, so falling back to the first block would show here. The
            // check on groupIds[1] makes sure that the region after the header still finds that
            // block.
            EXPECT_TRUE (reader.readGroupSettings (document, instrument, groupIds[0], mode, false) == neutral);
            EXPECT_TRUE (reader.readAllGroupSettings (document, instrument, groupIds, mode, false)[0] == neutral);
            EXPECT_EQ (blockNumberOf (reader.readGroupSettings (document, instrument, groupIds[1], mode, false)), 1);
        }

        // A note without a block equals the neutral group settings except for the key and velocity
        // ranges, which come from the drum note.
        auto neutralNote = reader.readGroupSettings (document, instrument, "", InstrumentPlaybackMode::drums, false);
        neutralNote.keyLow = neutralNote.keyHigh = 36;
        neutralNote.velocityLow = kick.velocityLow;
        neutralNote.velocityHigh = kick.velocityHigh;
        EXPECT_TRUE (reader.readNoteSettings (document, instrument, 36, InstrumentPlaybackMode::drums, false) ==
                     neutralNote);
        EXPECT_EQ (sfz_group_identity::nameOfRegionsBeforeFirstGroup (document), juce::String (c.shownName));
    }
}

TEST (RuntimeSettingsReader, DrumNoteRegionsAreFoundPastASampleLessRegionBlock)
{
    // Region block 0 has no sample, so the compiled rows are blocks 1 and 2; the note refers to block 2.
    const auto document = parseSfzText (R"(
<group> group_label=Kick volume=-1
<region> key=35
<region> sample=kick.wav key=36
<group> group_label=Snare volume=-2
<region> sample=snare.wav key=38
)");
    const juce::StringArray groupIds{ "__velmora_group_1", "__velmora_group_2" };
    InstrumentStructure structure;
    structure.mode = InstrumentPlaybackMode::drums;
    structure.regions.resize (2);
    // Rows 0 and 1 stand for region blocks 1 and 2, so a row number and a block number are not
    // interchangeable here.
    structure.regions[0].regionBlockIndex = 1;
    structure.regions[1].regionBlockIndex = 2;
    DrumNoteStructure snare;
    snare.note = snare.keyCenter = snare.keyLow = snare.keyHigh = 38;
    // The 2 is a region block index. Used as a row it would lie past the two rows and be skipped,
    // and as no block is labelled "Note 38" the result would be 0 instead of block 2.
    snare.regions.push_back ({ 2 });
    structure.drumNotes.push_back (snare);
    const InstrumentGroupView instrument{ structure, groupIds };

    const auto settings =
        RuntimeSettingsReader().readNoteSettings (document, instrument, 38, InstrumentPlaybackMode::drums, false);
    EXPECT_EQ (blockNumberOf (settings), 2);
}
} // namespace
} // namespace velmora::engine
