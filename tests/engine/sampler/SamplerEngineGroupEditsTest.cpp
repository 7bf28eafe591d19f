/*
 * Merges, duplicates and reorders the groups of a loaded instrument and checks that document,
 * instrument and playback state still agree afterwards. Settings and switched-off groups are
 * stored under runtime names that follow the position of the group header, so an edit that adds or
 * moves headers has to carry the entries over to the new names. Accepted edits are checked through
 * the resulting blocks and entries. Refused ones are checked through their message and the
 * unchanged document text, mostly together with unchanged instrument or state pointers. Where a
 * voice must survive an edit, the note is started and one block rendered before it.
 */
#include "engine/instrument/ToneGroupOrderModel.h"
#include "engine/sampler/SamplerEngine.h"

#include "sfz/document/SfzWriter.h"
#include "tests/engine/sampler/SamplerEngineFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace velmora::engine
{
namespace
{
// The whole document as one string, so a single comparison covers each block and opcode that gets
// written.
juce::String printed (const sfz::SfzDocument& document)
{
    return sfz::SfzWriter().writeToString (document, {});
}

// Returns the matching blocks in document order, or an empty list. The pointers lead into the
// document's own block list, so they hold only until the next edit; call this again after each
// one.
std::vector<const sfz::SfzBlock*> blocksOf (const sfz::SfzDocument& document, sfz::SfzHeaderType type)
{
    std::vector<const sfz::SfzBlock*> found;
    for (const auto& block : document.blocks)
        if (block.type == type)
            found.push_back (&block);
    return found;
}

bool isUuid (const juce::String& text)
{
    // regex_match has to cover the whole text, so extra characters, upper-case digits and an empty
    // value all fail. The pattern is static so that it is compiled once.
    static const std::regex pattern ("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    return std::regex_match (text.toStdString(), pattern);
}

// The first region brings a seq_position and a lorand of its own, so a merge has old values to
// replace and to drop. "Other" is the group that the merge leaves out.
constexpr const char* threeGroups =
    "<group> group_label=A\n<region> sample=sample0.wav key=60 seq_position=2 lorand=0.5\n"
    "<group> group_label=B\n<region> sample=sample1.wav key=62\n"
    "<group> group_label=Other\n<region> sample=sample2.wav key=64\n";

TEST (SamplerEngineGroupEdits, MergeMakesOneRoundRobinGroupAtTheEnd)
{
    test::SamplerEngineFixture f;
    f.load (f.writeSfz ("merge.sfz", threeGroups, 3));

    juce::String error;
    // "a" repeats "A": counted once, so the sequence has two steps and none stays silent.
    ASSERT_TRUE (f.engine->mergeGroups ({ "A", " a ", "", "B" }, " C ", true, &error)) << error;

    const auto groups = blocksOf (f.engine->document, sfz::SfzHeaderType::group);
    // Six blocks lose the headers of A and B and gain one for C, which makes five: Other with its
    // region at 0 and 1, C at 2, and the two moved regions at 3 and 4.
    ASSERT_EQ (groups.size(), 2u);
    EXPECT_EQ (groups[0]->getLastOpcodeValue ("group_label"), "Other");
    // The target was passed as " C ", so the label is stored trimmed.
    EXPECT_EQ (groups[1]->getLastOpcodeValue ("group_label"), "C");
    // The merged header holds nothing but its label; the round-robin opcodes are written on the
    // regions.
    EXPECT_EQ (groups[1]->opcodes.size(), 1u);

    const auto& blocks = f.engine->document.blocks;
    ASSERT_EQ (blocks.size(), 5u);
    EXPECT_EQ (blocks[2].getLastOpcodeValue ("group_label"), "C");
    // Block index, sample, label of the group the region came from, and its step in the sequence.
    const std::tuple<size_t, const char*, const char*, const char*> moved[] = { { 3, "sample0.wav", "A", "1" },
                                                                                { 4, "sample1.wav", "B", "2" } };
    for (const auto& [index, sample, label, position] : moved)
    {
        const auto& region = blocks[index];
        EXPECT_EQ (region.getLastOpcodeValue ("sample"), sample);
        EXPECT_EQ (region.getLastOpcodeValue ("brevont_rr_label"), label);
        EXPECT_EQ (region.getLastOpcodeValue ("seq_length"), "2");
        // sample0.wav came in with seq_position=2 and must now be step 1, as its group was named
        // first.
        EXPECT_EQ (region.getLastOpcodeValue ("seq_position"), position);
        // A random range left over from before would keep the region silent on some of its turns.
        EXPECT_FALSE (region.hasOpcode ("lorand"));
    }
    EXPECT_EQ (f.engine->getInstrument()->regions.size(), 3u);
}

TEST (SamplerEngineGroupEdits, RefusedMergesLeaveEverythingAsItWas)
{
    // The first two cases end up with one distinct name, the third matches nothing and the last
    // has a blank target. A merge needs at least two groups and a name.
    struct Case
    {
        const char* name;
        juce::StringArray names;
        const char* target;
    };
    const Case cases[] = {
        { "a single name once blanks are dropped", { "A", " ", "" }, "C" },
        { "the same name twice", { "A", "a" }, "C" },
        { "names that match no region", { "X", "Y" }, "C" },
        { "an empty target", { "A", "B" }, "  " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new engine for each case, so no case depends on what the one before it left behind.
        test::SamplerEngineFixture f;
        f.load (f.writeSfz ("merge.sfz", threeGroups, 3));
        const auto before = printed (f.engine->document);
        const auto instrument = f.engine->getInstrument();

        juce::String error;
        EXPECT_FALSE (f.engine->mergeGroups (c.names, c.target, true, &error));
        EXPECT_EQ (error, "Could not merge groups.");
        EXPECT_EQ (printed (f.engine->document), before);
        EXPECT_EQ (f.engine->getInstrument(), instrument);
    }
}

TEST (SamplerEngineGroupEdits, DuplicateJoinsTheSourcesFamilyAndCarriesItsSettings)
{
    test::SamplerEngineFixture f;
    f.load (f.writeSfz ("dup.sfz", "<group> group_label=A volume=-3\n<region> sample=sample0.wav key=60\n", 1));
    // The group's settings are stored under its runtime identity.
    auto settings = f.engine->getPlaybackState()->getSettingsForGroup ("__velmora_group_1");
    // Deliberately not the -3 of the header, so the checks below can tell the opcode in the
    // document from the value in the playback state.
    settings.volumeDb = -7.0;
    f.engine->publishPlaybackState (
        GroupPlaybackStateEditor::withGroupSettings (f.engine->getPlaybackState(), "__velmora_group_1", settings));

    juce::String error;
    // The source is found without regard to case: "a" means the group labelled "A".
    ASSERT_TRUE (f.engine->duplicateGroupRegions ("a", "A copy", &error)) << error;

    const auto groups = blocksOf (f.engine->document, sfz::SfzHeaderType::group);
    ASSERT_EQ (groups.size(), 2u);
    // Duplicating also marks the source: both headers share one family id, while each gets a copy
    // id of its own.
    const auto family = groups[0]->getLastOpcodeValue ("brevont_rr_family");
    EXPECT_TRUE (isUuid (family)) << family;
    EXPECT_EQ (groups[1]->getLastOpcodeValue ("brevont_rr_family"), family);
    EXPECT_TRUE (isUuid (groups[0]->getLastOpcodeValue ("brevont_rr_copy")));
    EXPECT_TRUE (isUuid (groups[1]->getLastOpcodeValue ("brevont_rr_copy")));
    EXPECT_NE (groups[0]->getLastOpcodeValue ("brevont_rr_copy"), groups[1]->getLastOpcodeValue ("brevont_rr_copy"));
    EXPECT_EQ (groups[1]->getLastOpcodeValue ("group_label"), "A copy");
    // The header is copied as written, with volume -3. The edited -7 is carried over separately,
    // as an entry for the new second group.
    EXPECT_EQ (groups[1]->getLastOpcodeValue ("volume"), "-3");
    EXPECT_EQ (blocksOf (f.engine->document, sfz::SfzHeaderType::region).size(), 2u);

    EXPECT_DOUBLE_EQ (f.engine->getPlaybackState()->getSettingsForGroup ("__velmora_group_2").volumeDb, -7.0);
    EXPECT_DOUBLE_EQ (f.engine->getPlaybackState()->getSettingsForGroup ("__velmora_group_1").volumeDb, -7.0);
}

TEST (SamplerEngineGroupEdits, DuplicateScopesAndLinkedMembers)
{
    struct Case
    {
        const char* name;
        const char* sfz;
        const char* source;
        std::vector<const char*> copiedSamples;
        // Set when the source is part of a linked round-robin set; the copy must then have none of
        // the linking opcodes.
        bool linked;
    };
    // A label and a runtime name select differently. "A" also takes sample2.wav, which stands
    // under B but is labelled "a" itself. "__velmora_group_2" goes by the header alone, so it
    // takes sample2.wav in spite of its label "x". In the last case only the named member is
    // copied, not its partner L2.
    const Case cases[] = {
        { "a label also takes regions elsewhere that carry it",
          "<group> group_label=A\n<region> sample=sample0.wav key=60\n<group> group_label=B\n"
          "<region> sample=sample1.wav key=61\n<region> sample=sample2.wav key=62 group_label=a\n",
          "A",
          { "sample0.wav", "sample2.wav" },
          false },
        { "a synthetic identity takes only the regions under its header",
          "<group>\n<region> sample=sample0.wav key=60\n<group>\n<region> sample=sample1.wav key=61\n"
          "<region> sample=sample2.wav key=62 group_label=x\n",
          "__velmora_group_2",
          { "sample1.wav", "sample2.wav" },
          false },
        { "a linked member becomes an independent group",
          "<group> group_label=L1 brevont_rr_group=1 brevont_rr_family=f brevont_rr_copy=c seq_length=2\n"
          "<region> sample=sample0.wav key=60 seq_position=1 seq_length=2\n"
          "<group> group_label=L2 brevont_rr_group=1 seq_length=2\n<region> sample=sample1.wav key=60 seq_position=2\n",
          "L1",
          { "sample0.wav" },
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::SamplerEngineFixture f;
        f.load (f.writeSfz ("dup.sfz", c.sfz, 3));
        const auto numBefore = f.engine->document.blocks.size();

        juce::String error;
        ASSERT_TRUE (f.engine->duplicateGroupRegions (c.source, "Copy", &error)) << error;

        const auto& blocks = f.engine->document.blocks;
        // The copy is appended as one header followed by its regions. In the first case five
        // blocks become 5 + 1 + 2 = 8, with the new header at index 5 and its regions at 6 and 7.
        ASSERT_EQ (blocks.size(), numBefore + 1 + c.copiedSamples.size());
        const auto& header = blocks[numBefore];
        EXPECT_EQ (header.getLastOpcodeValue ("group_label"), "Copy");
        for (size_t i = 0; i < c.copiedSamples.size(); ++i)
        {
            const auto& region = blocks[numBefore + 1 + i];
            EXPECT_EQ (region.getLastOpcodeValue ("sample"), c.copiedSamples[i]);
            // A label on the region would override the one on the header, and the region would not
            // count as part of "Copy".
            EXPECT_FALSE (region.hasOpcode ("group_label"));
            // With seq_length=2 still in place, the independent copy would sound only on every
            // other note.
            if (c.linked)
                EXPECT_FALSE (region.hasOpcode ("seq_position") || region.hasOpcode ("seq_length"));
        }
        if (c.linked)
        {
            for (const auto* opcode : { "brevont_rr_group", "brevont_rr_family", "brevont_rr_copy", "seq_length" })
                EXPECT_FALSE (header.hasOpcode (opcode)) << opcode;
            EXPECT_EQ (blocks[0].getLastOpcodeValue ("brevont_rr_copy"), "c"); // the source is left alone
        }
    }
}

TEST (SamplerEngineGroupEdits, RefusedDuplicateLeavesEverythingAsItWas)
{
    test::SamplerEngineFixture f;
    f.load (f.writeSfz ("dup.sfz", threeGroups, 3));
    const auto before = printed (f.engine->document);
    const auto state = f.engine->getPlaybackState();

    // An unknown source, a blank new name and an empty source. One engine serves all three, since
    // a refusal must leave the text and the state pointer as they were.
    for (const auto& [source, name] : { std::pair ("Missing", "Copy"), std::pair ("A", " "), std::pair ("", "Copy") })
    {
        juce::String error;
        EXPECT_FALSE (f.engine->duplicateGroupRegions (source, name, &error)) << source;
        EXPECT_EQ (error, "Could not duplicate group regions.");
        EXPECT_EQ (printed (f.engine->document), before);
        EXPECT_EQ (f.engine->getPlaybackState(), state);
    }
}

TEST (SamplerEngineGroupEdits, LayerOrderAndRoundRobinEditsKeepVoicesSounding)
{
    test::SamplerEngineFixture f;
    f.load (f.writeSfz ("kit.sfz",
                        "<group> group_label=Soft\n<region> sample=sample0.wav key=36 hivel=64\n"
                        "<group> group_label=Hard\n<region> sample=sample1.wav key=36 lovel=65\n",
                        2),
            InstrumentPlaybackMode::drums);
    f.engine->setAudioProcessingActive (true);
    // Velocity 100 falls in the Hard layer, which starts at 65, and not in Soft, which ends at 64,
    // so exactly one voice sounds.
    f.noteOn (36, 100);
    ASSERT_EQ (f.renderBlocks (1), 1);

    juce::String error;
    const auto instrument = f.engine->getInstrument();
    EXPECT_TRUE (f.engine->setDrumLayerOrders ({}, &error));
    EXPECT_EQ (f.engine->getInstrument(), instrument); // nothing was rebuilt

    // Each entry gives a group number, a key and the position wanted there: group 2 goes first on
    // key 36 and group 1 second. The document follows, so Hard is now the first header.
    ASSERT_TRUE (f.engine->setDrumLayerOrders ({ { 2, 36, 0 }, { 1, 36, 1 } }, &error)) << error;
    EXPECT_EQ (blocksOf (f.engine->document, sfz::SfzHeaderType::group)[0]->getLastOpcodeValue ("group_label"), "Hard");
    // The voice belongs to the layer whose header has just moved, and it has to play on.
    EXPECT_EQ (f.renderBlocks (2), 1);

    const auto state = f.engine->getPlaybackState();
    ASSERT_TRUE (f.engine->setRoundRobinStructure (f.engine->getInstrument()->structure, &error)) << error;
    EXPECT_EQ (f.renderBlocks (2), 1);
    EXPECT_EQ (f.engine->getPlaybackState(), state); // drum mode publishes no state

    // There are only two groups, so number 9 cannot be placed.
    EXPECT_FALSE (f.engine->setDrumLayerOrders ({ { 9, 36, 0 } }, &error));
    EXPECT_EQ (error, "Could not save Drum Layer order.");
}

TEST (SamplerEngineGroupEdits, RoundRobinEditAddsEntriesOnlyForNewRuntimeNames)
{
    test::SamplerEngineFixture f;
    f.load (f.writeSfz ("tone.sfz",
                        "<group> group_label=Lead volume=-4\n<region> sample=sample0.wav key=60\n"
                        "<group> group_label=Pad volume=-8\n<region> sample=sample1.wav key=62\n",
                        2));
    f.noteOn (60);
    ASSERT_EQ (f.renderBlocks (1), 1);

    // The stored state knows the first group under another case with an edited value, and has lost the
    // second group's entry.
    auto stored = GroupPlaybackStateEditor::copyOf (f.engine->getPlaybackState());
    stored->groupSettings.clear();
    GroupRuntimeSettings edited;
    edited.volumeDb = -1.0;
    // The name differs from the real one only in case, and -1 differs from the header's -4. A
    // lookup that minded the case would add a third entry, and one that rebuilt the entry would
    // bring back -4.
    stored->groupSettings.push_back ({ "__VELMORA_GROUP_1", edited, true });
    f.engine->publishPlaybackState (stored);

    juce::String error;
    // The structure goes back in unchanged, so whatever differs in the entries afterwards comes
    // from the edit filling in what was missing.
    ASSERT_TRUE (f.engine->setRoundRobinStructure (f.engine->getInstrument()->structure, &error)) << error;
    EXPECT_EQ (f.renderBlocks (1), 1);

    const auto& entries = f.engine->getPlaybackState()->groupSettings;
    ASSERT_EQ (entries.size(), 2u);
    // The existing entry keeps its spelling as well as its value.
    EXPECT_EQ (entries[0].groupName, "__VELMORA_GROUP_1");
    EXPECT_DOUBLE_EQ (entries[0].settings.volumeDb, -1.0);
    EXPECT_EQ (entries[1].groupName, "__velmora_group_2");
    // The added entry starts from the volume in the Pad header, as there was no stored value to
    // keep.
    EXPECT_DOUBLE_EQ (entries[1].settings.volumeDb, -8.0);
}

// The order names groups by number, and they share out among themselves the places they already
// hold. For 5, 2, 3 the places are 2, 3 and 5, so 5 goes to 2, 2 to 3 and 3 to 5. Repeated numbers
// and numbers below 1 give no map at all, whereas an empty order gives an empty one.
TEST (ToneGroupOrderModel, IndexRemap)
{
    using Map = std::map<int, int>;
    const std::pair<std::vector<int>, std::optional<Map>> cases[] = {
        { { 5, 2, 3 }, Map{ { 5, 2 }, { 2, 3 }, { 3, 5 } } },
        { { 2, 2 }, std::nullopt },
        { { 0, 1 }, std::nullopt },
        { { 3, -1 }, std::nullopt },
        { {}, Map{} },
        { { 4 }, Map{ { 4, 4 } } },
    };
    for (const auto& [order, expected] : cases)
        EXPECT_EQ (ToneGroupOrderModel::makeIndexRemap (order), expected) << ::testing::PrintToString (order);
}

TEST (SamplerEngineGroupEdits, ToneGroupOrderMovesSettingsAndSwitchedOffState)
{
    test::SamplerEngineFixture f;
    f.load (f.writeSfz ("tone.sfz",
                        "<group> volume=-3\n<region> sample=sample0.wav key=60\n"
                        "<group> volume=-9\n<region> sample=sample1.wav key=62\n",
                        2));
    auto stored = GroupPlaybackStateEditor::copyOf (f.engine->getPlaybackState());
    ASSERT_EQ (stored->groupSettings.size(), 2u);
    // The stored -1 differs from both headers, -3 and -9, so it can be recognised under its new
    // name.
    stored->groupSettings[0].settings.volumeDb = -1.0;
    stored->disabledGroups = { "__velmora_group_1" };
    f.engine->publishPlaybackState (stored);

    juce::String error;
    ASSERT_TRUE (f.engine->setToneGroupOrder ({ 2, 1 }, &error)) << error;

    const auto groups = blocksOf (f.engine->document, sfz::SfzHeaderType::group);
    EXPECT_EQ (groups[0]->getLastOpcodeValue ("volume"), "-9");
    const auto state = f.engine->getPlaybackState();
    // The former first group is now number 2 and has no label, so its volume and its switched-off
    // state can follow it only if the entries are renamed with it.
    EXPECT_DOUBLE_EQ (state->getSettingsForGroup ("__velmora_group_2").volumeDb, -1.0);
    EXPECT_EQ (state->disabledGroups, juce::StringArray ("__velmora_group_2"));
    // The instrument's regions come in the new document order too.
    EXPECT_EQ (f.engine->getInstrument()->regions[0].region.sampleFile.getFileName(), "sample1.wav");
}

TEST (SamplerEngineGroupEdits, RefusedToneGroupOrdersChangeNothing)
{
    const auto tone = "<group>\n<region> sample=sample0.wav key=60\n<group>\n<region> sample=sample1.wav key=62\n";
    const auto refusal = "Load a Tone instrument and choose distinct physical groups to reorder.";
    // The drum case uses an order that would be valid for a tone instrument, so the mode alone is
    // what gets it refused. The missing group 7 is distinct and above 0, so it gets past those
    // conditions and is refused with a different message.
    const std::tuple<const char*, InstrumentPlaybackMode, std::vector<int>, const char*> cases[] = {
        { "drum mode", InstrumentPlaybackMode::drums, { 2, 1 }, refusal },
        { "a repeated number", InstrumentPlaybackMode::tone, { 2, 2 }, refusal },
        { "a number below 1", InstrumentPlaybackMode::tone, { 0, 1 }, refusal },
        { "a group that does not exist",
          InstrumentPlaybackMode::tone,
          { 7, 1 },
          "Could not save Tone group order across these SFZ scopes." },
    };
    for (const auto& [name, mode, order, text] : cases)
    {
        SCOPED_TRACE (name);
        test::SamplerEngineFixture f;
        f.load (f.writeSfz ("tone.sfz", tone, 2), mode);
        const auto before = printed (f.engine->document);
        const auto instrument = f.engine->getInstrument();
        const auto state = f.engine->getPlaybackState();

        juce::String error;
        EXPECT_FALSE (f.engine->setToneGroupOrder (order, &error));
        EXPECT_EQ (error, text);
        EXPECT_EQ (printed (f.engine->document), before);
        EXPECT_EQ (f.engine->getInstrument(), instrument);
        EXPECT_EQ (f.engine->getPlaybackState(), state);
    }
}
} // namespace
} // namespace velmora::engine

namespace velmora::engine
{
namespace
{
// What the playback state holds for each tone group, keyed by the sample of the group's first region,
// which a reorder does not change (its number and, unlabelled, its name do change).
std::map<juce::String, std::pair<double, bool>> toneGroupSettingsBySample (const PlaybackInstrument& instrument,
                                                                           const GroupPlaybackState& state)
{
    std::map<juce::String, std::pair<double, bool>> found;
    for (const auto& group : instrument.structure.toneGroups)
    {
        // A group split into round-robin lanes has no regions of its own, so the first region of
        // its first lane stands for it. One of the two lists must have an entry.
        const auto& refs = group.regions.empty() ? group.lanes.front().regions : group.regions;
        const auto row = instrument.structure.findRegionRow (refs.front());
        // A tone group made of several headers has several runtime names; the first one is read
        // for the whole group.
        const auto name = group.runtimeGroupNames[0];
        // Two groups that began with the same file would overwrite each other here, so the kits
        // below give each group a first sample of its own.
        found[instrument.regions[(size_t) row].region.sampleFile.getFileName()] = {
            state.getSettingsForGroup (name).volumeDb, state.isGroupDisabled (name)
        };
    }
    return found;
}

// Groups 2 and 3 are the two steps of one legacy round-robin sequence, so they make one tone group. An
// order that puts group 1 between them, or their steps the wrong way round, would split it; moving the
// pair as a whole, or swapping two groups that lie apart, keeps every tone group's members together. A
// family pair (one family and copy id) is one tone group wherever its headers stand; swapping them
// renumbers it by the header that now comes first, and it keeps its settings and switched-off state.
TEST (SamplerEngineGroupEdits, ToneGroupOrderKeepsLegacyRoundRobinMembersTogether)
{
    const auto legacyPair = "<group> group_label=Solo\n<region> sample=sample0.wav key=50\n"
                            "<group> group_label=RR1 seq_length=2 seq_position=1\n<region> sample=sample1.wav key=60\n"
                            "<group> group_label=RR2 seq_length=2 seq_position=2\n<region> sample=sample2.wav key=60\n";
    // The last group has no label and is known by its number alone, so moving it changes its name.
    // It also has two regions, which must move along together.
    const auto fiveGroups = "<group> group_label=One\n<region> sample=sample0.wav key=40\n"
                            "<group> group_label=Two\n<region> sample=sample1.wav key=50\n"
                            "<group> group_label=Three\n<region> sample=sample2.wav key=42\n"
                            "<group> group_label=Four\n<region> sample=sample3.wav key=44\n"
                            "<group>\n<region> sample=sample4.wav key=46\n<region> sample=sample4.wav key=52\n";
    // Headers 2 and 5 form one tone group although two others stand between them, so the five
    // headers make four tone groups.
    const auto familyPair =
        "<group> group_label=One\n<region> sample=sample0.wav key=40\n"
        "<group> group_label=Pad brevont_rr_family=f brevont_rr_copy=c seq_length=2 seq_position=1\n"
        "<region> sample=sample1.wav key=60\n"
        "<group> group_label=Three\n<region> sample=sample2.wav key=42\n"
        "<group>\n<region> sample=sample3.wav key=44\n"
        "<group> group_label=Pad brevont_rr_family=f brevont_rr_copy=c seq_length=2 seq_position=2\n"
        "<region> sample=sample4.wav key=60\n";
    // Each order lists the old header numbers in their new sequence. With 1, 4, 2, 3, 5 the
    // unlabelled header 4 becomes number 2, the number the family had until then, while the
    // family's first header becomes number 3.
    const std::tuple<const char*, const char*, std::vector<int>, bool> cases[] = {
        { "another group between the pair", legacyPair, { 2, 1, 3 }, false },
        { "the pair's steps the wrong way round", legacyPair, { 1, 3, 2 }, false },
        { "the pair moved together", legacyPair, { 2, 3, 1 }, true },
        { "groups 2 and 5 swapped", fiveGroups, { 1, 5, 3, 4, 2 }, true },
        { "a family's headers 2 and 5 swapped", familyPair, { 1, 5, 3, 4, 2 }, true },
        { "a family's header moved to the front", familyPair, { 5, 1, 2, 3, 4 }, true },
        { "an unlabelled group moved into a family", familyPair, { 1, 4, 2, 3, 5 }, true },
    };
    for (const auto& [name, sfz, order, accepted] : cases)
    {
        SCOPED_TRACE (name);
        test::SamplerEngineFixture f;
        f.load (f.writeSfz ("tone.sfz", sfz, 5));
        auto stored = GroupPlaybackStateEditor::copyOf (f.engine->getPlaybackState());
        // Entry i gets -1 - i, that is -1, -2, -3 and so on, so entries that end up under each
        // other's names are noticed.
        for (size_t i = 0; i < stored->groupSettings.size(); ++i)
            stored->groupSettings[i].settings.volumeDb = -1.0 - (double) i;
        // Header 2 changes its place in each accepted order, so the switched-off state has to move
        // with it to pass.
        stored->disabledGroups = { "__velmora_group_2" };
        f.engine->publishPlaybackState (stored);
        const auto before = printed (f.engine->document);
        const auto instrument = f.engine->getInstrument();
        const auto state = f.engine->getPlaybackState();

        juce::String error;
        EXPECT_EQ (f.engine->setToneGroupOrder (order, &error), accepted) << error;
        if (accepted)
        {
            // Rules out an edit that reports success without doing anything.
            EXPECT_NE (printed (f.engine->document), before);
            // The same number of tone groups as before: none was split and no two were joined.
            EXPECT_EQ (f.engine->getInstrument()->structure.toneGroups.size(), instrument->structure.toneGroups.size());
            // Names are valid only for the numbering they were made with, so each instrument is
            // paired with the state of the same moment. The sample names then make the two results
            // comparable.
            EXPECT_EQ (toneGroupSettingsBySample (*f.engine->getInstrument(), *f.engine->getPlaybackState()),
                       toneGroupSettingsBySample (*instrument, *state));
            continue;
        }
        EXPECT_EQ (error, "Could not reorder these legacy round-robin groups without changing their membership.");
        EXPECT_EQ (printed (f.engine->document), before);
        EXPECT_EQ (f.engine->getInstrument(), instrument);
        EXPECT_EQ (f.engine->getPlaybackState(), state);
    }
}
} // namespace
} // namespace velmora::engine
