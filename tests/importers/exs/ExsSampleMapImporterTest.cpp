/*
 * Tests the EXS reader and the importer built on it, using instrument files that ExsWriter puts
 * together chunk by chunk. The first two tests hand bytes straight to the reader and check the
 * decoded zones and samples, or the error. The others write an .exs into a temporary folder
 * through ExsFolder and check the SFZ blocks, warnings and sample paths. A zone names its sample
 * by position among the sample chunks, counted from 0, so the order of the sample calls matters.
 */
#include "importers/exs/ExsSampleMapImporter.h"
#include "tests/importers/exs/ExsTestFiles.h"
#include "tests/support/BlockOpcodeText.h"
#include "tests/support/TestCaseName.h"
#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace velmora::test;
using velmora::exs::Reader;
using velmora::exs::SampleMapImporter;
using velmora::sfz::SfzHeaderType;
using Zone = ExsWriter::ZoneSpec;
using Sample = ExsWriter::SampleSpec;

Reader::Result readExs (const ExsWriter& writer)
{
    return Reader().readBytes (writer.bytes().data(), writer.bytes().size(), "stem");
}

TEST (ExsReader, ReadsZonesAndSamplesInEitherByteOrder)
{
    // The same values are checked in both byte orders, so a field read without swapping shows up
    // in one of the two runs.
    for (const bool bigEndian : { false, true })
    {
        SCOPED_TRACE (bigEndian ? "big-endian" : "little-endian");
        ExsWriter writer;
        writer.bigEndian = bigEndian;
        Zone zone;
        zone.name = "Piano C3";
        // Sets three flags at once: 1 is one-shot, 2 turns pitch tracking off, and 4 is reverse.
        // Tracking is therefore expected to be false below.
        zone.flags = 0x07;
        // Above the highest MIDI key, so it is read as 127; the same goes for the high key.
        zone.rootKey = 200;
        // These bytes are signed: 0xF6 is 246 - 256 = -10, 0x80 is -128 and 0xFD is -3.
        zone.fineTune = 0xF6;
        zone.pan = 0x80;
        zone.volume = 0xFD;
        zone.lowKey = 36;
        zone.highKey = 200;
        zone.lowVelocity = 10;
        zone.highVelocity = 90;
        // The reader hands a negative start on as it is; leaving it out is up to the importer.
        zone.start = -5;
        // Does not fit into 16 bits, so reading only half of the field would be noticed.
        zone.end = 70000;
        zone.loopStart = 100;
        zone.loopEnd = 60000;
        zone.loopFlags = 1;
        // Points at the second sample chunk, the one with the names checked below.
        zone.sampleIndex = 1;
        writer.instrument ("Grand").zone (zone).sample ({}).sample ({ "chunk.wav", "/Samples", "piano.aif", 680 });

        const auto result = readExs (writer);
        ASSERT_EQ (result.error, "");
        EXPECT_EQ (result.instrumentName, "Grand");
        ASSERT_EQ (result.zones.size(), 1u);
        const auto& z = result.zones[0];
        EXPECT_EQ (z.name, "Piano C3");
        EXPECT_TRUE (z.oneShot);
        EXPECT_FALSE (z.pitchTracking);
        EXPECT_TRUE (z.reverse);
        EXPECT_EQ (z.rootKey, 127);
        EXPECT_EQ (z.fineTune, -10);
        EXPECT_EQ (z.pan, -128);
        EXPECT_EQ (z.volume, -3);
        EXPECT_EQ (std::tie (z.lowKey, z.highKey, z.lowVelocity, z.highVelocity), std::make_tuple (36, 127, 10, 90));
        EXPECT_EQ (std::tie (z.sampleStart, z.sampleEnd, z.loopStart, z.loopEnd),
                   std::make_tuple (-5, 70000, 100, 60000));
        EXPECT_TRUE (z.loopEnabled);
        EXPECT_EQ (z.sampleIndex, 1);
        ASSERT_EQ (result.samples.size(), 2u);
        EXPECT_EQ (result.samples[1].name, "chunk.wav");
        EXPECT_EQ (result.samples[1].path, "/Samples");
        EXPECT_EQ (result.samples[1].fileName, "piano.aif");
    }
}

