/*
 * Checks the path from the bytes of a YSFC file to an instrument document with WAV files beside
 * it. The reader tests pass bytes from YsfcWriter straight to readBytes and look at the error, the
 * warnings and the decoded waveforms. The importer tests write such bytes to a temporary folder
 * and look at the blocks and sample files that come out. Problems take two routes: a damaged
 * container sets the reader's error, while a bad keybank ends the reading with a warning and an
 * empty error. The importer reports an error of its own when that leaves it no region.
 */
#include "importers/yamaha/YamahaSampleMapImporter.h"
#include "importers/yamaha/YamahaYsfcReader.h"
#include "tests/importers/yamaha/YamahaTestFiles.h"
#include "tests/support/BlockOpcodeText.h"
#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace velmora::test;
using velmora::yamaha::YamahaSampleMapImporter;
using velmora::yamaha::YamahaYsfcReader;
using Keybank = YsfcWriter::Keybank;

YamahaYsfcReader::Result readYsfc (const std::vector<std::uint8_t>& bytes)
{
    return YamahaYsfcReader().readBytes (bytes.data(), bytes.size(), "stem");
}

// The valid file that many cases start from: one keybank and one mono block of four frames. The
// entry name "Init:Piano" is read as "Piano".
YsfcWriter oneWaveform (Keybank keybank = {})
{
    YsfcWriter writer;
    writer.waveforms.push_back ({ "Init:Piano", "", { keybank }, { { 1, 2, 3, 4 } } });
    return writer;
}

