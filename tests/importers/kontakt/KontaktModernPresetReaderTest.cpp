/*
 * Checks how a preset's chunk tree becomes a name, groups and zones, or an error text. Each input
 * joins file list chunks and program chunks, built by the fixture helpers and the small builders
 * here. A zone finds its file by index into the collected paths and its group by element id, so
 * much of the checking concerns how those indices are counted. The three tests cover file lists
 * and structural errors, then names and groups, then zone fields and loops.
 */
#include "importers/kontakt/KontaktModernPresetReader.h"

#include "tests/importers/kontakt/KontaktFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace velmora::kontakt
{
namespace
{
using namespace test;
using Result = KontaktModernPresetReader::Result;

constexpr const char* noFileList = "The modern Kontakt preset does not contain a readable external sample file list.";

Bytes filePath (const char* name)
{
    // The reader joins the two segments with a slash, so "a.wav" is expected back as
    // "Samples/a.wav".
    return path ({ segment (2, "Samples"), segment (4, name) });
}

Bytes oneZoneProgram (const ZoneFields& fields = {}, const Bytes& zoneChildren = {}, const char* name = "Prog")
{
    // The zone has element id 0 and, by default, file index 0, so it needs one group and at least
    // one listed path.
    return program (name, { groupElement ("Keys") }, { zoneElement (0, fields, zoneChildren) });
}

Result read (const Bytes& data)
{
    // "Fallback" is the name the result takes when no program supplies a usable one.
    return KontaktModernPresetReader::read (block (data), "Fallback");
}

// Version 3 states a count one higher than the number of paths it holds: 3 goes with two paths,
// and 1 with none. The count is passed separately for that reason.
Bytes fileList75v3 (const std::vector<Bytes>& paths, std::uint32_t count, std::size_t trailing = 24)
{
    ByteBuilder b;
    b.u16le (3).u32le (count).zeros (8);
    for (const auto& p : paths)
        b.raw (p).zeros (28);
    b.zeros (trailing);
    return presetChunk (75, b.bytes);
}

Bytes fileList75v2 (const std::vector<Bytes>& paths)
{
    ByteBuilder b;
    // After the version, the layout is that of chunk 61: an empty first list, then the paths.
    b.u16le (2).raw (array ({}, 0)).raw (array (paths));
    return presetChunk (75, b.bytes);
}

TEST (KontaktModernPresetReader, FileListsAndStructureErrors)
{
    // The bare segment of type 5 spoils the third path, so this list fails after two good ones.
    const auto twoGoodThenBad =
        presetChunk (61, array ({}, 0) + array ({ filePath ("f1"), filePath ("f2"), path ({ bareSegment (5) }) }));
    const auto threeGood = fileList61 ({ filePath ("f3"), filePath ("f4"), filePath ("f5") });

    ZoneFields fifth;
    // Index 4 exists only if f1 and f2 from the failed list stay ahead of f3, f4 and f5, which
    // puts f5 fifth.
    fifth.fileIndex = 4;
    ZoneFields second;
    second.fileIndex = 1;

    struct Case
    {
        const char* name;
        Bytes data;
        // Empty when the read is expected to succeed.
        const char* error;
        const char* file; // the first zone's file on success
    };

    // Chunk 61 wins even when a chunk 75 comes before it. A zone without a usable file is dropped,
    // and the read fails here because no other zone is left. In the last case the empty path still
    // holds index 0: were it removed from the list, the zone would find a.wav and the read would
    // succeed.
    const Case cases[] = {
        { "chunk 61", fileList61 ({ filePath ("a.wav") }) + oneZoneProgram(), "", "Samples/a.wav" },
        { "one stray byte after the chunks", fileList61 ({ filePath ("a.wav") }) + oneZoneProgram() + Bytes{ 0 },
          "The modern Kontakt preset contains an unsupported group or zone structure.", nullptr },
        { "61 is preferred over 75",
          fileList75v2 ({ filePath ("b.wav") }) + fileList61 ({ filePath ("a.wav") }) + oneZoneProgram(), "",
          "Samples/a.wav" },
        { "75 version 2", fileList75v2 ({ filePath ("b.wav") }) + oneZoneProgram(), "", "Samples/b.wav" },
        { "75 version 3 with N = 1 has no path", fileList75v3 ({}, 1) + oneZoneProgram(), noFileList, nullptr },
        { "75 version 3 with N = 3 has two",
          fileList75v3 ({ filePath ("x"), filePath ("y") }, 3) + oneZoneProgram (second), "", "Samples/y" },
        { "75 version 3 without its trailing bytes",
          fileList75v3 ({ filePath ("x"), filePath ("y") }, 3, 23) + oneZoneProgram(), "", "Samples/x" },
        { "75 of another version", presetChunk (75, ByteBuilder().u16le (4).bytes) + oneZoneProgram(), noFileList,
          nullptr },
        { "a failed candidate's paths stay before the next one's", twoGoodThenBad + threeGood + oneZoneProgram (fifth),
          "", "Samples/f5" },
        { "no file list", oneZoneProgram(), noFileList, nullptr },
        { "no program", fileList61 ({ filePath ("a.wav") }),
          "The modern Kontakt preset does not contain a program with groups and zones.", nullptr },
        { "groups without zones", fileList61 ({ filePath ("a.wav") }) + program ("P", { groupElement ("G") }, {}),
          "The modern Kontakt preset does not contain importable groups and zones.", nullptr },
        { "a zone whose file index is out of range", fileList61 ({ filePath ("a.wav") }) + oneZoneProgram (second),
          "The modern Kontakt preset does not contain importable groups and zones.", nullptr },
        { "a zone whose stored path is empty", fileList61 ({ path ({}), filePath ("a.wav") }) + oneZoneProgram(),
          "The modern Kontakt preset does not contain importable groups and zones.", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = read (c.data);
        EXPECT_EQ (r.error, c.error);
        // Failing cases have no file to compare, so only their error text is checked.
        if (c.file != nullptr)
        {
            // Stops the test before the next line can index an empty list.
            ASSERT_EQ (r.zones.size(), 1u);
            EXPECT_EQ (r.zones[0].file, c.file);
        }
    }
}

TEST (KontaktModernPresetReader, NamesGroupsAndTheirIndices)
{
    const auto list = fileList61 ({ filePath ("a.wav") });

    EXPECT_EQ (read (list + oneZoneProgram ({}, {}, "")).name, "Fallback");
    // A program whose name equals the fallback counts as unnamed, so the next program may still
    // supply the name.
    EXPECT_EQ (read (list + oneZoneProgram ({}, {}, "Fallback") + oneZoneProgram ({}, {}, "Second")).name, "Second");
    EXPECT_EQ (read (list + oneZoneProgram ({}, {}, "First") + oneZoneProgram ({}, {}, "Second")).name, "First");

    // A name without the 8 bytes after it does not count.
    const auto shortProgram = presetChunk (40, structure (1, utf16 ("Short") + Bytes (7, 0),
                                                          presetChunk (51, array ({ groupElement ("G") })) +
                                                              presetChunk (52, array ({ zoneElement (0, {}) }))));
    // The program has a valid group and zone, so the missing eighth byte is the only thing that
    // can cost it its name.
    EXPECT_EQ (read (list + shortProgram).name, "Fallback");

    ZoneFields toSecond, toThird;
    toSecond.version = toThird.version = 154;
    // The "cut" group has 11 bytes after its name, one short of the three floats for volume, pan
    // and tune, so it is left out. The first program thus keeps two groups, and the second one's
    // group follows at index 2.
    const auto r = read (list +
                         program ("P",
                                  { groupElement ("", 1.0f, 0.0f, 1.0f), structure (1, utf16 ("cut") + Bytes (11, 0)),
                                    groupElement ("Loud", 0.0f, -1.0f, 2.0f) },
                                  { zoneElement (1, toSecond), zoneElement (2, toThird) }) +
                         program ("Q", { groupElement ("Other", 0.5f, 2.0f, -1.0f) }, { zoneElement (0, {}) }));
    ASSERT_EQ (r.error, "");
    ASSERT_EQ (r.groups.size(), 3u);

    // An unnamed group is given a name numbered from 1. Its volume and tune ratios of 1 become 0
    // dB and 0 cents.
    EXPECT_EQ (r.groups[0].name, "Group 1");
    EXPECT_EQ (r.groups[0].volumeDb, 0.0);
    EXPECT_EQ (r.groups[0].pan, 0.0);
    EXPECT_EQ (r.groups[0].tuneCents, 0.0);

    // The short element takes no index, so "Loud" is index 1 while zones of element id 2 name index 2.
    EXPECT_EQ (r.groups[1].name, "Loud");
    EXPECT_EQ (r.groups[1].index, 1);
    // A volume of 0 has no logarithm, so it becomes the floor of -96 dB.
    EXPECT_EQ (r.groups[1].volumeDb, -96.0);
    EXPECT_EQ (r.groups[1].pan, -100.0);
    // Tune is a frequency ratio: 2 is one octave up, or 1200 cents.
    EXPECT_EQ (r.groups[1].tuneCents, 1200.0);

    EXPECT_EQ (r.groups[2].index, 2);
    EXPECT_NEAR (r.groups[2].volumeDb, 20.0 * std::log10 (0.5), 1e-5);
    // The stored pan of 2 would give 200 and is held to 100.
    EXPECT_EQ (r.groups[2].pan, 100.0);
    // A ratio of -1 has no logarithm and counts as no tuning.
    EXPECT_EQ (r.groups[2].tuneCents, 0.0);

    ASSERT_EQ (r.zones.size(), 3u);
    // The group index is the element id plus the program's group base: 1 + 0, 2 + 0 and 0 + 2.
    EXPECT_EQ (r.zones[0].groupIndex, 1);
    EXPECT_EQ (r.zones[1].groupIndex, 2);
    EXPECT_EQ (r.zones[2].groupIndex, 2); // the second program's group base is 2
}

TEST (KontaktModernPresetReader, ZoneFieldsAndLoops)
{
    const auto list = fileList61 ({ filePath ("a.wav"), filePath ("b.wav") });

    struct Case
    {
        const char* name;
        ZoneFields fields;
        Bytes children;
        // Runs only after the loop has made sure that there is exactly one zone, so the checks may
        // index z[0].
        std::function<void (const std::vector<Zone>&)> check;
    };

    ZoneFields v153, v154, ends, equalEnds, keys, loud;
    // Index 1 rather than 0 matters: at the other version's offset both layouts hold zeros, so a
    // reader using the wrong one would pick a.wav.
    v153.fileIndex = 1;
    v154.version = 154;
    v154.fileIndex = 1;
    // 1000 frames less a trim of 100 end the sample at 900.
    ends.sampleLength = 1000;
    ends.endTrim = 100;
    // With the top bit set, this value is negative once held as a signed 32-bit number.
    ends.start = 0x80000000u;
    equalEnds.sampleLength = equalEnds.endTrim = 500;
    keys.lowKey = 200;
    keys.highKey = 130;
    keys.rootKey = 127;
    keys.lowVelocity = 1;
    keys.highVelocity = 300;
    loud.volume = 2.0f;
    loud.pan = 0.25f;
    loud.tune = 0.5f;

    auto cut154 = v154.data();
    // A version 154 element has its file index at offset 48, so 47 bytes end just before it.
    cut154.resize (47);

    // The loop cases give one record per set mask bit, stored without gaps, so the mask 0b101
    // comes with two records. A count of 0 marks a record that loops, while a count of 1 is passed
    // over. A bad marker or missing bytes stop the search, even when a looping record follows. The
    // last case adds 0x7fffff00 and 0x200 to get 0x80000100, just beyond the largest signed 32-bit
    // value.
    const Case cases[] = {
        { "version 153 reads the file index at 42",
          v153,
          {},
          [] (const std::vector<Zone>& z) { EXPECT_EQ (z[0].file, "Samples/b.wav"); } },
        { "version 154 reads it at 48",
          v154,
          {},
          [] (const std::vector<Zone>& z) { EXPECT_EQ (z[0].file, "Samples/b.wav"); } },
        { "end is length minus trim; the start is held signed",
          ends,
          {},
          [] (const std::vector<Zone>& z)
          {
              EXPECT_EQ (z[0].sampleEndFrame, 900);
              EXPECT_LT (z[0].sampleStartFrame, 0);
          } },
        { "length equal to the trim sets no end",
          equalEnds,
          {},
          [] (const std::vector<Zone>& z) { EXPECT_FALSE (z[0].sampleEndFrame.has_value()); } },
        { "keys and velocities above 127 become 127",
          keys,
          {},
          [] (const std::vector<Zone>& z)
          {
              // The low key of 200 and the high key of 130 are limited separately, so both end at
              // 127.
              EXPECT_EQ (z[0].lowKey, 127);
              EXPECT_EQ (z[0].highKey, 127);
              EXPECT_EQ (z[0].lowVelocity, 1);
              EXPECT_EQ (z[0].highVelocity, 127);
          } },
        { "level, pan and tune",
          loud,
          {},
          [] (const std::vector<Zone>& z)
          {
              // A factor of 2 is 20 * log10 (2) dB, pan 0.25 scales to 25, and a ratio of 0.5 is
              // one octave down.
              EXPECT_NEAR (z[0].volumeDb, 6.0206, 1e-4);
              EXPECT_DOUBLE_EQ (z[0].pan, 25.0);
              EXPECT_NEAR (z[0].tuneCents, -1200.0, 1e-9);
          } },
        { "mask bits 0 and 2, the second record loops",
          {},
          loopChunk (0b101, { { 10, 20, 1 }, { 100, 500, 0 } }),
          [] (const std::vector<Zone>& z)
          {
              EXPECT_TRUE (z[0].isLoopEnabled);
              EXPECT_EQ (z[0].loopStartFrame, 100);
              // The loop end is start plus length, 100 + 500. The record stores no end of its own.
              EXPECT_EQ (z[0].loopEndFrame, 600);
          } },
        { "the first looping record wins",
          {},
          loopChunk (0b11, { { 1, 2, 0 }, { 100, 500, 0 } }),
          [] (const std::vector<Zone>& z) { EXPECT_EQ (z[0].loopEndFrame, 3); } },
        { "a bad marker ends the search",
          {},
          loopChunk (0b11, { { 1, 2, 1, 95 }, { 100, 500, 0 } }),
          [] (const std::vector<Zone>& z) { EXPECT_FALSE (z[0].isLoopEnabled); } },
        { "a record missing its bytes ends the search",
          {},
          loopChunk (0b11, { { 1, 2, 1 } }),
          [] (const std::vector<Zone>& z) { EXPECT_FALSE (z[0].isLoopEnabled); } },
        { "a loop ending past the 32-bit range is refused",
          {},
          loopChunk (0b1, { { 0x7fffff00u, 0x200, 0 } }),
          [] (const std::vector<Zone>& z) { EXPECT_FALSE (z[0].isLoopEnabled); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = read (list + oneZoneProgram (c.fields, c.children));
        // A failed ASSERT leaves the whole test, so the cases after it don't run.
        ASSERT_EQ (r.error, "");
        ASSERT_EQ (r.zones.size(), 1u);
        c.check (r.zones);
    }

    // A 47-byte element of version 154 is skipped.
    const auto skipped = read (list + program ("P", { groupElement ("G") },
                                               { withElementId (0, structure (154, cut154)), zoneElement (0, {}) }));
    // The short element costs only itself: the good zone after it in the same array is still read.
    ASSERT_EQ (skipped.zones.size(), 1u);
    EXPECT_EQ (skipped.zones[0].file, "Samples/a.wav");
}
} // namespace
} // namespace velmora::kontakt
