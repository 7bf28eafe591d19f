/*
 * Runs the Korg readers and the KMP importer on files that KorgWriter builds, and checks error
 * texts, decoded fields and the finished sample map. The reader tests hand bytes straight to
 * KmpReader, while the importer tests need files on disk, so KorgFolder writes them to a temporary
 * folder first. Failures come back as text in the result, with an empty string for success, so
 * tests assert on the error before they index regions or samples. Expected texts are compared
 * whole, so a change of wording or opcode order in the importer shows up here.
 */
#include "importers/korg/KmpReader.h"
#include "importers/korg/KmpSampleMapImporter.h"
#include "importers/korg/KorgChunks.h"
#include "tests/importers/korg/KorgTestFiles.h"
#include "tests/support/BlockOpcodeText.h"
#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace velmora::test;
using velmora::korg::KmpReader;
using velmora::korg::KmpSampleMapImporter;
using Record = KorgWriter::Record;
using SampleSpec = KorgWriter::SampleSpec;

// The name is not opened as a file; it is what the expected error texts begin with.
KmpReader::KmpResult readKmp (const std::vector<std::uint8_t>& bytes)
{
    return KmpReader().readMultisampleBytes (bytes.data(), bytes.size(), "multi.kmp");
}

KmpReader::KsfResult readKsf (const std::vector<std::uint8_t>& bytes)
{
    return KmpReader().readSampleBytes (bytes.data(), bytes.size(), "s.ksf");
}

// The message tells how far reading got: no whole chunk header, a chunk cut short, a missing or
// short MSP1, a region list that does not fit its count, or a readable list with nothing to
// import.
TEST (KorgChunks, ContainerErrors)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* error;
    };
    // The MSP1 data is 18 bytes long and its size field sits at offset 4, after the id. Writing 19
    // there declares one byte more than follows.
    auto oneShort = KorgWriter().chunk ("MSP1", KorgWriter::msp1 ("x", 1)).out;
    oneShort.putBe (4, 19, 4);
    // The two-letter id needs the explicit length 4, or std::string would stop at the first zero.
    // In the short list, a count of 2 asks for 36 bytes and one 18-byte record is given. The last
    // case has a well-formed list, but neither slot names a file to import; the skipped name is in
    // lower case here and in capitals in the next test, so its case must not matter.
    const Case cases[] = {
        { "fewer than 8 bytes", { 'M', 'S', 'P', '1', 0, 0, 0 }, "multi.kmp contains no Korg chunks." },
        { "a chunk one byte short", oneShort.bytes, "multi.kmp contains a truncated Korg chunk." },
        { "an id of two letters matches nothing",
          KorgWriter()
              .chunk (std::string ("MS\0\0", 4), KorgWriter::msp1 ("x", 1))
              .chunk ("RLP1", KorgWriter::rlp1 ({ {} }))
              .out.bytes,
          "multi.kmp is not a supported KMP multisample." },
        { "a header under 18 bytes",
          KorgWriter().chunk ("MSP1", std::vector<std::uint8_t> (17)).chunk ("RLP1", {}).out.bytes,
          "multi.kmp is not a supported KMP multisample." },
        { "no regions", KorgWriter().chunk ("MSP1", KorgWriter::msp1 ("x", 0)).chunk ("RLP1", {}).out.bytes,
          "multi.kmp has an invalid KMP region list." },
        { "a list shorter than its count",
          KorgWriter().chunk ("MSP1", KorgWriter::msp1 ("x", 2)).chunk ("RLP1", KorgWriter::rlp1 ({ {} })).out.bytes,
          "multi.kmp has an invalid KMP region list." },
        { "only skipped slots",
          KorgWriter::multisample ("x", { { 60, 40, 0, 0, 64, "skippedsampl" }, { 60, 127, 0, 0, 64, "Internal 12" } }),
          "multi.kmp does not reference importable KSF samples." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (readKmp (c.bytes).error, c.error);
    }

    velmora::test::TempFolder folder;
    EXPECT_EQ (KmpReader().readMultisample (folder.getFolder().getChildFile ("gone.kmp")).error,
               "Could not read gone.kmp");
}

