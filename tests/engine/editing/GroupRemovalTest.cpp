/*
 * Checks how groups are taken out of an SFZ document and how playback state is carried over to the
 * groups that remain. The removal test parses text, removes blocks in place and compares a compact
 * rendering of what is left with the old numbers of the surviving group headers. The last test
 * hands such a list of old numbers to renumberState, which uses it to move settings from old group
 * identities to new ones.
 */
#include "engine/editing/GroupRemoval.h"
#include "tests/support/InstrumentStructureBuilders.h"
#include "tests/support/SfzTextFixture.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
// The volume serves as a fingerprint: it shows which old entry ended up under which name after
// renumbering.
GroupRuntimeSettings volume (double gainDb)
{
    GroupRuntimeSettings settings;
    settings.volumeDb = gainDb;
    return settings;
}

// Keeps document order and marks each group header as <g>, so one string comparison covers which
// blocks survived, their order and whether a header went with its regions.
juce::String samplesOf (const sfz::SfzDocument& document)
{
    juce::StringArray names;
    for (const auto& block : document.blocks)
        names.add (block.type == sfz::SfzHeaderType::group ? "<g>" : block.getLastOpcodeValue ("sample"));
    return names.joinIntoString (" ");
}

TEST (GroupRemoval, RemovalListTrimmedWithoutBlanksOrRepeats)
{
    // "pads" is dropped as a repeat of "Pads" although the case differs; the first spelling and
    // the order of first appearance stay.
    EXPECT_EQ (GroupRemoval::makeRemovalList ({ " Pads ", "", "pads", "  ", "Keys" }).joinIntoString ("|"),
               "Pads|Keys");
    EXPECT_TRUE (GroupRemoval::makeRemovalList ({ " ", "" }).isEmpty());
}

TEST (GroupRemoval, GroupsGoWithTheirRegionsByIdentityOrLabel)
{
    // lead.wav and lone.wav stand before the first header and so belong to no group, but lead.wav
    // carries the label itself. Header 1 has no label, header 2 is Pads, and header 3 has no label
    // but holds d.wav, which is labelled on its own.
    const auto text = "<region> sample=lead.wav group_label=Pads\n<region> sample=lone.wav\n"
                      "<group>\n<region> sample=a.wav\n"
                      "<group> group_label=Pads\n<region> sample=b.wav\n"
                      "<group>\n<region> sample=c.wav\n<region> sample=d.wav group_label=pads\n";
    const struct
    {
        const char* name;
        juce::StringArray removal;
        bool removed;
        const char* left;
        const char* kept; // old numbers of the group headers that stay
    } cases[] = {
        { "by identity", { "__velmora_group_1" }, true, "lead.wav lone.wav <g> b.wav <g> c.wav d.wav", "2 3" },
        { "by label, also regions that carry it", { "PADS" }, true, "lone.wav <g> a.wav <g> c.wav", "1 3" },
        { "nothing matches", { "Strings" }, false, "lead.wav lone.wav <g> a.wav <g> b.wav <g> c.wav d.wav", "1 2 3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Parsed afresh for each case because removeGroupBlocks changes the document it is given.
        auto document = test::parseSfzText (text);
        std::vector<int> kept;
        EXPECT_EQ (GroupRemoval::removeGroupBlocks (document, c.removal, kept), c.removed);
        EXPECT_EQ (samplesOf (document), c.left);
        juce::StringArray numbers;
        for (const auto n : kept)
            numbers.add (juce::String (n));
        EXPECT_EQ (numbers.joinIntoString (" "), c.kept);
    }
}

TEST (GroupRemoval, StateFollowsTheRenumberedGroupsAndKeepsLabelledOnes)
{
    // Groups 1, 2, 3 without labels and "Pads" as group 4; group 2 was removed.
    GroupPlaybackState before;
    before.noteSettings = { { 36, volume (-7.0), true } };
    before.groupSettings = { { "__velmora_group_1", volume (-1.0), false },
                             { "__velmora_group_2", volume (-2.0), false },
                             { "__velmora_group_3", volume (-3.0), true },
                             { "Pads", volume (-4.0), true },
                             { "Gone", volume (-5.0), true } };
    // Old group 2 is gone, so its entry must not disable the group that is number 2 now. Old group
    // 3 becomes that group, and its upper-case spelling must still match.
    before.disabledGroups = { "__VELMORA_GROUP_3", "pads", "__velmora_group_2" };

    InstrumentStructure after;
    for (int k = 1; k <= 2; ++k)
    {
        auto group = test::toneGroup ("Group " + juce::String (k), k, { static_cast<std::uint32_t> (k) });
        group.sourceLabel = "__velmora_group_" + juce::String (k);
        after.toneGroups.push_back (group);
    }
    after.toneGroups.push_back (test::toneGroup ("Pads", 3, { 9 }));

    // An entry's place in the list gives the new number: old 1 stays 1, old 3 becomes 2, old 4
    // becomes 3. Pads is found by its label, and "Gone" matches no group and is dropped.
    const auto state = GroupRemoval::renumberState (before, after, { 1, 3, 4 });
    juce::StringArray entries;
    for (const auto& entry : state->groupSettings)
        entries.add (entry.groupName + "=" + juce::String (entry.settings.volumeDb));
    EXPECT_EQ (entries.joinIntoString (" "), "__velmora_group_1=-1 __velmora_group_2=-3 Pads=-4");
    EXPECT_EQ (state->disabledGroups.joinIntoString (" "), "__velmora_group_2 pads");
    // Note settings are keyed by note, here 36, so renumbering groups leaves them alone.
    ASSERT_EQ (state->noteSettings.size(), 1u);
    EXPECT_EQ (state->noteSettings[0].settings.volumeDb, -7.0);
}
} // namespace
} // namespace velmora::engine
