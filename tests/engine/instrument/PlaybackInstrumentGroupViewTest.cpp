/*
 * Checks that note settings can be read from an SFZ document through the view that a playback
 * instrument gives of its groups. The first test builds an instrument by hand to go with the
 * document text and reads its notes through the view; the second checks what the view holds.
 */
#include "engine/instrument/PlaybackInstrumentGroupView.h"

#include "sfz/opcodes/RuntimeSettingsReader.h"
#include "tests/support/SfzTextFixture.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
PlaybackRegion regionOfGroup (const juce::String& groupId)
{
    PlaybackRegion region;
    region.region.groupId = groupId;
    return region;
}

// A drum instrument as the sample store builds it: note 36's region belongs to the second group block,
// note 38 has a region without a group identity and is found by its "Note 38" label.
TEST (PlaybackInstrumentGroupView, ReadsDrumNotesFromTheGroupsOfTheInstrumentsRegions)
{
    // The first block is a decoy: it is labelled Note 36, but the region for key 36 lies in the
    // second block, so the right volume is -2, not -1.
    const auto document = test::parseSfzText (R"(
<group> group_label=Note 36 volume=-1
<region> sample=a.wav
<group> volume=-2
<region> sample=kick.wav key=36
<group> group_label=Note 38 volume=-3
<region> sample=snare.wav key=38
)");

    PlaybackInstrument instrument;
    instrument.regions = { regionOfGroup ("__velmora_group_1"), regionOfGroup ("__velmora_group_2"),
                           regionOfGroup ("") };
    instrument.structure.mode = InstrumentPlaybackMode::drums;
    instrument.structure.regions.resize (instrument.regions.size()); // one row per region, as compiled

    DrumNoteStructure kick;
    kick.note = 36;
    // An index into instrument.regions: 1 is the region of __velmora_group_2, the second group
    // block counted from one.
    kick.regions = { { 1 } };
    DrumNoteStructure snare;
    snare.note = 38;
    snare.regions = { { 2 } };
    instrument.structure.drumNotes = { kick, snare };

    const RuntimeSettingsReader reader;
    const auto notes = reader.readAllNoteSettings (document, PlaybackInstrumentGroupView (instrument),
                                                   InstrumentPlaybackMode::drums, false);

    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].volumeDb, -2.0);
    EXPECT_EQ (notes[1].volumeDb, -3.0);
    EXPECT_EQ (reader
                   .readNoteSettings (document, PlaybackInstrumentGroupView (instrument), 36,
                                      InstrumentPlaybackMode::drums, false)
                   .volumeDb,
               -2.0);
}

TEST (PlaybackInstrumentGroupView, ListsTheGroupIdsInRegionOrder)
{
    PlaybackInstrument instrument;
    instrument.regions = { regionOfGroup ("Group 1"), regionOfGroup ("__velmora_group_1") };

    const PlaybackInstrumentGroupView groups (instrument);
    const InstrumentGroupView view = groups;

    // The view refers to the instrument's own structure, not to a copy, so the instrument must
    // outlive it.
    EXPECT_EQ (&view.structure, &instrument.structure);
    EXPECT_EQ (view.regionGroupIds, juce::StringArray ({ "Group 1", "__velmora_group_1" }));
}
} // namespace
} // namespace velmora::engine