TEST (KmpReader, RegionsTakeTheirKeysFromThePreviousTop)
{
    // Records hold just a top key, so each region starts one above the previous top. A covers 0 to
    // 40. The skipped slot would start at 41 with a top of 30, is raised to 41 and still uses up
    // that key, so C starts at 42. D runs from 81 to 127, and E would start at 128. The final 1 is
    // the MSP1 attribute that rules out the second start.
    const auto result = readKmp (KorgWriter::multisample ("  Grand  ",
                                                          { { 0x80 | 48, 40, 0xF6, 0x9D, 200, "A.KSF" },
                                                            { 60, 30, 0, 0, 0, "SKIPPEDSAMPL" },
                                                            { 60, 80, 0, 0, 64, "C.KSF" },
                                                            { 60, 127, 0, 0, 64, "D.KSF" },
                                                            { 60, 127, 0, 0, 64, "E.KSF" } },
                                                          1));
    ASSERT_EQ (result.error, "");
    EXPECT_EQ (result.name, "Grand");
    EXPECT_FALSE (result.secondStartUsable);
    ASSERT_EQ (result.regions.size(), 3u); // the skipped slot and the region past key 127 are left out

    const auto& a = result.regions[0];
    EXPECT_EQ (a.sampleFileName, "A.KSF");
    EXPECT_EQ (std::tie (a.bottomKey, a.topKey, a.rootKey), std::make_tuple (0, 40, 48));
    // The root byte 0x80 | 48 carries two things: the high bit turns keyboard tracking off and the
    // low seven bits are key 48.
    EXPECT_FALSE (a.keyboardTracking);
    // Tune and level are signed bytes: 0xF6 is 246 - 256 = -10 and 0x9D is 157 - 256 = -99.
    EXPECT_EQ (a.tune, -10);
    EXPECT_EQ (a.level, -99);
    // Pan is an offset from the centre value 64. Here 200 - 64 = 136, which is held to 100.
    EXPECT_EQ (a.panOffset, 100);
    EXPECT_EQ (std::tie (result.regions[1].bottomKey, result.regions[1].topKey), std::make_tuple (42, 80));
    EXPECT_EQ (std::tie (result.regions[2].bottomKey, result.regions[2].topKey), std::make_tuple (81, 127));
    EXPECT_EQ (result.regions[1].panOffset, 0);
}

TEST (KmpReader, ATopKeyBelowTheBottomGivesOneKey)
{
    // The second record's top of 30 lies below its bottom of 41, so it keeps the single key 41.
    // The third must then start at 42, from the corrected top; going by the stored 30 would make
    // it overlap the first.
    const auto result = readKmp (KorgWriter::multisample (
        "x", { { 60, 40, 0, 0, 64, "a" }, { 60, 30, 0, 0, 64, "b" }, { 60, 80, 0, 0, 64, "c" } }));
    ASSERT_EQ (result.regions.size(), 3u);
    EXPECT_EQ (std::tie (result.regions[1].bottomKey, result.regions[1].topKey), std::make_tuple (41, 41));
    EXPECT_EQ (std::tie (result.regions[2].bottomKey, result.regions[2].topKey), std::make_tuple (42, 80));
}

