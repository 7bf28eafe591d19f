/*
 * Runs the full import from an NKI file on disk to an SFZ document and compares the resulting
 * blocks, warnings and errors. Each test first creates the sample files in a temporary folder,
 * then writes the instrument beside them and imports it, because zones are kept only if their
 * sample is found on disk. The document lists each group block followed by the regions of the
 * zones that carry its index. Values equal to their default produce no opcode, so the expected
 * texts also show what must be left out.
 */
#include "importers/kontakt/KontaktSampleMapImporter.h"

#include "tests/importers/kontakt/KontaktFixtures.h"
#include "tests/support/SfzBlockFixture.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::kontakt
{
namespace
{
using Result = KontaktSampleMapImporter::Result;
using velmora::test::describeOpcodes;

// Parameters become direct children of the zone, so V elements and Loops both work. Attributes
// must begin with a space, and nothing is escaped, so the file name must not contain XML special
// characters.
juce::String zoneXml (const juce::String& file, const juce::String& parameters = {},
                      const juce::String& attributes = {})
{
    return "<NiSS_Zone" + attributes + ">" + parameters + "<Sample><V name='file' value='" + file +
           "'/></Sample></NiSS_Zone>";
}

class KontaktSampleMapImporterTest : public ::testing::Test
{
protected:
    velmora::test::TempFolder temp;
    // Initialised from temp, so it has to be declared after it: members are built in declaration
    // order.
    juce::File folder = temp.getFolder();

    // The instrument is written as Kit.nki in the temporary folder on each call, so the samples a
    // test expects to be found must be there before this runs.
    Result importLegacy (const juce::String& groups, const juce::String& zones) const
    {
        const auto bytes = test::zlib ("<?xml version='1.0'?><NiSS_Program name='Kit'><Groups>" + groups +
                                       "</Groups><Zones>" + zones + "</Zones></NiSS_Program>");
        return KontaktSampleMapImporter().importFile (temp.writeBytes ("Kit.nki", bytes.data(), bytes.size()));
    }

    // Regions store absolute paths, so the expected values are built from the same folder.
    juce::String path (const juce::String& relative) const { return folder.getChildFile (relative).getFullPathName(); }

    // Removes the two opcodes that every imported region carries, leaving those that depend on the
    // zone's values. It works on a copy, since the block belongs to the result under test.
    static juce::String extras (const sfz::SfzBlock& region)
    {
        auto copy = region;
        copy.removeOpcodes ({ "sample", "region_label" });
        return describeOpcodes (copy);
    }
};

TEST_F (KontaktSampleMapImporterTest, GroupAndRegionOpcodes)
{
    temp.writeText ("a.wav", "x");

    // Everything is at its default here, so the group has only its label and the region only its
    // sample and label; the region label is the file name without its extension.
    const auto neutral = importLegacy ("<NiSS_Group name='Keys'/>", zoneXml ("a.wav"));
    ASSERT_EQ (neutral.error, "");
    EXPECT_EQ (neutral.name, "Kit");
    EXPECT_EQ (neutral.document.sourceFile, folder.getChildFile ("Kit.nki"));
    ASSERT_EQ (neutral.document.blocks.size(), 2u);
    EXPECT_EQ (describeOpcodes (neutral.document.blocks[0]), "group_label=Keys\n");
    EXPECT_EQ (describeOpcodes (neutral.document.blocks[1]), "sample=" + path ("a.wav") + "\nregion_label=a\n");

    // The raw values go through the reader's conversions and are written with three decimals: 0.5
    // becomes -6.0206 dB and then -6.021, pan 0.25 becomes -50.000, and ratio 2 becomes 1200.000
    // cents.
    const auto loudGroup = importLegacy (
        "<NiSS_Group><V name='volume' value='0.5'/><V name='pan' value='0.25'/><V name='tune' value='2'/></NiSS_Group>",
        zoneXml ("a.wav"));
    EXPECT_EQ (describeOpcodes (loudGroup.document.blocks[0]),
               "group_label=Group 1\nvolume=-6.021\npan=-50.000\ntune=1200.000\n");

    struct Case
    {
        const char* parameters;
        const char* opcodes;
    };

    // Key values are passed on unclamped, even 200 and -3. An end is written only if it lies past
    // the start: 100 to 100 gives just the offset, 100 to 101 gives both. The loop end is 10 + 90
    // = 100. The comparison includes the order of opcodes, which for regions puts tune ahead of
    // volume and pan, unlike in groups.
    const Case cases[] = {
        { "<V name='lowKey' value='36'/><V name='highKey' value='200'/><V name='lowVelocity' value='1'/>"
          "<V name='highVelocity' value='100'/><V name='rootKey' value='-3'/>",
          "lokey=36\nhikey=200\nlovel=1\nhivel=100\npitch_keycenter=-3\n" },
        { "<V name='zoneVolume' value='0'/><V name='zonePan' value='0.25'/><V name='zoneTune' value='0.5'/>",
          "tune=-1200.000\nvolume=-96.000\npan=-50.000\n" },
        { "<V name='sampleStart' value='100'/><V name='sampleEnd' value='100'/>", "offset=100\n" },
        { "<V name='sampleStart' value='100'/><V name='sampleEnd' value='101'/>", "offset=100\nend=101\n" },
        { "<Loops><Loop><V name='loopStart' value='10'/><V name='loopLength' value='90'/><V name='loopCount' "
          "value='0'/></Loop></Loops>",
          "loop_mode=loop_continuous\nloop_start=10\nloop_end=100\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameters);
        const auto r = importLegacy ("<NiSS_Group/>", zoneXml ("a.wav", c.parameters));
        ASSERT_EQ (r.error, "");
        ASSERT_EQ (r.document.blocks.size(), 2u);
        // Block 0 is the group, so the single region is block 1.
        EXPECT_EQ (extras (r.document.blocks[1]), c.opcodes);
    }
}

TEST_F (KontaktSampleMapImporterTest, ZonesFollowTheirGroupsIndex)
{
    temp.writeText ("a.wav", "x");
    temp.writeText ("b.wav", "x");

    // Groups keep their order in the file, and each one collects every zone with its index. Both
    // groups with index 5 therefore receive a.wav, the zone without groupIdx falls to index 0, and
    // the zone of group 7 matches nothing: three groups and three regions make six blocks.
    const auto r = importLegacy (
        "<NiSS_Group index='5' name='Five'/><NiSS_Group index='0' name='Zero'/><NiSS_Group index='5' name='Again'/>",
        zoneXml ("a.wav", {}, " groupIdx='5'") + zoneXml ("b.wav", {}, " groupIdx='7'") + zoneXml ("b.wav"));
    ASSERT_EQ (r.error, "");
    ASSERT_EQ (r.document.blocks.size(), 6u);
    EXPECT_EQ (r.document.blocks[0].getLastOpcodeValue ("group_label"), "Five");
    EXPECT_EQ (r.document.blocks[1].getLastOpcodeValue ("sample"), path ("a.wav"));
    EXPECT_EQ (r.document.blocks[2].getLastOpcodeValue ("group_label"), "Zero");
    EXPECT_EQ (r.document.blocks[3].getLastOpcodeValue ("sample"), path ("b.wav"));
    EXPECT_EQ (r.document.blocks[4].getLastOpcodeValue ("group_label"), "Again");
    EXPECT_EQ (r.document.blocks[5].getLastOpcodeValue ("sample"), path ("a.wav"));
    EXPECT_EQ (r.warnings, ""); // the zone of group 7 is dropped silently
}

TEST_F (KontaktSampleMapImporterTest, SampleLookupAndMissingSamples)
{
    temp.writeText ("Samples/Sub/a.wav", "x");
    temp.writeText ("Deep/Er/b.wav", "x");
    temp.writeText ("c.wav", "x");

    // Four of the six zones find a file, which gives one group block and four regions. The sample
    // c.wav is not in a Kits folder, so it too is found by its name alone.
    const auto r = importLegacy ("<NiSS_Group name='G'/>",
                                 zoneXml ("Samples\\Sub\\a.wav")        // relative, backslashes
                                     + zoneXml ("Old\\Gone\\b.wav")     // moved: found by name below the folder
                                     + zoneXml ("Disk:/Kits/c.wav")     // a volume prefix is not absolute
                                     + zoneXml (path ("Deep/Er/b.wav")) // absolute
                                     + zoneXml ("*.wav")                // no wildcard meaning
                                     + zoneXml ("Samples"));            // a folder is not a sample
    ASSERT_EQ (r.error, "");
    ASSERT_EQ (r.document.blocks.size(), 5u);
    EXPECT_EQ (r.document.blocks[1].getLastOpcodeValue ("sample"), path ("Samples/Sub/a.wav"));
    EXPECT_EQ (r.document.blocks[2].getLastOpcodeValue ("sample"), path ("Deep/Er/b.wav"));
    EXPECT_EQ (r.document.blocks[3].getLastOpcodeValue ("sample"), path ("c.wav"));
    EXPECT_EQ (r.document.blocks[4].getLastOpcodeValue ("sample"), path ("Deep/Er/b.wav"));
    // Each warning is a line of its own, led by the group's label and showing the sample name as
    // stored, with its backslashes.
    EXPECT_EQ (r.warnings, "G: sample not found: *.wav\nG: sample not found: Samples\n");

    // An import without regions is an error, yet the name, the warnings and the group block are
    // still returned, so the caller can tell the user which samples were missing.
    const auto missing = importLegacy ("<NiSS_Group name='G'/>", zoneXml ("x\\one.wav") + zoneXml ("two.wav"));
    EXPECT_EQ (missing.error, "No Kontakt zone regions could be imported.");
    EXPECT_EQ (missing.warnings, "G: sample not found: x\\one.wav\nG: sample not found: two.wav\n");
    EXPECT_EQ (missing.name, "Kit");
    EXPECT_EQ (missing.document.blocks.size(), 1u);

    // The reader's message is passed on unchanged. It spans several lines, and only the first is
    // compared here.
    const auto unreadable = KontaktSampleMapImporter().importFile (temp.writeText ("Bad.nki", "plain text"));
    EXPECT_EQ (unreadable.error.upToFirstOccurrenceOf ("\n", false, false),
               "This NKI is neither a readable legacy Kontakt XML map nor a supported modern Kontakt container.");
    // When the reader itself fails, the document stays untouched: no blocks and no source file,
    // unlike the case above where only the samples were missing.
    EXPECT_TRUE (unreadable.document.blocks.empty());
    EXPECT_EQ (unreadable.document.sourceFile, juce::File());
}
} // namespace
} // namespace velmora::kontakt
