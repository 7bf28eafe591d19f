/*
 * Checks copying a group, or a whole instrument, out of one SFZ document and pasting it into
 * another. A copy becomes a snapshot with an optional group header, the regions with their samples
 * spelled out, the default path in force at each region, and the source file. Pasting then uses
 * that file and those paths to decide whether samples stay relative or become absolute, and the
 * paste mode decides whether the group joins the end or takes over the target's place in its
 * round-robin family. Each test builds its own documents, so only the constant texts are shared.
 */
#include "sfz/editing/SfzGroupClipboard.h"

#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzParser.h"
#include "sfz/document/SfzWriter.h"
#include "tests/support/SfzDocumentChecks.h"
#include "tests/support/SfzTextFixture.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::sfz
{
namespace
{
using test::print;
using test::printed;

// The snapshot as text: its group header (or "no group") and each region with its default path.
juce::String describe (const SfzGroupClipboardSnapshot& snapshot)
{
    // The snapshot is put back together as a document so that the shared block printer can be used
    // on it. A snapshot with neither header nor regions comes out as "no group", an empty line and
    // "paths".
    SfzDocument document;
    if (snapshot.groupBlock)
        document.blocks.push_back (*snapshot.groupBlock);
    juce::String paths;
    for (const auto& region : snapshot.regions)
    {
        document.blocks.push_back (region.block);
        paths << " [" << region.defaultPath << "]";
    }
    return (snapshot.groupBlock ? "" : "no group\n") + test::describeBlocks (document, false) + "\npaths" + paths;
}

// Parsing text gives the document no file of its own, so it is set afterwards. Pasting compares
// the files of both sides, which makes this value decide how samples are written.
SfzDocument parseAt (const juce::String& sfz, const juce::File& file)
{
    auto document = test::parseSfzText (sfz);
    document.sourceFile = file;
    return document;
}

// The second control block stands in the middle of Strings without ending it: the region with
// key=64 still belongs to the group but has b/ as its path. One region under Brass is labelled
// strings to tell lookup by label from lookup by position.
const char* const strings = "<control>\ndefault_path=a/\n<global>\nsample=global.wav volume=-6\n"
                            "<group>\ngroup_label=Strings sample=group.wav\n<region>\nkey=60\n"
                            "<region>\nsample=own.wav key=62\n<control>\ndefault_path=b/\n<region>\nkey=64\n"
                            "<group>\ngroup_label=Brass\n<region>\nkey=70\n<region>\ngroup_label=strings key=72\n"
                            "<group>\ngroup_label=Winds\n<region>\nkey=80";

// A missing sample is filled in from the group, then from the global block: keys 60 and 64 get
// group.wav, while key 62 keeps own.wav. Only the sample is carried down this way; the global
// volume=-6 does not appear in the snapshot.
TEST (SfzGroupClipboard, CopiesAGroupByLabelWithExplicitSamplesAndDefaultPaths)
{
    const auto document = parseAt (strings, juce::File ("/lib/inst.sfz"));
    // Lookup ignores case and outer spaces. The snapshot keeps the name as it was asked for,
    // trimmed, so the second pass yields STRINGS and not the label in the document.
    for (const auto* name : { "strings", "  STRINGS " })
    {
        const auto snapshot = SfzGroupClipboard::copyGroup (document, name);
        ASSERT_TRUE (snapshot.has_value()) << name;
        EXPECT_EQ (snapshot->groupName, juce::String (name).trim());
        EXPECT_EQ (snapshot->sourceFile, juce::File ("/lib/inst.sfz"));
        // The region under Brass labelled strings comes along and takes the global sample (Brass has
        // none); its path is the last default_path before it.
        EXPECT_EQ (describe (*snapshot), "<group> | group_label=Strings | sample=group.wav\n"
                                         "<region> | key=60 | sample=group.wav\n"
                                         "<region> | sample=own.wav | key=62\n"
                                         "<region> | key=64 | sample=group.wav\n"
                                         "<region> | group_label=strings | key=72 | sample=global.wav\n"
                                         "paths [a/] [a/] [b/] [b/]");
    }

    // A blank name gives no snapshot, while an unknown name gives one without header or regions. A
    // caller that needs something to paste has to tell the two apart.
    EXPECT_FALSE (SfzGroupClipboard::copyGroup (document, "").has_value());
    EXPECT_FALSE (SfzGroupClipboard::copyGroup (document, "   ").has_value());
    EXPECT_EQ (describe (*SfzGroupClipboard::copyGroup (document, "Nothing")), "no group\n\npaths");
}

// The number counts group headers from 1, so 2 is Brass. The region labelled strings is taken here
// because it stands under that header, whatever its label says; number 9 is past the three groups
// and gives an empty snapshot.
TEST (SfzGroupClipboard, CopiesAGroupByIdentityPosition)
{
    const auto document = parseAt (strings, {});
    EXPECT_EQ (describe (*SfzGroupClipboard::copyGroup (document, "__velmora_group_2")),
               "<group> | group_label=Brass\n<region> | key=70 | sample=global.wav\n"
               "<region> | group_label=strings | key=72 | sample=global.wav\npaths [b/] [b/]");
    EXPECT_EQ (describe (*SfzGroupClipboard::copyGroup (document, "__velmora_group_9")), "no group\n\npaths");
}

// The new header is made of the global opcodes and the trimmed name. The header of X is not
// copied, so its tune=5 appears neither in the new group nor in the regions.
TEST (SfzGroupClipboard, CopiesAWholeInstrumentAsOneGroup)
{
    const auto document = parseAt ("<global>\nvolume=-6 ampeg_release=1\n<control>\ndefault_path=s/\n"
                                   "<group>\ngroup_label=X tune=5\n<region>\nsample=a.wav\n<region>\nsample=b.wav",
                                   {});
    EXPECT_EQ (describe (*SfzGroupClipboard::copyWholeInstrumentAsGroup (document, " Kit ")),
               "<group> | volume=-6 | ampeg_release=1 | group_label=Kit\n<region> | sample=a.wav\n"
               "<region> | sample=b.wav\npaths [s/] [s/]");

    // Without a single region there is nothing to copy, even though the global block has opcodes;
    // a blank name is refused as well.
    EXPECT_FALSE (SfzGroupClipboard::copyWholeInstrumentAsGroup (parseAt ("<global>\nvolume=-6", {}), "Kit"));
    EXPECT_FALSE (SfzGroupClipboard::copyWholeInstrumentAsGroup (document, " "));
}

// The group carries family links and a position, and the region repeats a position and adds
// lorand, so both levels have something to strip.
const char* const linked = "<group>\ngroup_label=Hit brevont_rr_group=hits brevont_rr_family=f brevont_rr_copy=1 "
                           "seq_position=2 seq_length=2\n<region>\nsample=/s/hit.wav seq_position=2 lorand=0";

// An appended copy that kept its links would be a second member at position 2 of a cycle of 2. All
// family, sequence and random opcodes therefore go, from the header and from the region.
TEST (SfzGroupClipboard, AppendLeavesTheFamilyBehind)
{
    const auto source = parseAt (linked, juce::File ("/a/inst.sfz"));
    auto destination = parseAt ("<group>\ngroup_label=Keep\n<region>\nsample=/s/k.wav", juce::File ("/a/inst.sfz"));
    const auto snapshot = SfzGroupClipboard::copyGroup (source, "Hit").value();

    ASSERT_TRUE (SfzGroupClipboard::pasteGroup (destination, snapshot, " Hit 2 ", "", SfzGroupPasteMode::append));
    EXPECT_EQ (print (destination), printed ("<group>\ngroup_label=Keep\n<region>\nsample=/s/k.wav\n"
                                             "<group>\ngroup_label=Hit 2\n<region>\nsample=/s/hit.wav"));
    EXPECT_EQ (test::findIndexInvariantBreak (destination), juce::String());

    // Taken after the successful paste, so the two refusals below are compared with a document
    // that already holds Hit 2.
    const auto before = print (destination);
    EXPECT_FALSE (SfzGroupClipboard::pasteGroup (destination, snapshot, "  ", "", SfzGroupPasteMode::append));
    // The snapshot is const, so the blank name goes into a copy. A snapshot without a group name
    // is refused even when the new name is valid.
    auto unnamed = snapshot;
    unnamed.groupName = " ";
    EXPECT_FALSE (SfzGroupClipboard::pasteGroup (destination, unnamed, "X", "", SfzGroupPasteMode::append));
    EXPECT_EQ (print (destination), before);
}

// The new group takes the links, position 2 and length 2 from the group it replaces. Its own
// seq_position=7 is dropped from header and region, since a 7 left on the region would override
// the 2.
TEST (SfzGroupClipboard, ReplaceTakesTheTargetsPlaceInItsFamily)
{
    const auto source = parseAt ("<group>\ngroup_label=New seq_position=7\n<region>\nsample=/s/n.wav seq_position=7",
                                 juce::File ("/a/inst.sfz"));
    // Group B is split by a global and a control block. Both of its regions must go, but the two
    // blocks between them stay because they also affect what follows, here group C.
    auto destination = parseAt (
        "<group>\ngroup_label=A brevont_rr_group=l seq_position=1 seq_length=2\n<region>\nsample=/s/a.wav\n"
        "<group>\ngroup_label=B brevont_rr_group=l brevont_rr_family=fam seq_position=2 seq_length=2\n"
        "<region>\nsample=/s/b1.wav\n<global>\nvolume=-1\n<control>\ndefault_path=x/\n<region>\nsample=/s/b2.wav\n"
        "<group>\ngroup_label=C\n<region>\nsample=/s/c.wav",
        juce::File ("/a/inst.sfz"));
    const auto snapshot = SfzGroupClipboard::copyGroup (source, "New").value();

    ASSERT_TRUE (SfzGroupClipboard::pasteGroup (destination, snapshot, "B new", "b", SfzGroupPasteMode::replace));
    EXPECT_EQ (
        print (destination),
        printed ("<group>\ngroup_label=A brevont_rr_group=l seq_position=1 seq_length=2\n<region>\nsample=/s/a.wav\n"
                 "<group>\ngroup_label=B new brevont_rr_family=fam brevont_rr_group=l seq_position=2 "
                 "seq_length=2\n<region>\nsample=/s/n.wav\n<global>\nvolume=-1\n<control>\ndefault_path=x/\n"
                 "<group>\ngroup_label=C\n<region>\nsample=/s/c.wav"));
}

TEST (SfzGroupClipboard, ReplaceOfAMissingTargetAppends)
{
    const auto source = parseAt ("<group>\ngroup_label=New\n<region>\nsample=/s/n.wav", juce::File ("/a/inst.sfz"));
    auto destination = parseAt ("<group>\ngroup_label=A\n<region>\nsample=/s/a.wav", juce::File ("/a/inst.sfz"));
    const auto snapshot = SfzGroupClipboard::copyGroup (source, "New").value();

    // Neither target exists: no group has that label, and position 5 is past the only group. Each
    // pass pastes into a fresh copy, so destination still holds just A for the replacement after
    // the loop.
    for (const auto* target : { "Missing", "__velmora_group_5" })
    {
        auto copy = destination;
        ASSERT_TRUE (SfzGroupClipboard::pasteGroup (copy, snapshot, "New", target, SfzGroupPasteMode::replace));
        EXPECT_EQ (print (copy), printed ("<group>\ngroup_label=A\n<region>\nsample=/s/a.wav\n"
                                          "<group>\ngroup_label=New\n<region>\nsample=/s/n.wav"))
            << target;
    }

    // By identity the whole group at that position goes, its header and regions.
    ASSERT_TRUE (
        SfzGroupClipboard::pasteGroup (destination, snapshot, "New", "__velmora_group_1", SfzGroupPasteMode::replace));
    EXPECT_EQ (print (destination), printed ("<group>\ngroup_label=New\n<region>\nsample=/s/n.wav"));
}

// A paste into the same file keeps relative samples as they are: they are then read under the
// default_path in force where they land, which in a document with several control blocks may name
// another file. Rare, and kept so.
TEST (SfzGroupClipboard, SamplesAreMadeAbsoluteOnlyForAnotherFile)
{
    test::TempFolder first, second;
    // The SFZ files on disk only give the documents real paths; the text that is parsed comes from
    // the strings below.
    const auto sourceFile = first.writeText ("lib/piano.sfz", "<group>");
    // Four bytes are not playable audio, but the test only looks at the path and whether the file
    // exists.
    first.writeText ("lib/samples/c4.wav", "RIFF");
    const auto destinationFile = second.writeText ("other/mine.sfz", "<group>");

    const auto source =
        parseAt ("<control>\ndefault_path=samples/\n<group>\ngroup_label=Piano\n<region>\nsample=c4.wav", sourceFile);
    const auto snapshot = SfzGroupClipboard::copyGroup (source, "Piano").value();

    // Same file as the source, so c4.wav stays as written even though the snapshot remembers
    // samples/ as its path.
    auto same = parseAt ("<group>\ngroup_label=X", sourceFile);
    ASSERT_TRUE (SfzGroupClipboard::pasteGroup (same, snapshot, "Piano", "", SfzGroupPasteMode::append));
    EXPECT_EQ (same.blocks.back().getLastOpcodeValue ("sample"), "c4.wav");

    const auto expected = first.getFolder().getChildFile ("lib/samples/c4.wav");
    // A document without a file has no folder to resolve against and is treated like another file.
    // The absolute path joins the source's folder lib, its default path samples/ and c4.wav.
    for (const auto& file : { destinationFile, juce::File() })
    {
        auto other = parseAt ("<group>\ngroup_label=X", file);
        ASSERT_TRUE (SfzGroupClipboard::pasteGroup (other, snapshot, "Piano", "", SfzGroupPasteMode::append));
        EXPECT_EQ (other.blocks.back().getLastOpcodeValue ("sample"), expected.getFullPathName());
    }

    // The pasted document plays the copied file from its own folder.
    auto pasted =
        parseAt ("<control>\ndefault_path=elsewhere/\n<group>\ngroup_label=X\n<region>\nsample=x.wav", destinationFile);
    // The pasted region lands under default_path=elsewhere/, which must not be put in front of an
    // absolute sample path.
    ASSERT_TRUE (SfzGroupClipboard::pasteGroup (pasted, snapshot, "Piano", "", SfzGroupPasteMode::append));
    const auto compiled = SfzCompiler().compile (pasted);
    // The region already there comes first, so the pasted one is at index 1. The size is asserted
    // beforehand because reading past the end would be undefined.
    ASSERT_EQ (compiled.regions.size(), 2u);
    EXPECT_EQ (compiled.regions[1].sampleFile, expected);
    EXPECT_TRUE (compiled.regions[1].sampleFile.existsAsFile());
}
} // namespace
} // namespace velmora::sfz