TEST (KmpReader, SamplesDecodeAndTheirEncodingsAreChecked)
{
    SampleSpec sixteen;
    sixteen.frames = { (std::int16_t) 0x8000, 0x7FFF, 0 };
    // The largest 24-bit start is read as 0. Length is not what decides this: the second start of
    // 700 is kept with three frames, and the importer cases below get offset=500 from four.
    sixteen.start = 0xFFFFFF;
    sixteen.secondStart = 700;
    sixteen.loopStart = 10;
    sixteen.loopEnd = 20;
    sixteen.attributes = 0x20;
    const auto s = readKsf (KorgWriter::sample (sixteen));
    ASSERT_EQ (s.error, "");
    EXPECT_EQ (s.name, "Sample");
    ASSERT_EQ (s.audio.getNumSamples(), 3);
    // Samples are divided by 32768, so 0x8000 gives exactly -1 and 0x7FFF stays just under 1. Both
    // results fit a float exactly, which is why EXPECT_EQ can compare them.
    EXPECT_EQ (s.audio.getSample (0, 0), -1.0f);
    EXPECT_EQ (s.audio.getSample (0, 1), 32767.0f / 32768.0f);
    EXPECT_EQ (s.sampleStart, 0);
    EXPECT_EQ (s.secondStart, 700);
    // Attribute bit 0x20 rules out the second start, yet its value is still reported above.
    EXPECT_FALSE (s.secondStartUsable);
    EXPECT_TRUE (s.loopOn);
    EXPECT_EQ (s.sampleRate, 48000.0);

    // Eight-bit frames are signed and divided by 128: -128 gives -1 and 64 gives 0.5.
    SampleSpec eight;
    eight.bits = 8;
    eight.frames = { -128, 64 };
    const auto e = readKsf (KorgWriter::sample (eight));
    ASSERT_EQ (e.error, "");
    EXPECT_EQ (e.audio.getSample (0, 0), -1.0f);
    EXPECT_EQ (e.audio.getSample (0, 1), 0.5f);

    struct Case
    {
        const char* name;
        std::function<void (SampleSpec&)> edit;
    };
    // Each edit changes one field of a spec that otherwise decodes, so the refusal comes from that
    // field. KorgWriter writes 16-bit words for 24-bit too, and the same frames for stereo, so the
    // payload does not follow the declared format.
    const Case unsupported[] = {
        { "24-bit", [] (SampleSpec& x) { x.bits = 24; } },
        { "stereo", [] (SampleSpec& x) { x.channels = 2; } },
        { "compressed", [] (SampleSpec& x) { x.attributes = 0x10; } },
        { "one frame", [] (SampleSpec& x) { x.frames = { 1 }; } },
        { "rate 0", [] (SampleSpec& x) { x.sampleRate = 0; } },
    };
    for (const auto& c : unsupported)
    {
        SCOPED_TRACE (c.name);
        SampleSpec spec;
        c.edit (spec);
        EXPECT_EQ (readKsf (KorgWriter::sample (spec)).error, "s.ksf uses an unsupported KSF audio encoding.");
    }

    // More frames declared than the chunk holds are refused before anything is allocated.
    auto bytes = KorgWriter::sample ({});
    // The default sample ends with its 4-byte frame count and four 16-bit frames, 8 bytes, so the
    // count starts 12 bytes before the end.
    ByteBuilder edit{ bytes };
    edit.putBe (bytes.size() - 8 - 4, 0x7ffffff0u, 4);
    EXPECT_EQ (readKsf (edit.bytes).error, "s.ksf uses an unsupported KSF audio encoding.");

    // SMP1 is one byte short of the 32 that KorgWriter::sample writes, while SMD1 has its full
    // 12-byte header and no frames.
    EXPECT_EQ (readKsf (KorgWriter()
                            .chunk ("SMP1", std::vector<std::uint8_t> (31))
                            .chunk ("SMD1", std::vector<std::uint8_t> (12))
                            .out.bytes)
                   .error,
               "s.ksf is not an uncompressed KSF sample.");

    // The loop end lies after the loop start, so attribute bit 0x80 alone turns the loop off.
    SampleSpec loopOff;
    loopOff.loopEnd = 50;
    loopOff.attributes = 0x80;
    EXPECT_FALSE (readKsf (KorgWriter::sample (loopOff)).loopOn);
}

/** A folder of multisamples and samples, imported through the importer. */
struct KorgFolder
{
    TempFolder folder;

    juce::File write (const juce::String& path, const std::vector<std::uint8_t>& bytes) const
    {
        return folder.writeBytes (path, bytes.data(), bytes.size());
    }

    // An empty relative path gives the folder itself without a closing slash, which the outline
    // and tilde tests below count on.
    juce::String path (const juce::String& relative) const
    {
        return folder.getFolder().getChildFile (relative).getFullPathName();
    }
};