TEST (YamahaYsfcReader, HeaderAndContainerErrors)
{
    struct Case
    {
        const char* name;
        std::function<std::vector<std::uint8_t>()> build;
        const char* error;
    };
    const auto withVersion = [] (const char* v)
    {
        auto w = oneWaveform();
        w.version = v;
        return w.bytes();
    };
    // The cases run roughly in the order of the file's layout: identifier, version, fixed header,
    // catalog, chunks, items. Each one damages a single place, so the expected message tells which
    // check caught it. Version 5.0.1 is the counterexample that must pass, and "4.0" shows that a
    // supported major number is not enough without the third part.
    const Case cases[] = {
        { "15 bytes", [] { return std::vector<std::uint8_t> (15, 'Y'); }, "This is not a Yamaha YSFC file." },
        { "another identifier",
          []
          {
              auto b = oneWaveform().bytes();
              b[0] = 'X';
              return b;
          },
          "This is not a Yamaha YSFC file." },
        { "version 6.0.1", [&] { return withVersion ("6.0.1"); },
          "Only classic Montage X7U and MODX X8U files are supported. This file uses YSFC version 6.0.1." },
        { "version 4.0 without its second point", [&] { return withVersion ("4.0"); },
          "Only classic Montage X7U and MODX X8U files are supported. This file uses YSFC version 4.0." },
        { "version 5.0.1", [&] { return withVersion ("5.0.1"); }, "" },
        { "cut inside the header",
          []
          {
              auto b = oneWaveform().bytes();
              // The fixed part of the header is 64 bytes long, so this cut leaves it one byte
              // short.
              b.resize (63);
              return b;
          },
          "The Yamaha YSFC header is truncated." },
        { "a catalog past the end",
          []
          {
              ByteBuilder b{ oneWaveform().bytes() };
              // Offset 32 holds the big-endian catalog length. The value is close to the 32-bit
              // limit on purpose: added to the 64 header bytes in 32 bits it would wrap round to
              // 48 and seem to fit the file.
              b.putBe (32, 0xfffffff0u, 4);
              return b.bytes;
          },
          "The Yamaha YSFC header is truncated." },
        { "nothing after the catalog", [] { return oneWaveform().header(); },
          "The Yamaha file does not contain a complete embedded waveform map." },
        { "an item running past the end",
          []
          {
              auto b = oneWaveform().bytes();
              // The file ends with the last audio item, so dropping one byte leaves that item's
              // declared size one byte too long.
              b.resize (b.size() - 1);
              return b;
          },
          "A Yamaha YSFC item is truncated." },
        { "a short entry",
          []
          {
              ByteBuilder b;
              b.raw (oneWaveform().header());
              // In a full entry the first name starts at byte 22, so 21 bytes end before any name.
              YsfcWriter::chunk (b, "EWFM", "Entr", { std::vector<std::uint8_t> (21) });
              return b.bytes;
          },
          "A Yamaha waveform entry is truncated." },
        { "two keybank items and one audio item",
          []
          {
              // This list replaces the keybank items alone. The entry and audio chunks still hold
              // one item each, so the three chunks no longer pair up.
              const std::vector<std::vector<std::uint8_t>> dwfm{ YsfcWriter::keybankItem ({}),
                                                                 YsfcWriter::keybankItem ({}) };
              return oneWaveform().bytes (&dwfm);
          },
          "The Yamaha file does not contain a complete embedded waveform map." },
        { "an audio block past its item",
          []
          {
              auto audio = YsfcWriter::audioItem ({ { 1, 2 } });
              // Bytes 4 to 7 are the big-endian length of the first block. Its low byte goes from
              // 4 to 9 while just 4 bytes of audio follow.
              audio[7] = 9;
              const std::vector<std::vector<std::uint8_t>> dwim{ audio };
              return oneWaveform().bytes (nullptr, &dwim);
          },
          "Yamaha waveform audio data is truncated." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (readYsfc (c.build()).error, c.error);
    }
}

TEST (YamahaYsfcReader, ReadsKeybanksNamesAndAudio)
{
    Keybank k;
    k.lowKey = 36;
    k.level = 100;
    // 0xC0 without its top bit is 0x40, which is the centre value 64.
    k.pan = 0xC0; // the top bit is not pan
    // All ones stands for an unset position: the start is expected as 0, and the loop end below as
    // the sample end, 4.
    k.start = 0xffffffffu;
    // The loop start is made of two fields, the coarse one counting 16 frames: 1 * 16 + 5 = 21.
    k.loopCoarse = 1;
    k.loopFine = 5;
    k.loopEnd = 0xffffffffu;
    k.end = 4;
    k.sampleRate = 32000;
    YsfcWriter writer;
    writer.waveforms.push_back ({ "Init:Piano", "", { k }, { { 1, -2, 3, -4 } } });
    // The second string of an entry wins over the first when it is not empty, so this waveform is
    // "Strings". It has no keybanks, yet it must stay in the result.
    writer.waveforms.push_back ({ "Init:Other", "Strings", {}, {} });

    const auto result = readYsfc (writer.bytes());
    ASSERT_EQ (result.error, "");
    EXPECT_EQ (result.version, "4.0.5");
    ASSERT_EQ (result.waveforms.size(), 2u);
    EXPECT_EQ (result.waveforms[0].name, "Piano");
    EXPECT_EQ (result.waveforms[1].name, "Strings");
    EXPECT_TRUE (result.waveforms[1].keybanks.empty());

    const auto& kb = result.waveforms[0].keybanks.at (0);
    EXPECT_EQ (kb.lowKey, 36);
    EXPECT_EQ (kb.pan, 0x40);
    EXPECT_EQ (kb.sampleStart, 0);
    EXPECT_EQ (kb.loopStart, 21);
    EXPECT_EQ (kb.loopEnd, 4);
    EXPECT_EQ (kb.sampleRate, 32000);
    ASSERT_EQ (result.waveforms[0].audioBlocks.size(), 1u);
    // Four 16-bit frames take 8 bytes.
    EXPECT_EQ (result.waveforms[0].audioBlocks[0].getSize(), 8u);
}

// A wrong keybank count alone is a warning that keeps both waveforms. The other problems drop
// every waveform, the intact second one included, and leave their message as the whole warning
// text, without the line break that ends a count warning.
TEST (YamahaYsfcReader, KeybankProblemsBecomeWarningsAndEndTheReading)
{
    struct Case
    {
        const char* name;
        std::function<std::vector<std::uint8_t>()> firstItem;
        std::size_t waveforms;
        const char* warnings;
    };
    const auto record = [] (std::function<void (Keybank&)> edit)
    {
        Keybank k;
        edit (k);
        return YsfcWriter::keybankItem ({ k });
    };
    const auto cut = [] (std::size_t bytes)
    {
        auto item = YsfcWriter::keybankItem ({ Keybank{} });
        // The 4 skipped bytes are the item's count and padding, and 16 is the place of the
        // encrypted flag in the record. With 30 bytes kept the flag is present and 0. With 10
        // bytes kept it is set to 1 but then cut off, so the result must be the truncation message
        // and not the one about encryption.
        item[4 + 16] = bytes > 16 ? 0 : 1; // a flag beyond the cut does not count
        item.resize (4 + bytes);
        return item;
    };
    const Case cases[] = {
        { "metadata of 4 bytes with count 0", [] { return YsfcWriter::keybankItem ({}); }, 2, "" },
        { "metadata of 4 bytes with count 3", [] { return YsfcWriter::keybankItem ({}, 3); }, 2,
          "Yamaha waveform keybank count differs from its metadata.\n" },
        { "metadata of 3 bytes", [] { return std::vector<std::uint8_t> (3); }, 0,
          "Yamaha waveform metadata is truncated." },
        { "a record cut at 30 bytes", [&] { return cut (30); }, 0, "A Yamaha waveform keybank is truncated." },
        { "a record cut at 10 bytes", [&] { return cut (10); }, 0, "A Yamaha waveform keybank is truncated." },
        { "WXC", [&] { return record ([] (Keybank& k) { k.encoding = 4; }); }, 0,
          "This Yamaha file uses WXC-compressed samples, which are not supported yet." },
        { "another encoding", [&] { return record ([] (Keybank& k) { k.encoding = 3; }); }, 0,
          "This Yamaha file uses an unsupported sample encoding." },
        { "encrypted", [&] { return record ([] (Keybank& k) { k.encrypted = 1; }); }, 0,
          "This Yamaha library contains encrypted samples and cannot be imported." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        YsfcWriter writer;
        // Two waveforms give two entries and two audio items, matching the two keybank items
        // below, so the container itself raises no error.
        writer.waveforms = { { "A", "", {}, {} }, { "B", "", {}, {} } };
        // A count warning of a later waveform would be replaced by the failure: the second waveform's
        // count is off too.
        const std::vector<std::vector<std::uint8_t>> dwfm{ c.firstItem(),
                                                           YsfcWriter::keybankItem ({}, c.waveforms == 0 ? 1 : 0) };
        const auto result = readYsfc (writer.bytes (&dwfm));
        EXPECT_EQ (result.error, "");
        EXPECT_EQ (result.waveforms.size(), c.waveforms);
        EXPECT_EQ (result.warnings, c.warnings);
    }
}

/** A Yamaha file in a temporary folder, imported there. */
struct YamahaFolder
{
    TempFolder folder;

    YamahaSampleMapImporter::Result import (const YsfcWriter& writer, const juce::String& name = "Library.x7u") const
    {
        const auto bytes = writer.bytes();
        return YamahaSampleMapImporter().importFile (folder.writeBytes (name, bytes.data(), bytes.size()));
    }

    // The sample folder is named after the file's stem, so this path fits only imports that use
    // the default name "Library.x7u".
    juce::File samples() const { return folder.getFolder().getChildFile ("Library Samples"); }
};

TEST (YamahaSampleMapImporter, RegionOpcodes)
{
    struct Case
    {
        const char* name;
        std::function<void (Keybank&)> edit;
        const char* region;
    };
    // A value equal to its default writes no opcode, so each text shows just what the edit
    // changed. Tuning is in cents from 64: coarse 66 gives 2 * 100 = 200, and fine 65 gives 100 /
    // 64 = 1.5625, written as 1.563. Volume falls by 0.375 for each step below 255: level 129
    // gives -126 * 0.375 = -47.25, and level 0 counts as level 1, -254 * 0.375 = -95.25.
    const Case cases[] = {
        { "defaults", [] (Keybank&) {}, "sample=<dir>/W_1_1.wav region_label=W_1_1" },
        { "coarse 66 and fine 64", [] (Keybank& k) { k.coarse = 66; },
          "sample=<dir>/W_1_1.wav region_label=W_1_1 tune=200.000" },
        { "fine 65 rounds its tie away from zero", [] (Keybank& k) { k.fine = 65; },
          "sample=<dir>/W_1_1.wav region_label=W_1_1 tune=1.563" },
        { "level 0", [] (Keybank& k) { k.level = 0; }, "sample=<dir>/W_1_1.wav region_label=W_1_1 volume=-95.250" },
        { "level 1 and 129", [] (Keybank& k) { k.level = 129; },
          "sample=<dir>/W_1_1.wav region_label=W_1_1 volume=-47.250" },
        { "every field",
          [] (Keybank& k)
          {
              k.lowKey = 10;
              k.highKey = 20;
              k.lowVelocity = 1;
              k.highVelocity = 100;
              k.rootKey = 15;
              k.fixedPitch = 1;
              // Pan is written relative to the centre 64, so 0 becomes -64.
              k.pan = 0;
              k.start = 1;
              k.end = 3;
              k.loopMode = 2;
              // With the coarse part left at 0 the fine part is the whole loop start, hence
              // loop_start=1.
              k.loopFine = 1;
              k.loopEnd = 3;
          },
          "sample=<dir>/W_1_1.wav region_label=W_1_1 lokey=10 hikey=20 lovel=1 hivel=100 pitch_keycenter=15 "
          "pitch_keytrack=0 pan=-64 offset=1 end=3 loop_mode=loop_sustain loop_start=1 loop_end=3" },
        { "loop mode 0 is continuous",
          [] (Keybank& k)
          {
              k.loopMode = 0;
              k.loopEnd = 3;
          },
          "sample=<dir>/W_1_1.wav region_label=W_1_1 loop_mode=loop_continuous loop_start=0 loop_end=3" },
        { "loop mode 1 writes no loop",
          [] (Keybank& k)
          {
              k.loopMode = 1;
              // The loop end is set so that the missing loop opcodes can be put down to the mode
              // and not to an empty loop.
              k.loopEnd = 3;
          },
          "sample=<dir>/W_1_1.wav region_label=W_1_1" },
        { "an end equal to the start",
          [] (Keybank& k)
          {
              k.start = 2;
              // The end opcode appears only when the end lies above the start. The defaults, both
              // 0, fall under the same rule.
              k.end = 2;
          },
          "sample=<dir>/W_1_1.wav region_label=W_1_1 offset=2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        YamahaFolder dir;
        Keybank k;
        c.edit (k);
        YsfcWriter writer;
        writer.waveforms.push_back ({ "Init:W", "", { k }, { { 1, 2, 3, 4 } } });
        const auto result = dir.import (writer);
        ASSERT_EQ (result.error, "");
        // The waveform becomes a group block, and its keybank becomes the region block after it.
        ASSERT_EQ (result.document.blocks.size(), 2u);
        EXPECT_EQ (result.document.blocks[0].getLastOpcodeValue ("group_label"), "W");
        // Passing the sample folder lets the expected text say "<dir>" in place of a temporary
        // path that differs from run to run.
        EXPECT_EQ (blockOpcodeText (result.document.blocks[1], dir.samples()), c.region);
    }
}

TEST (YamahaSampleMapImporter, WritesMonoAndStereoWavFiles)
{
    YamahaFolder dir;
    Keybank stereo;
    stereo.channels = 2;
    stereo.sampleRate = 48000;
    YsfcWriter writer;
    // Keybanks take blocks in order, one for each channel: the mono one uses the first block, the
    // stereo one the next two as left and right. The second number in the file names below is the
    // keybank's position, counted from 1.
    writer.waveforms.push_back ({ "", "Piano: Soft", { Keybank{}, stereo }, { { 1, 2, 3 }, { 10, 11 }, { 20, 21 } } });
    writer.waveforms.push_back ({ "Init:Empty", "", {}, {} });

    const auto result = dir.import (writer);
    ASSERT_EQ (result.error, "");
    EXPECT_EQ (result.name, "Library");
    EXPECT_EQ (result.document.blocks.size(), 4u); // two groups, two regions

    juce::MemoryBlock mono, two;
    ASSERT_TRUE (dir.samples().getChildFile ("Piano_ Soft_1_1.wav").loadFileAsData (mono));
    ASSERT_TRUE (dir.samples().getChildFile ("Piano_ Soft_1_2.wav").loadFileAsData (two));

    // The whole file is compared. The RIFF size 44 is the 52 bytes less the first 8, the rate
    // bytes 0x80 0xBB make 48000, and 0x02EE00 is 192000 bytes a second, 48000 * 4. The frames are
    // interleaved as left 10, right 20, left 11, right 21.
    const std::vector<std::uint8_t> expectedStereo{ 'R', 'I', 'F',  'F',  44,   0,  0, 0,  'W', 'A', 'V', 'E',  'f',
                                                    'm', 't', ' ',  16,   0,    0,  0, 1,  0,   2,   0,   0x80, 0xBB,
                                                    0,   0,   0x00, 0xEE, 0x02, 0,  4, 0,  16,  0,   'd', 'a',  't',
                                                    'a', 8,   0,    0,    0,    10, 0, 20, 0,   11,  0,   21,   0 };
    EXPECT_EQ (std::vector<std::uint8_t> ((const std::uint8_t*) two.getData(),
                                          (const std::uint8_t*) two.getData() + two.getSize()),
               expectedStereo);
    // Three mono frames of 2 bytes follow the 44-byte header. Byte 22 is the channel count and
    // byte 44 the start of the first sample.
    ASSERT_EQ (mono.getSize(), 44u + 6u);
    EXPECT_EQ (((const std::uint8_t*) mono.getData())[22], 1);
    EXPECT_EQ (((const std::uint8_t*) mono.getData())[44], 1);

    // A second import writes the same bytes.
    ASSERT_EQ (dir.import (writer).error, "");
    juce::MemoryBlock again;
    ASSERT_TRUE (dir.samples().getChildFile ("Piano_ Soft_1_2.wav").loadFileAsData (again));
    EXPECT_EQ (again, two);
}

TEST (YamahaSampleMapImporter, FailuresOfExtraction)
{
    struct Case
    {
        const char* name;
        YsfcWriter::Waveform waveform;
        const char* error;
    };
    Keybank stereo;
    stereo.channels = 2;
    Keybank silentRate;
    silentRate.sampleRate = 0;
    // Both channels of a stereo pair must have the same length, and a block must hold at least one
    // frame. Running out of blocks is an error when a keybank has none left, but a stereo keybank
    // that still finds one goes through.
    const Case cases[] = {
        { "a right block one frame short",
          { "Init:W", "", { stereo }, { { 1, 2 }, { 1 } } },
          "A Yamaha sample has invalid channel data." },
        { "an empty block", { "Init:W", "", { Keybank{} }, { {} } }, "A Yamaha sample has invalid channel data." },
        { "a sample rate of 0",
          { "Init:W", "", { silentRate }, { { 1, 2 } } },
          "A Yamaha sample has invalid channel data." },
        { "more keybanks than blocks",
          { "Init:W", "", { Keybank{}, Keybank{} }, { { 1, 2 } } },
          "Yamaha waveform audio is missing a sample channel." },
        { "a stereo keybank with one block left makes a mono file", { "Init:W", "", { stereo }, { { 1, 2 } } }, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        YamahaFolder dir;
        YsfcWriter writer;
        writer.waveforms.push_back (c.waveform);
        EXPECT_EQ (dir.import (writer).error, c.error);
    }

    YamahaFolder dir;
    Keybank encrypted;
    encrypted.encrypted = 1;
    // The reader returns no waveforms and puts the reason in its warnings. The importer has to
    // pass that reason on next to its own general error.
    const auto result = dir.import (oneWaveform (encrypted));
    EXPECT_EQ (result.error, "No Yamaha waveform regions could be imported.");
    EXPECT_EQ (result.warnings, "This Yamaha library contains encrypted samples and cannot be imported.");

    // A plain file now occupies the path where the importer wants its folder, so even a valid
    // library fails.
    dir.folder.writeText ("Library Samples", "a file where the folder should be");
    EXPECT_EQ (dir.import (oneWaveform()).error, "Could not create the Yamaha sample folder.");
}

TEST (YamahaSampleMapImporter, WaveformNamesCannotLeaveTheSampleFolder)
{
    YamahaFolder dir;
    YsfcWriter writer;
    // Separators and the characters that Windows forbids in file names each become "_", and the
    // outer spaces go. The dots stay, since without a separator ".." is ordinary text.
    writer.waveforms.push_back ({ "", " ../../a\\b:c*d?e\"f<g>h|i ", { Keybank{} }, { { 1, 2 } } });
    const auto result = dir.import (writer);
    ASSERT_EQ (result.error, "");
    EXPECT_TRUE (dir.samples().getChildFile (".._.._a_b_c_d_e_f_g_h_i_1_1.wav").existsAsFile());

    // A leading "~" is part of the name, not a home folder: "~root" would be root's, and a name that
    // is no user's would land in the working folder.
    for (const auto* name : { "~root", "~Grand Piano" })
    {
        SCOPED_TRACE (name);
        YamahaFolder tilde;
        YsfcWriter named;
        named.waveforms.push_back ({ "", name, { Keybank{} }, { { 1, 2 } } });
        ASSERT_EQ (tilde.import (named).error, "");
        // The path is joined as text because getChildFile can take a name with a leading "~" for
        // an absolute path and would then look outside the sample folder.
        EXPECT_TRUE (juce::File (tilde.samples().getFullPathName() + "/" + name + "_1_1.wav").existsAsFile());
    }
    // The "./" in front keeps "~" from being the first character, so this really looks in the
    // working folder.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("./~Grand Piano_1_1.wav").exists());
}
} // namespace