TEST (ExsReader, ChunkSizesAndMalformedFiles)
{
    struct Case
    {
        const char* name;
        // Called inside the loop, so each row builds its bytes from a fresh writer.
        std::function<std::vector<std::uint8_t>()> build;
        const char* error;
        // Zero for the rows with an error: chunks that were read before the fault are not handed
        // out.
        std::size_t zones, samples;
        // Left empty where the name does not matter; the loop then skips that check.
        const char* fileName = "";
    };

    // Returns the writer it was given, so it can be chained, and that writer must outlive the
    // chain.
    const auto zoneAndSample = [] (ExsWriter& w) -> ExsWriter& { return w.zone ({}).sample ({}); };
    const Case cases[] = {
        { "83 bytes", [] { return std::vector<std::uint8_t> (83, 0); }, "Could not read EXS instrument.", 0, 0 },
        { "the high bit of the size's second byte is not size",
          [&]
          {
              ExsWriter w;
              zoneAndSample (w);
              // Taken whole, 0x8060 would be 32864 bytes, far more than the file has. Without the
              // high bit the size is 0x60, or 96, and the sample after the zone is still found.
              w.out.bytes[5] = 0x80; // the zone's size bytes become 0x60 0x80
              return w.bytes();
          },
          "", 1, 1 },
        { "big-endian sample of 680 bytes reads its file name",
          []
          {
              ExsWriter w;
              w.bigEndian = true;
              return w.zone ({}).sample ({ "chunk.wav", "/x", "file.wav", 680 }).bytes();
          },
          "", 1, 1, "file.wav" },
        { "big-endian sample of 600 bytes takes the chunk name",
          []
          {
              // Same sample as in the row before, but the shorter body does not reach far enough
              // for the file name, so the chunk's own name stands in.
              ExsWriter w;
              w.bigEndian = true;
              return w.zone ({}).sample ({ "chunk.wav", "/x", "file.wav", 600 }).bytes();
          },
          "", 1, 1, "chunk.wav" },
        { "a 95-byte zone is passed over",
          []
          {
              // One byte short of the 96 that a zone needs. It is skipped without an error, and
              // the full-sized zone after it is the one counted.
              Zone small;
              small.bodySize = 95;
              return ExsWriter().zone (small).zone ({}).sample ({}).bytes();
          },
          "", 1, 1 },
        { "a bad magic after valid chunks",
          [] { return ExsWriter().zone ({}).sample ({}).chunk (1, "x", {}, "XBOS").bytes(); },
          "Invalid EXS chunk header.", 0, 0 },
        { "a last chunk cut short",
          [&]
          {
              ExsWriter w;
              // A copy, so cutting off its last byte leaves the writer alone.
              auto bytes = zoneAndSample (w).bytes();
              bytes.resize (bytes.size() - 1);
              return bytes;
          },
          "EXS file ends inside a chunk.", 0, 0 },
        { "a trailing fragment under 84 bytes is ignored",
          [&]
          {
              ExsWriter w;
              auto bytes = zoneAndSample (w).bytes();
              // 83 bytes cannot hold another chunk header of 84, so reading ends there without
              // looking at their content.
              bytes.resize (bytes.size() + 83, 0xff);
              return bytes;
          },
          "", 1, 1 },
        { "zones without samples", [] { return ExsWriter().zone ({}).bytes(); },
          "EXS instrument does not contain sample references.", 0, 0 },
        { "samples without zones", [] { return ExsWriter().instrument ("x").sample ({}).bytes(); },
          "EXS instrument does not contain importable zones.", 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = c.build();
        const auto result = Reader().readBytes (bytes.data(), bytes.size(), "stem");
        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (result.zones.size(), c.zones);
        EXPECT_EQ (result.samples.size(), c.samples);
        if (*c.fileName != 0 && ! result.samples.empty())
            EXPECT_EQ (result.samples[0].fileName, c.fileName);
    }
}

/** An instrument folder with the given sample files, and the importer run over an .exs written into it. */
struct ExsFolder
{
    TempFolder folder;

    // Four bytes are enough, as the importer only looks for the file and does not decode it.
    juce::File writeSample (const juce::String& relativePath) const { return folder.writeText (relativePath, "RIFF"); }

    SampleMapImporter::Result import (const ExsWriter& writer, const juce::String& name = "inst.exs") const
    {
        const auto file = folder.writeBytes (name, writer.bytes().data(), writer.bytes().size());
        return SampleMapImporter().importFile (file);
    }
};

struct RegionCase
{
    const char* name;
    Zone zone;
    // The region's opcodes in order, with <dir> in place of the temporary folder.
    const char* region;
    const char* warnings;
};

// Takes the zone by value, so the caller's own stays unchanged and {} can be passed for a default
// one.
Zone withRange (Zone z, std::uint8_t low, std::uint8_t high)
{
    z.lowKey = low;
    z.highKey = high;
    return z;
}

// Starts from the writer's default zone, so a row lists only what differs. That default writes
// nothing but the sample and its label.
Zone edited (std::function<void (Zone&)> edit)
{
    Zone z;
    edit (z);
    return z;
}

const RegionCase regionCases[] = {
    { "a one-key zone", withRange ({}, 36, 36), "sample=<dir>/a.wav region_label=Zone lokey=36 hikey=36", "" },
    { "every value differs",
      edited (
          [] (Zone& z)
          {
              z.flags = 2;
              z.rootKey = 48;
              // Signed bytes again: 0xFB gives tune=-5 and, below, 0xFA gives volume=-6.
              z.fineTune = 0xFB;
              z.volume = 0xFA;
              z.pan = 20;
              z.lowVelocity = 0;
              z.highVelocity = 100;
              z.start = 10;
              z.end = 5000;
          }),
      "sample=<dir>/a.wav region_label=Zone lovel=0 hivel=100 pitch_keycenter=48 tune=-5 volume=-6 pan=20 offset=10 "
      "end=5000 pitch_keytrack=0",
      "" },
    { "a negative start is no offset, an end before the start no end",
      edited (
          [] (Zone& z)
          {
              z.start = -40;
              // Lies before the start of -40 and so cannot be a usable end.
              z.end = -50;
          }),
      "sample=<dir>/a.wav region_label=Zone", "" },
    { "one-shot with loop points",
      edited (
          [] (Zone& z)
          {
              // One-shot wins over the loop: the points 10 and 90 are valid but are not written.
              z.flags = 1;
              z.loopFlags = 1;
              z.loopStart = 10;
              z.loopEnd = 90;
          }),
      "sample=<dir>/a.wav region_label=Zone loop_mode=one_shot", "" },
    { "a loop",
      edited (
          [] (Zone& z)
          {
              z.loopFlags = 1;
              z.loopStart = 10;
              z.loopEnd = 90;
          }),
      "sample=<dir>/a.wav region_label=Zone loop_mode=loop_continuous loop_start=10 loop_end=90", "" },
    { "a reversed loop",
      edited (
          [] (Zone& z)
          {
              // Reverse together with a usable loop warns about the loop's direction. The next row
              // has a loop from 50 to 50, which is empty, so no loop is written and the warning is
              // about the reverse playback instead.
              z.flags = 4;
              z.loopFlags = 1;
              z.loopStart = 10;
              z.loopEnd = 90;
          }),
      "sample=<dir>/a.wav region_label=Zone loop_mode=loop_continuous loop_start=10 loop_end=90",
      "Reverse EXS loop directions were imported as forward loops.\n" },
    { "a reversed zone whose loop is empty",
      edited (
          [] (Zone& z)
          {
              z.flags = 4;
              z.loopFlags = 1;
              z.loopStart = 50;
              z.loopEnd = 50;
          }),
      "sample=<dir>/a.wav region_label=Zone", "Reverse-only EXS zones were imported as forward playback.\n" },
    { "an unnamed zone takes the file name", edited ([] (Zone& z) { z.name = ""; }),
      "sample=<dir>/a.wav region_label=a.wav", "" },
};

class ExsRegionCases : public testing::TestWithParam<RegionCase>
{
};

TEST_P (ExsRegionCases, WritesTheRegionOpcodes)
{
    ExsFolder dir;
    dir.writeSample ("a.wav");
    ExsWriter writer;
    writer.zone (GetParam().zone).sample ({ "a.wav", "", "a.wav", 680 });
    const auto result = dir.import (writer);
    ASSERT_EQ (result.error, "");
    EXPECT_EQ (result.warnings, GetParam().warnings);
    ASSERT_EQ (result.document.blocks.size(), 2u);
    EXPECT_EQ (result.document.blocks[0].type, SfzHeaderType::group);
    EXPECT_EQ (result.document.blocks[0].getLastOpcodeValue ("group_label"), "Group 1");
    // Passing the folder is what keeps the expected text independent of where the temporary folder
    // lies.
    EXPECT_EQ (blockOpcodeText (result.document.blocks[1], dir.folder.getFolder()), GetParam().region);
}

// GoogleTest allows only letters, digits and underscores in these names and wants them unique, so
// the readable row names are converted and must stay distinct afterwards.
INSTANTIATE_TEST_SUITE_P (ExsSampleMapImporter, ExsRegionCases, testing::ValuesIn (regionCases),
                          [] (const auto& info) { return makeTestCaseName (info.param.name); });

TEST (ExsSampleMapImporter, InvalidZonesAreCountedAndEveryReverseZoneWarns)
{
    ExsFolder dir;
    dir.writeSample ("a.wav");
    Zone reversedLoop;
    reversedLoop.flags = 4;
    reversedLoop.loopFlags = 1;
    reversedLoop.loopEnd = 100;
    Zone pastTheSamples;
    // Only one sample chunk is written, so index 1 points past the end.
    pastTheSamples.sampleIndex = 1;
    // The low key lies above the high key, which makes the range invalid.
    Zone reversedKeys = withRange ({}, 80, 20);

    ExsWriter writer;
    // A blank instrument name is replaced by the file's name without its extension, "My Kit".
    writer.instrument ("  ")
        .zone (reversedLoop)
        .zone (pastTheSamples)
        .zone (reversedLoop)
        .zone (reversedKeys)
        .sample ({ "a.wav", "", "", 336 });
    const auto result = dir.import (writer, "My Kit.exs");
    ASSERT_EQ (result.error, "");
    EXPECT_EQ (result.instrumentName, "My Kit");
    EXPECT_EQ (result.document.sourceFile.getFileName(), "My Kit.exs");
    // Of the four zones two are valid, and the group block comes on top.
    EXPECT_EQ (result.document.blocks.size(), 3u);
    // The reverse warning is repeated for each zone it applies to, while skipped zones are added
    // up into a single line at the end.
    EXPECT_EQ (result.warnings, "Reverse EXS loop directions were imported as forward loops.\n"
                                "Reverse EXS loop directions were imported as forward loops.\n"
                                "2 EXS zones were skipped because their sample reference or range is invalid.\n");

    ExsWriter allInvalid;
    allInvalid.zone (pastTheSamples).sample ({});
    const auto failed = dir.import (allInvalid);
    EXPECT_EQ (failed.error, "EXS instrument does not contain valid sample-map regions.");
    // The count is still reported when the import fails, as it explains why no region was left.
    EXPECT_EQ (failed.warnings, "1 EXS zones were skipped because their sample reference or range is invalid.\n");
}

TEST (ExsSampleMapImporter, LooksForSamplesWhereTheInstrumentSaysThenNearby)
{
    ExsFolder dir;
    const auto stored = dir.writeSample ("stored/full.wav");
    const auto inStoredFolder = dir.writeSample ("stored/named.wav");
    const auto beside = dir.writeSample ("beside.wav");
    const auto deeper = dir.writeSample ("Sub/Deeper/deep.wav");
    // Lies higher up than deep.wav, so a search that took the first file it met, whatever its
    // name, would end up here.
    dir.writeSample ("Sub/decoy.wav");
    const auto storedFolder = dir.folder.getFolder().getChildFile ("stored").getFullPathName();

    struct Case
    {
        const char* name;
        Sample sample;
        juce::File expected;
    };
    // The stored path is tried as the file itself first, which is why "other.wav" does not matter
    // in the first row. After that come the stored folder, the instrument's folder and the folders
    // below it. When nothing matches, the region is kept and points to where the file would be
    // beside the instrument. A "*" in a name is plain text, not a pattern.
    const Case cases[] = {
        { "the stored path names the file", { "x", stored.getFullPathName().toStdString(), "other.wav" }, stored },
        { "the stored folder holds the file", { "x", storedFolder.toStdString(), "named.wav" }, inStoredFolder },
        { "beside the instrument", { "x", "/no/such/folder", "beside.wav" }, beside },
        { "found below the instrument's folder", { "x", "/no/such/folder", "deep.wav" }, deeper },
        { "a wildcard name matches nothing",
          { "x", "/no/such/folder", "*.wav" },
          dir.folder.getFolder().getChildFile ("*.wav") },
        { "missing everywhere",
          { "x", "/no/such/folder", "gone.wav" },
          dir.folder.getFolder().getChildFile ("gone.wav") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ExsWriter writer;
        writer.zone ({}).sample (c.sample);
        const auto result = dir.import (writer);
        ASSERT_EQ (result.error, "");
        // Block 0 is the group. Using at() raises an exception if the region is missing, instead
        // of reading past the end.
        EXPECT_EQ (result.document.blocks.at (1).getLastOpcodeValue ("sample"), c.expected.getFullPathName());
    }
}

TEST (ExsSampleMapImporter, ReaderErrorsComeThrough)
{
    ExsFolder dir;
    // Never written, so the reader's own error must come back, with no blocks and no instrument
    // name.
    const auto result = SampleMapImporter().importFile (dir.folder.getFolder().getChildFile ("missing.exs"));
    EXPECT_EQ (result.error, "Could not read EXS instrument.");
    EXPECT_TRUE (result.document.blocks.empty());
    EXPECT_EQ (result.instrumentName, "");
}
} // namespace