TEST (KmpSampleMapImporter, RegionOpcodesFollowTheRecordAndTheSample)
{
    struct Case
    {
        const char* name;
        Record record;
        std::function<void (SampleSpec&)> sample;
        std::uint8_t msp1Attributes;
        const char* region;
    };
    const auto noSampleEdit = [] (SampleSpec&) {};
    // Opcodes appear when a value differs from the default: top key 127, root 60, tune 0 and pan
    // 64 add nothing. Level 99 gives 6.0206 dB, which is 20 * log10 (2), and level -99 gives -96
    // dB. Pan 30 gives 30 - 64 = -34. An empty sample name makes the label fall back to the file
    // name.
    const Case cases[] = {
        { "defaults",
          { 60, 127, 0, 0, 64, "a.ksf" },
          [] (SampleSpec& s) { s.name = ""; },
          0,
          "sample=<dir>/Imported Korg Samples/piano/a.ksf region_label=a.ksf" },
        { "every record field",
          { 0x80 | 48, 100, 5, 99, 30, "a.ksf" },
          noSampleEdit,
          0,
          "sample=<dir>/Imported Korg Samples/piano/a.ksf region_label=Sample hikey=100 pitch_keycenter=48 tune=5 "
          "volume=6.020600 pan=-34 pitch_keytrack=0" },
        { "level -99",
          { 60, 127, 0, 0x9D, 64, "a.ksf" },
          noSampleEdit,
          0,
          "sample=<dir>/Imported Korg Samples/piano/a.ksf region_label=Sample volume=-96.000000" },
        { "the second start when both allow it",
          { 60, 127, 0, 0, 64, "a.ksf" },
          [] (SampleSpec& s)
          {
              // The second start of 800 wins over 500 as long as neither side refuses it: MSP1
              // attribute 1 and sample attribute 0x20 each do so in the next two cases.
              s.start = 500;
              s.secondStart = 800;
          },
          0,
          "sample=<dir>/Imported Korg Samples/piano/a.ksf region_label=Sample offset=800" },
        { "the start when the multisample refuses the second",
          { 60, 127, 0, 0, 64, "a.ksf" },
          [] (SampleSpec& s)
          {
              s.start = 500;
              s.secondStart = 800;
          },
          1,
          "sample=<dir>/Imported Korg Samples/piano/a.ksf region_label=Sample offset=500" },
        { "the start when the sample refuses the second",
          { 60, 127, 0, 0, 64, "a.ksf" },
          [] (SampleSpec& s)
          {
              s.start = 500;
              s.secondStart = 800;
              s.attributes = 0x20;
          },
          0,
          "sample=<dir>/Imported Korg Samples/piano/a.ksf region_label=Sample offset=500" },
        { "a loop",
          { 60, 127, 0, 0, 64, "a.ksf" },
          [] (SampleSpec& s)
          {
              s.loopStart = 1;
              s.loopEnd = 3;
          },
          0,
          "sample=<dir>/Imported Korg Samples/piano/a.ksf region_label=Sample loop_mode=loop_continuous loop_start=1 "
          "loop_end=3" },
        { "a loop ending at its start",
          { 60, 127, 0, 0, 64, "a.ksf" },
          [] (SampleSpec& s)
          {
              // A loop needs its end after its start; with both at 3, no loop opcodes are written
              // at all, not even a loop mode.
              s.loopStart = 3;
              s.loopEnd = 3;
          },
          0,
          "sample=<dir>/Imported Korg Samples/piano/a.ksf region_label=Sample" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KorgFolder dir;
        SampleSpec spec;
        c.sample (spec);
        dir.write ("a.ksf", KorgWriter::sample (spec));
        // The file is piano and the multisample inside is Piano, so the expected texts show which
        // is used: the sample folder takes the file name, the group label the inner name.
        const auto kmp = dir.write ("piano.kmp", KorgWriter::multisample ("Piano", { c.record }, c.msp1Attributes));

        const auto result = KmpSampleMapImporter().importFiles ({ kmp });
        ASSERT_EQ (result.error, "");
        const auto& document = result.sampleMap.document;
        ASSERT_EQ (document.blocks.size(), 2u);
        EXPECT_EQ (document.blocks[0].getLastOpcodeValue ("group_label"), "Piano");
        EXPECT_EQ (blockOpcodeText (document.blocks[1], dir.folder.getFolder()), c.region);
        ASSERT_EQ (result.sampleMap.samples.size(), 1u);
        EXPECT_EQ (result.sampleMap.samples[0].path, dir.path ("Imported Korg Samples/piano/a.ksf"));
        EXPECT_EQ (result.sampleMap.samples[0].audio.getNumSamples(), (int) spec.frames.size());
    }
}

TEST (KmpSampleMapImporter, MultisamplesBecomeGroupsAndMissingSamplesWarn)
{
    KorgFolder dir;
    // The records hold bare file names, and the samples lie beside the multisample, in a folder of
    // its name and two folders down. The last one exists at x/secret.ksf, yet a name holding a
    // path must be reported as not found. That name fills the 12-byte field exactly.
    dir.write ("near.ksf", KorgWriter::sample ({}));
    dir.write ("strings/sub.ksf", KorgWriter::sample ({}));
    dir.write ("elsewhere/deeper/deep.ksf", KorgWriter::sample ({}));
    dir.write ("bad.ksf", KorgWriter::sample ({ "x", 0, 0, 0, 0, 48000, 0x10 }));
    dir.write ("x/secret.ksf", KorgWriter::sample ({}));
    const auto piano = dir.write (
        "piano.kmp",
        KorgWriter::multisample ("Piano", { { 60, 40, 0, 0, 64, "near.ksf" }, { 60, 127, 0, 0, 64, "gone.ksf" } }));
    // The empty multisample name makes the group label and the warnings fall back to the file
    // name, strings.
    const auto strings =
        dir.write ("strings.kmp", KorgWriter::multisample ("", { { 60, 20, 0, 0, 64, "sub.ksf" },
                                                                 { 60, 40, 0, 0, 64, "deep.ksf" },
                                                                 { 60, 60, 0, 0, 64, "bad.ksf" },
                                                                 { 60, 127, 0, 0, 64, "x/secret.ksf" } }));
    const auto broken = dir.write ("broken.kmp", { 1, 2, 3 });

    // Blocks and warnings follow the order of this list, and the first file becomes the source
    // file. The broken file adds a warning but does not stop the piano after it.
    const auto result = KmpSampleMapImporter().importFiles ({ strings, broken, piano });
    ASSERT_EQ (result.error, "");
    const auto& map = result.sampleMap;
    EXPECT_EQ (map.instrumentName, "Imported KMP Sample Maps");
    EXPECT_EQ (map.document.sourceFile, strings);

    // Cutting the temporary folder off each path leaves text that is the same on every run.
    juce::StringArray outline;
    for (const auto& block : map.document.blocks)
        outline.add (block.type == velmora::sfz::SfzHeaderType::group
                         ? "group:" + block.getLastOpcodeValue ("group_label")
                         : block.getLastOpcodeValue ("sample").replace (dir.path (""), ""));
    EXPECT_EQ (outline.joinIntoString (" "),
               "group:strings /Imported Korg Samples/strings/sub.ksf /Imported Korg Samples/strings/deep.ksf "
               "group:Piano /Imported Korg Samples/piano/near.ksf");
    EXPECT_EQ (map.samples.size(), 3u);
    EXPECT_EQ (result.warnings, "strings: bad.ksf uses an unsupported KSF audio encoding.\n"
                                "strings: sample not found: x/secret.ksf\n"
                                "broken.kmp contains no Korg chunks.\n"
                                "Piano: sample not found: gone.ksf\n");
    EXPECT_EQ (map.warnings, result.warnings);

    // A single file gives its own name to the instrument instead of the general title.
    const auto single = KmpSampleMapImporter().importFiles ({ piano });
    EXPECT_EQ (single.sampleMap.instrumentName, "piano");
    EXPECT_EQ (single.sampleMap.samples.size(), 1u);
}

// JUCE takes a leading "~" for a home folder: "~root.ksf" would be looked for as root's, and a name
// that is no user's would leave a sample path relative to the working folder.
TEST (KmpSampleMapImporter, ASampleNameBeginningWithATildeIsAFileBesideTheMultisample)
{
    KorgFolder dir;
    // The path is joined as text because getChildFile, which path() uses, would take the leading
    // tilde for a home folder. Joined this way it starts with the folder and the tilde is an
    // ordinary character.
    const auto folder = dir.path ("");
    juce::File (folder + "/~old.ksf").replaceWithData (KorgWriter::sample ({}).data(), KorgWriter::sample ({}).size());
    const auto kmp = dir.write ("piano.kmp", KorgWriter::multisample ("Piano", { { 60, 127, 0, 0, 64, "~old.ksf" } }));

    const auto result = KmpSampleMapImporter().importFiles ({ kmp });
    ASSERT_EQ (result.error, "");
    ASSERT_EQ (result.sampleMap.samples.size(), 1u);
    EXPECT_EQ (result.sampleMap.samples[0].path, folder + "/Imported Korg Samples/piano/~old.ksf");
}

TEST (KmpSampleMapImporter, NothingImported)
{
    KorgFolder dir;
    EXPECT_EQ (KmpSampleMapImporter().importFiles ({}).error, "No KMP files were selected.");

    // The multisample itself reads well, but its one sample is absent. The import then fails as a
    // whole and still hands back the warning that says why.
    const auto kmp = dir.write ("piano.kmp", KorgWriter::multisample ("Piano", { { 60, 127, 0, 0, 64, "gone.ksf" } }));
    const auto result = KmpSampleMapImporter().importFiles ({ kmp });
    EXPECT_EQ (result.error, "No KMP sample-map regions could be imported.");
    EXPECT_EQ (result.warnings, "Piano: sample not found: gone.ksf\n");
    ASSERT_EQ (result.sampleMap.document.blocks.size(), 1u); // the group header stays
}
} // namespace
