/*
 * Imports whole presets from a temporary folder and checks the SFZ blocks that result: a group
 * block followed by one region block for each sample that was found. Sample files have to be
 * written before the import, because a sample that cannot be found is left out with a warning.
 * Most tests go through the fixture, which wraps group XML in a preset beside those files and
 * compares the opcodes as text. The later tests cover sample lookup, the warnings for parts that
 * are not imported, and .dslibrary archives.
 */
#include "importers/decent/DecentSamplerSampleMapImporter.h"

#include "tests/importers/decent/DecentZipFixture.h"
#include "tests/support/SfzBlockFixture.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::decent
{
namespace
{
using Result = DecentSamplerSampleMapImporter::Result;
using velmora::test::describeOpcodes;

// GoogleTest builds a new fixture object for each test, so files written by one test are not seen
// by the next.
class DecentSamplerSampleMapImporterTest : public ::testing::Test
{
protected:
    velmora::test::TempFolder temp;
    // Must stay declared after temp, since members are initialised in order of declaration and
    // this one calls it.
    juce::File folder = temp.getFolder();

    // Writes the preset into the same folder as the samples, which is what lets a relative sample
    // path resolve.
    Result importPreset (const juce::String& groups, const juce::String& name = "Kit.dspreset") const
    {
        const auto preset = temp.writeText (name, "<DecentSampler><groups>" + groups + "</groups></DecentSampler>");
        return DecentSamplerSampleMapImporter().importFile (preset);
    }

    juce::String path (const juce::String& relative) const { return folder.getChildFile (relative).getFullPathName(); }

    /** The region's opcodes after "sample" and "region_label", which every region has. */
    static juce::String regionExtras (const sfz::SfzBlock& region)
    {
        // Works on a copy because removing opcodes changes the block.
        auto copy = region;
        copy.removeOpcodes ({ "sample", "region_label" });
        return describeOpcodes (copy);
    }
};

TEST_F (DecentSamplerSampleMapImporterTest, MinimalPresetWritesOnlyLabelsAndTheSamplePath)
{
    // One letter is no audio, yet the import succeeds without a warning: the sample only has to
    // exist as a file.
    temp.writeText ("a.wav", "x");
    const auto r = importPreset ("<group><sample path='a.wav'/></group>");

    ASSERT_EQ (r.error, "");
    EXPECT_EQ (r.name, "Kit");
    EXPECT_EQ (r.document.sourceFile, folder.getChildFile ("Kit.dspreset"));
    // One group and one region. It is an ASSERT because the lines below index both blocks.
    ASSERT_EQ (r.document.blocks.size(), 2u);
    EXPECT_EQ (r.document.blocks[0].type, sfz::SfzHeaderType::group);
    EXPECT_EQ (describeOpcodes (r.document.blocks[0]), "group_label=Group 1\n");
    EXPECT_EQ (r.document.blocks[1].type, sfz::SfzHeaderType::region);
    // Key range, velocity, volume and the rest sit at their defaults and so write nothing. The
    // label is the file name without its extension.
    EXPECT_EQ (describeOpcodes (r.document.blocks[1]), "sample=" + path ("a.wav") + "\nregion_label=a\n");
    EXPECT_EQ (r.warnings, "");
}

TEST_F (DecentSamplerSampleMapImporterTest, GroupAndRegionOpcodesDifferFromTheirDefaults)
{
    temp.writeText ("a.wav", "x");

    struct Case
    {
        const char* group;         // attributes of the group element
        const char* sample;        // attributes of its sample element (path a.wav added)
        const char* groupOpcodes;  // after group_label
        const char* regionOpcodes; // after sample and region_label
    };

    // In the third row the tuning adds up to 0.25 + 1 = 1.25 semitones, written as 125 cents, the
    // volume to -6 - 3 = -9 dB, and the pan to 50 + 70 = 120, which is limited to 100. In the
    // fourth, -6 dB and 6 dB cancel to 0, the default, so no opcode is written. Sustain turns from
    // a fraction into percent: 0.5 gives 50 and 1.5 is limited to 100.
    const Case cases[] = {
        // A group's level, pan and tuning add to its samples' own, on the regions.
        { "groupTuning='0.5' volume='1'", "", "", "tune=50.000\n" },
        { "groupTuning='0' volume='-3dB' pan='-20'", "", "", "volume=-3.000\npan=-20.000\n" },
        { "volume='-6dB' pan='50' groupTuning='0.25'", "volume='-3dB' pan='70' tuning='1'", "",
          "tune=125.000\nvolume=-9.000\npan=100.000\n" },
        { "volume='-6dB'", "volume='6dB'", "", "" },
        { "trigger='release'", "", "", "trigger=release\n" },
        { "trigger='Release'", "trigger='attack'", "", "" },
        // Envelope stages as given, the sample's over the group's.
        { "attack='0.01' release='2'", "sustain='0.5'", "",
          "ampeg_attack=0.010\nampeg_sustain=50.000\nampeg_release=2.000\n" },
        { "release='2' sustain='1.5'", "release='0.5' decay='1'", "",
          "ampeg_decay=1.000\nampeg_sustain=100.000\nampeg_release=0.500\n" },
        { "", "volume='0.5'", "", "volume=-6.021\n" },
        { "", "volume='-6dB' tuning='0.25' pan='15'", "", "tune=25.000\nvolume=-6.000\npan=15.000\n" },
        { "", "pitchKeyTrack='0' rootNote='60'", "", "pitch_keytrack=0\n" },
        { "", "loNote='36' hiNote='48' loVel='1' hiVel='100' rootNote='40'", "",
          "lokey=36\nhikey=48\nlovel=1\nhivel=100\npitch_keycenter=40\n" },
        { "", "start='10' end='10'", "", "offset=10\n" },
        { "", "end='0'", "", "" },
        { "", "start='10' end='20.4'", "", "offset=10\nend=20\n" },
        { "", "start='-5' end='10'", "", "end=10\n" },
        { "", "loopEnabled='true' loopStart='100' loopEnd='100'", "", "" },
        { "", "loopEnabled='true' loopStart='100' loopEnd='200'", "",
          "loop_mode=loop_continuous\nloop_start=100\nloop_end=200\n" },
        { "", "loopEnabled='false' loopStart='100' loopEnd='200'", "", "" },
        { "", "trigger='release'", "", "trigger=release\n" },
        { "", "trigger='attack'", "", "" },
        { "", "trigger='legatoish'", "", "" },
        { "seqMode='round_robin' seqLength='3' seqPosition='2'", "", "", "seq_length=3\nseq_position=2\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.group) + " / " + c.sample);
        const auto r =
            importPreset (juce::String ("<group ") + c.group + "><sample path='a.wav' " + c.sample + "/></group>");
        ASSERT_EQ (r.error, "");
        ASSERT_EQ (r.document.blocks.size(), 2u);

        auto group = r.document.blocks[0];
        group.removeOpcode ("group_label");
        // Expected empty in each row: what the group element sets ends up on its region, not on
        // the group block.
        EXPECT_EQ (describeOpcodes (group), c.groupOpcodes);
        // Ranges that hold nothing are dropped: an end at or before the start writes no end, and a
        // loop from 100 to 100 writes no loop opcodes at all. A negative start writes no offset,
        // but the end beside it is kept. An unknown trigger writes nothing.
        EXPECT_EQ (regionExtras (r.document.blocks[1]), c.regionOpcodes);
    }
}

TEST_F (DecentSamplerSampleMapImporterTest, RandomGroupsBecomeLanesOfEqualWidth)
{
    temp.writeText ("a.wav", "x");
    struct Case
    {
        const char* name;
        const char* group;
        const char* samples;
        // A lone "-" stands for a region that has neither opcode.
        std::vector<juce::String> lanes; // "lorand-hirand" per region
    };
    // With n samples sharing a key range, each gets 1/n of the range from 0 to 1, and neighbours
    // meet at the same value. In the second row key 1 has two samples and so two halves, while the
    // only one on key 2 needs no opcodes. Length 4 and position 2 give (2 - 1) / 4 = 0.25 up to 2
    // / 4 = 0.5. A sample set to "always" is not counted, so the other two get halves and not
    // thirds.
    const Case cases[] = {
        { "three samples on the same keys", "seqMode='random'",
          "<sample path='a.wav'/><sample path='a.wav'/><sample path='a.wav'/>",
          { "0.000000-0.333333", "0.333333-0.666667", "0.666667-1.000000" } },
        { "lanes count per key range", "seqMode='random'",
          "<sample path='a.wav' loNote='1' hiNote='1'/><sample path='a.wav' loNote='2' hiNote='2'/>"
          "<sample path='a.wav' loNote='1' hiNote='1'/>",
          { "0.000000-0.500000", "-", "0.500000-1.000000" } },
        { "positions in a sequence give the lane", "seqMode='random'",
          "<sample path='a.wav' seqMode='random' seqLength='4' seqPosition='2'/>", { "0.250000-0.500000" } },
        { "a sample may opt out", "seqMode='random'",
          "<sample path='a.wav'/><sample path='a.wav' seqMode='always'/><sample path='a.wav'/>",
          { "0.000000-0.500000", "-", "0.500000-1.000000" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = importPreset (juce::String ("<group ") + c.group + ">" + c.samples + "</group>");
        ASSERT_EQ (r.error, "");
        std::vector<juce::String> lanes;
        for (const auto& block : r.document.blocks)
            if (block.type == sfz::SfzHeaderType::region)
            {
                lanes.push_back (block.getLastOpcodeValue ("lorand") + "-" + block.getLastOpcodeValue ("hirand"));
                // In SFZ a region has to meet all of its conditions to play, so sequence opcodes
                // beside the random range would silence it on some of its turns.
                EXPECT_FALSE (block.hasOpcode ("seq_length") || block.hasOpcode ("seq_position"));
            }
        EXPECT_EQ (lanes, c.lanes);
    }
}

TEST_F (DecentSamplerSampleMapImporterTest, OneWarningNamesThePartsNotImported)
{
    temp.writeText ("a.wav", "x");
    // Each row is the preset's body and the expected warning. The parts are named in a fixed
    // order, not the document's: ui comes first in the second row's XML but last in its text.
    // Effects inside a group count as well.
    const std::pair<const char*, const char*> cases[] = {
        { "<groups><group><sample path='a.wav'/></group></groups>", "" },
        { "<ui width='812'/><effects><effect type='reverb'/></effects>"
          "<groups><group><sample path='a.wav'/></group></groups><midi/>",
          "Not imported from the Decent Sampler preset: effects, MIDI mappings, UI.\n" },
        { "<groups><group><effects/><sample path='a.wav'/></group></groups><modulators/>",
          "Not imported from the Decent Sampler preset: effects, modulators.\n" },
    };

    for (const auto& [body, warning] : cases)
    {
        SCOPED_TRACE (body);
        // Written directly because importPreset would put these parts inside the groups element.
        const auto preset = temp.writeText ("Parts.dspreset", juce::String ("<DecentSampler>") + body + "</DecentSampler>");
        const auto r = DecentSamplerSampleMapImporter().importFile (preset);
        ASSERT_EQ (r.error, "");
        EXPECT_EQ (r.warnings, warning);
    }
}

TEST_F (DecentSamplerSampleMapImporterTest, SampleLookupAndMissingSamples)
{
    temp.writeText ("Samples/Kick.wav", "x");
    temp.writeText ("Deep/Er/Snare.wav", "x");
    temp.writeText ("Hat.wav", "x");
    temp.writeText ("Presets/Tom.wav", "x");

    // Lies beside the temporary folder, not in it, and the Uuid keeps runs at the same time from
    // sharing it.
    const auto outside = temp.getFolder().getChildFile ("../velmora-decent-outside-" + juce::Uuid().toString());
    outside.getChildFile ("Linked.wav").create();
    // Has to succeed for the test to mean anything: without the link, Linked.wav would be missing
    // anyway and the row would prove nothing about following links.
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("Link"), true));

    const auto r = importPreset ("<group name='Drums'>"
                                 "<sample path='Samples\\Kick.wav'/>"   // backslashes: found by the search
                                 "<sample path='Old/Place/Snare.wav'/>" // moved: found by the search
                                 "<sample path='C:\\Kits\\Hat.wav'/>"   // bare name beside the preset
                                 "<sample path='" +
                                 path ("Presets/Tom.wav") +
                                 "'/>"                         // absolute
                                 "<sample path='*.wav'/>"      // no wildcard meaning
                                 "<sample path='Linked.wav'/>" // links are not followed
                                 "<sample path='Samples'/>"    // a folder is not a sample
                                 "</group>");
    ASSERT_EQ (r.error, "");
    // The group and the four samples that were found; the other three give a warning and no
    // region.
    ASSERT_EQ (r.document.blocks.size(), 5u);
    EXPECT_EQ (r.document.blocks[1].getLastOpcodeValue ("sample"), path ("Samples/Kick.wav"));
    EXPECT_EQ (r.document.blocks[2].getLastOpcodeValue ("sample"), path ("Deep/Er/Snare.wav"));
    EXPECT_EQ (r.document.blocks[3].getLastOpcodeValue ("sample"), path ("Hat.wav"));
    EXPECT_EQ (r.document.blocks[4].getLastOpcodeValue ("sample"), path ("Presets/Tom.wav"));
    EXPECT_EQ (r.warnings, "Drums: sample not found: *.wav\nDrums: sample not found: Linked.wav\n"
                           "Drums: sample not found: Samples\n");
    // Outside the temporary folder, so it has to be removed here.
    outside.deleteRecursively();

    const auto missing =
        importPreset ("<group name='A'><sample path='x.wav'/><sample/></group><group><sample path=' y.wav '/></group>");
    EXPECT_EQ (missing.error, "No Decent Sampler sample-map regions could be imported.");
    // The sample without a path comes second in the XML but first in the warnings, because the
    // reader reports it before any file is looked up. The group number and the trimmed y.wav come
    // from the reader too.
    EXPECT_EQ (missing.warnings,
               "A: sample without a path was skipped.\nA: sample not found: x.wav\nGroup 2: sample not found: y.wav\n");

    // The reader accepts an empty group, so it is the importer that refuses a preset without
    // regions.
    const auto bad = importPreset ("<group/>", "Bad.dspreset");
    EXPECT_EQ (bad.error, "No Decent Sampler sample-map regions could be imported.");
}

TEST_F (DecentSamplerSampleMapImporterTest, LibrariesAreExtractedFirstInAnyLetterCase)
{
    // The upper-case extension is the point: it must still be taken as a library.
    const auto library = folder.getChildFile ("Strings.DSLIBRARY");
    test::ZipFixture()
        .add ("Strings/Strings.dspreset",
              "<DecentSampler><groups><group><sample path='Samples/a.wav'/></group></groups></DecentSampler>")
        .add ("Strings/Samples/a.wav")
        .writeTo (library);

    const auto r = DecentSamplerSampleMapImporter().importFile (library);
    ASSERT_EQ (r.error, "");
    EXPECT_EQ (r.name, "Strings");
    EXPECT_EQ (r.document.sourceFile, folder.getChildFile ("Strings.dspreset"));
    ASSERT_EQ (r.document.blocks.size(), 2u);
    EXPECT_EQ (r.document.blocks[1].getLastOpcodeValue ("sample"), path ("Samples/a.wav"));

    // Has the right extension but is no ZIP archive, so the import fails with the library's
    // message and leaves the document without blocks.
    const auto notZip = temp.writeText ("Other.dslibrary", "plain text");
    const auto failed = DecentSamplerSampleMapImporter().importFile (notZip);
    EXPECT_EQ (failed.error, "The selected .dslibrary file is not a readable Decent Sampler library archive.");
    EXPECT_TRUE (failed.document.blocks.empty());

    EXPECT_EQ (DecentSamplerSampleMapImporter().importFile (folder.getChildFile ("none.dspreset")).error,
               "Decent Sampler preset was not found.");
}
} // namespace
} // namespace velmora::decent
