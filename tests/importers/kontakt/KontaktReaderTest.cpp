/*
 * Feeds whole Kontakt instruments, mostly built in memory, through KontaktReader and checks the
 * error, name, groups and zones it returns. Legacy input is an XML map in a zlib stream that may
 * lie between unrelated bytes; modern input is a nested container around preset chunks. The tests
 * pin down which error each kind of bad input gives, and how raw volume, pan, tune, sample and
 * loop values become decibels, percent, cents and frames. The error is checked before groups or
 * zones are used, because a failed read may leave them empty.
 */
#include "importers/kontakt/KontaktReader.h"

#include "tests/importers/kontakt/KontaktFixtures.h"
#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace velmora::kontakt
{
namespace
{
using namespace test;
using Result = KontaktReader::Result;

// Expected when the bytes yield neither a legacy program map nor modern preset data. Tests compare
// the full text, and the importer test repeats its first line, so a change of wording must be made
// in both places.
const juce::String containerError =
    "This NKI is neither a readable legacy Kontakt XML map nor a supported modern Kontakt "
    "container.\n\nOnly external sample-map groups and zones can be imported.";
// Expected once a legacy program has been found but does not supply both a group and a usable
// zone.
constexpr const char* legacyError =
    "The Kontakt instrument does not contain a readable legacy group and zone sample map.";

/** Bytes a legacy file might hold before its stream: stray zlib-looking pairs and binary junk. */
const Bytes junk{ 'N', 'I', 0x78, 0x9c, 0x00, 0x78, 0xda, 0xff, 0x78, 0x01, 0x12, 0x78 };

// The attributes go straight behind the tag name, so they must start with a space. The default
// name is padded to show that the reader trims it; an empty string leaves the name out altogether.
juce::String legacyProgram (const juce::String& body, const juce::String& attributes = " name=' Piano '")
{
    return "<?xml version='1.0'?>\n<NiSS_Program" + attributes + ">" + body + "</NiSS_Program>";
}

// Smallest map that reads without error: one unnamed group and one zone with a sample file. The
// zoneBody lands directly under NiSS_Zone, ahead of Sample, and is not escaped, so it must be
// well-formed XML.
juce::String oneZone (const juce::String& zoneBody)
{
    return "<Groups><NiSS_Group/></Groups><Zones><NiSS_Zone>" + zoneBody +
           "<Sample><Parameters><V name='file' value='a.wav'/></Parameters></Sample></NiSS_Zone></Zones>";
}

Result readBytes (const Bytes& bytes)
{
    return KontaktReader::readBytes (block (bytes), "Stem");
}

// Puts junk first, so every test that comes through here also depends on the reader passing over
// false zlib starts.
Result readLegacy (const juce::String& xml)
{
    return readBytes (junk + zlib (xml));
}

// Returns a reference into r, which must therefore be a named result that outlives it. With any
// other number of zones it records a failure and hands back a default Zone, so the caller's next
// expectations fail on plain values instead of indexing an empty vector. ASSERT macros cannot be
// used here, as they need a function returning void.
const Zone& onlyZone (const Result& r)
{
    static const Zone none;
    if (r.zones.size() != 1)
    {
        ADD_FAILURE() << "expected one zone; error: " << r.error;
        return none;
    }
    return r.zones[0];
}

TEST (KontaktReader, FindsTheLegacyMapBehindJunk)
{
    // The first stream unpacks to good XML with the wrong root, so the reader must carry on to the
    // second instead of stopping at the first stream that inflates.
    const auto r =
        readBytes (junk + zlib ("<?xml version='1.0'?><Other/>") + junk + zlib (legacyProgram (oneZone (""))) + junk);
    ASSERT_EQ (r.error, "");
    EXPECT_EQ (r.name, "Piano");
    ASSERT_EQ (r.groups.size(), 1u);
    // An unnamed group is labelled with its index plus one: index 0 gives "Group 1".
    EXPECT_EQ (r.groups[0].name, "Group 1");
    EXPECT_EQ (onlyZone (r).file, "a.wav");

    struct Case
    {
        const char* name;
        Bytes bytes;
        juce::String error;
    };

    // The error tells how far the read came. Streams without an acceptable NiSS_Program document
    // end in containerError, including one with the right root but no XML declaration and one with
    // a DTD. When the program is found but its map is incomplete, legacyError is expected instead.
    const Case cases[] = {
        { "fewer than 3 bytes", Bytes{ 0x78, 0x9c }, containerError },
        { "XML of another root only", junk + zlib ("<?xml version='1.0'?><NiSS_Other/>"), containerError },
        { "text that is not XML", zlib ("<NiSS_Program><Groups/></NiSS_Program>"), containerError },
        { "a DTD", zlib ("<?xml version='1.0'?><!DOCTYPE NiSS_Program SYSTEM 'x.dtd'><NiSS_Program/>"),
          containerError },
        { "groups without zones stop the read", zlib (legacyProgram ("<Groups><NiSS_Group/></Groups>")), legacyError },
        { "zones without groups",
          zlib (
              legacyProgram ("<Zones><NiSS_Zone><Sample><V name='file' value='a.wav'/></Sample></NiSS_Zone></Zones>")),
          legacyError },
        { "a zone without a Sample is skipped",
          zlib (legacyProgram ("<Groups><NiSS_Group/></Groups><Zones><NiSS_Zone/></Zones>")), legacyError },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (readBytes (c.bytes).error, c.error);
    }

    velmora::test::TempFolder temp;
    EXPECT_EQ (KontaktReader().read (temp.getFolder().getChildFile ("none.nki")).error,
               "Kontakt instrument could not be read.");
    // A folder exists but cannot be read as a file, and must give the same message as a missing
    // file.
    EXPECT_EQ (KontaktReader().read (temp.getFolder()).error, "Kontakt instrument could not be read.");
    // Without a name attribute the instrument takes the file name less its extension, here
    // "Named".
    const auto unnamed = zlib (legacyProgram (oneZone (""), ""));
    const auto file = temp.writeBytes ("Named.nki", unnamed.data(), unnamed.size());
    EXPECT_EQ (KontaktReader().read (file).name, "Named");
}

TEST (KontaktReader, LegacyGroupValues)
{
    // Only the Zones part of oneZone is kept, cut off behind its closing Groups tag, so the four
    // groups written here are the only ones in the map.
    const auto r = readLegacy (legacyProgram (
        "<Groups>"
        "<NiSS_Group/>"
        "<NiSS_Group index='-1'><V name='volume' value='0'/><V name='pan' value='0'/><V name='tune' "
        "value='2'/></NiSS_Group>"
        "<NiSS_Group name=' Pads '><Parameters><V name='volume' value='0.5'/><V name='Pan' value='1'/></Parameters>"
        "<V name='pan' value='1'/><V name='tune' value='-1'/></NiSS_Group>"
        "<NiSS_Group><V name='volume' value='abc'/><V name='pan' value='2'/><V name='tune' value='0'/></NiSS_Group>"
        "</Groups>" +
        oneZone ("").fromFirstOccurrenceOf ("</Groups>", false, false)));
    ASSERT_EQ (r.error, "");
    ASSERT_EQ (r.groups.size(), 4u);

    // A group without an index attribute takes its position in the list. The third group shows
    // this best: it gets 2, although the group before it carries -1.
    EXPECT_EQ (r.groups[0].index, 0);
    EXPECT_EQ (r.groups[0].volumeDb, 0.0);
    EXPECT_EQ (r.groups[0].pan, 0.0);

    EXPECT_EQ (r.groups[1].index, -1);
    // The label follows the stored index, not the position: -1 + 1 gives "Group 0".
    EXPECT_EQ (r.groups[1].name, "Group 0");
    // A factor of 0 has no finite decibel value, so silence is represented by the floor of -96.
    EXPECT_EQ (r.groups[1].volumeDb, -96.0);
    // Pan maps 0..1 onto -100..100, so 0 is hard left, 0.5 the centre and 1 hard right.
    EXPECT_EQ (r.groups[1].pan, -100.0);
    // Tune is a frequency ratio: 1200 * log2 (2) is 1200 cents, one octave.
    EXPECT_DOUBLE_EQ (r.groups[1].tuneCents, 1200.0);

    // "Pan" in Parameters does not match "pan" (names are exact), so the direct V child answers.
    EXPECT_EQ (r.groups[2].index, 2);
    EXPECT_EQ (r.groups[2].name, "Pads");
    // 20 * log10 (0.5) is about -6.0206.
    EXPECT_NEAR (r.groups[2].volumeDb, -6.0206, 1e-4);
    EXPECT_EQ (r.groups[2].pan, 100.0);
    // A ratio of -1 has no logarithm, so it counts as no detune; the 0 in the last group is
    // treated alike.
    EXPECT_EQ (r.groups[2].tuneCents, 0.0);

    // Text that is not a number acts like 0 and ends at the floor, whereas a volume that is
    // absent, as in the first group, means 0 dB.
    EXPECT_EQ (r.groups[3].volumeDb, -96.0);
    // A raw pan of 2 would map to 300 and is limited to 100.
    EXPECT_EQ (r.groups[3].pan, 100.0);
    EXPECT_EQ (r.groups[3].tuneCents, 0.0);
}

TEST (KontaktReader, LegacyZoneValuesAndLoops)
{
    struct Case
    {
        const char* name;
        juce::String zoneBody;
        std::function<void (const Zone&)> check;
    };

    // A loop is enabled only with a count of exactly 0 and a positive length; a missing count does
    // not stand for 0. The end is start plus length, 200 + 1000 = 1200, taken after a negative
    // start has been raised: -4 becomes 0, so length 10 ends at 10, not 6. In the last row 2 +
    // 2147483647 no longer fits in 32 bits, and the loop is dropped rather than wrapped.
    const Case cases[] = {
        { "defaults", "",
          [] (const Zone& z)
          {
              EXPECT_EQ (z.groupIndex, 0);
              EXPECT_EQ (z.lowKey, 0);
              EXPECT_EQ (z.highKey, 127);
              EXPECT_EQ (z.lowVelocity, 0);
              EXPECT_EQ (z.highVelocity, 127);
              EXPECT_EQ (z.rootKey, 60);
              EXPECT_EQ (z.sampleStartFrame, 0);
              EXPECT_FALSE (z.sampleEndFrame.has_value());
              EXPECT_FALSE (z.isLoopEnabled);
          } },
        { "values through Parameters",
          "<Parameters><V name='lowKey' value='36'/><V name='highKey' value='200'/><V name='rootKey' value='40.9'/>"
          "<V name='sampleStart' value='-5'/><V name='sampleEnd' value='0'/><V name='zoneVolume' value='2'/>"
          "<V name='zonePan' value='0.25'/><V name='zoneTune' value='0.5'/></Parameters>",
          [] (const Zone& z)
          {
              EXPECT_EQ (z.lowKey, 36);
              EXPECT_EQ (z.highKey, 200); // not clamped here
              // Fractions are cut off, not rounded: 40.9 becomes 40.
              EXPECT_EQ (z.rootKey, 40);
              EXPECT_EQ (z.sampleStartFrame, 0);
              // An end of 0 is a real value and stays set; the next row shows that -1 means no
              // end.
              EXPECT_EQ (z.sampleEndFrame, 0);
              EXPECT_NEAR (z.volumeDb, 6.0206, 1e-4);
              EXPECT_DOUBLE_EQ (z.pan, -50.0);
              EXPECT_DOUBLE_EQ (z.tuneCents, -1200.0);
          } },
        { "sampleEnd -1 is unset", "<V name='sampleEnd' value='-1'/>",
          [] (const Zone& z) { EXPECT_FALSE (z.sampleEndFrame.has_value()); } },
        { "loop with count 0",
          "<Loops><Loop><V name='loopLength' value='1000'/><V name='loopCount' value='0'/><V name='loopStart' "
          "value='200'/></Loop></Loops>",
          [] (const Zone& z)
          {
              EXPECT_TRUE (z.isLoopEnabled);
              EXPECT_EQ (z.loopStartFrame, 200);
              EXPECT_EQ (z.loopEndFrame, 1200);
          } },
        { "loop with count 1",
          "<Loops><Loop><V name='loopLength' value='1000'/><V name='loopCount' value='1'/></Loop></Loops>",
          [] (const Zone& z) { EXPECT_FALSE (z.isLoopEnabled); } },
        { "loop without a count", "<Loops><Loop><V name='loopLength' value='1000'/></Loop></Loops>",
          [] (const Zone& z) { EXPECT_FALSE (z.isLoopEnabled); } },
        { "only the first Loop counts",
          "<Loops><Loop><V name='loopLength' value='0'/><V name='loopCount' value='0'/></Loop>"
          "<Loop><V name='loopLength' value='10'/><V name='loopCount' value='0'/></Loop></Loops>",
          [] (const Zone& z) { EXPECT_FALSE (z.isLoopEnabled); } },
        { "negative start raised to 0",
          "<Loops><Loop><V name='loopLength' value='10'/><V name='loopCount' value='0'/><V name='loopStart' "
          "value='-4'/></Loop></Loops>",
          [] (const Zone& z) { EXPECT_EQ (z.loopEndFrame, 10); } },
        { "a loop end past the 32-bit range is refused",
          "<Loops><Loop><V name='loopLength' value='2147483647'/><V name='loopCount' value='0'/><V name='loopStart' "
          "value='2'/></Loop></Loops>",
          [] (const Zone& z) { EXPECT_FALSE (z.isLoopEnabled); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = readLegacy (legacyProgram (oneZone (c.zoneBody)));
        // Fatal for the whole test, so the rows behind a failing one do not run.
        ASSERT_EQ (r.error, "");
        c.check (onlyZone (r));
    }

    // The reader keeps groupIdx 3 although the map has a single group at index 0; matching zones
    // to groups is left to the importer. The file name also sits directly under Sample here,
    // without the Parameters element that oneZone uses.
    const auto grouped =
        readLegacy (legacyProgram ("<Groups><NiSS_Group/></Groups><Zones><NiSS_Zone groupIdx='3'><Sample><V "
                                   "name='file' value='b.wav'/></Sample></NiSS_Zone></Zones>"));
    EXPECT_EQ (onlyZone (grouped).groupIndex, 3);
}

TEST (KontaktReader, OverlongUtf8IsReplacedNotCopiedPastItsEnd)
{
    // Before the mend each of these wrote past a buffer's end while the reader trimmed the text.
    for (const auto& bytes : tenByteOverlongFiles())
        EXPECT_EQ (readBytes (bytes).error, containerError);

    // Malformed text inside an otherwise good map must not cost the import: the name is repaired
    // and the zone still arrives.
    const auto r = readBytes (junk + legacyWithOverlongForms());
    ASSERT_EQ (r.error, "");
    // EF BF BD is U+FFFD in UTF-8, so the expected name is "P" followed by seven replacement
    // characters.
    EXPECT_EQ (r.name, juce::String::fromUTF8 ("P\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"))
        << "each byte of an overlong form is one replacement character";
    EXPECT_EQ (onlyZone (r).file, "a.wav");
}

TEST (KontaktReader, ReadsModernContainers)
{
    // The file name appears only in the file list, so finding it in the zone proves that the zone
    // was resolved through that list.
    const auto preset = fileList61 ({ path ({ segment (4, "a.wav") }) }) +
                        test::program ("Modern", { groupElement ("G") }, { zoneElement (0, {}) });
    const auto inner = item (dataChunk (preset));
    // The outer item holds the inner one in compressed form, together with its unpacked size, so
    // the reader must unpack and then parse a second container level to reach the preset.
    const auto file = item (compressedItemChunk (literalsOnly (inner, 2), (std::uint32_t) inner.size()));

    const auto r = readBytes (file);
    ASSERT_EQ (r.error, "");
    EXPECT_EQ (r.name, "Modern");
    EXPECT_EQ (onlyZone (r).file, "a.wav");

    // A well-formed container without preset data counts as an unknown file, while one whose data
    // cannot be read as a preset gets a message of its own.
    EXPECT_EQ (readBytes (item (emptyChunk())).error, containerError); // no preset data
    EXPECT_EQ (readBytes (item (dataChunk (textBytes ("x")))).error,
               "The modern Kontakt preset contains an unsupported group or zone structure.");
}
} // namespace
} // namespace velmora::kontakt
