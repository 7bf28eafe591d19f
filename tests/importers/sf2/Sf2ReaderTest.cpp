/*
 * Checks the SF2 reader on files built from a small piano spec, some well formed and some damaged
 * in one place. A spec becomes a layout of named chunks, then bytes, so tests can step in at any
 * of the three levels. The same bytes can be read for preset headers, for the tables or for
 * everything including samples, and much of the checking concerns how these reads differ. An empty
 * error text means success.
 */
#include "tests/importers/sf2/Sf2TestFiles.h"

#include "tests/support/ByteBuilder.h"
#include "tests/support/TestCaseName.h"
#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
using namespace velmora::test;
using velmora::sf2::Reader;

// One edit to a well-formed layout and what reading it must give. An empty error text means the
// read succeeds, and the two texts differ where just the sample data is at fault.
struct ReaderCase
{
    const char* name;
    std::function<void (Sf2Layout&)> edit;
    const char* listingError; // reading without samples
    const char* importError;  // reading with samples
    bool versionWarning = false;
};

// Cuts bytes from the end or adds zeros there. The id must name a chunk in the layout, since the
// result of find is used at once.
void resizeChunk (Sf2Layout& layout, const char* id, std::size_t size)
{
    layout.find (id)->data.resize (size);
}

// Table sizes must be whole multiples of the record size: 38 bytes for phdr, 4 for the bag and
// generator tables, 22 for inst and 46 for shdr. Thus 37 or 6 bytes is malformed, and so is an
// ibag of 0. A table holding just its terminal record has a valid size but is incomplete; erasing
// the first 38 bytes of phdr leaves that record. The imod table is the exception: at 7 bytes it is
// dropped without an error. Case names become test names, so they must stay distinct.
const ReaderCase readerCases[] = {
    { "well formed", [] (Sf2Layout&) {}, "", "" },
    { "ifil 3.1 reads with the version warning",
      [] (Sf2Layout& l) { l.find ("ifil")->data = ByteBuilder().u16le (3).u16le (1).bytes; }, "", "", true },
    { "no ifil reads with the version warning", [] (Sf2Layout& l) { l.info.erase (l.info.begin()); }, "", "", true },
    { "short ifil", [] (Sf2Layout& l) { resizeChunk (l, "ifil", 2); }, "SF2 INFO version chunk is malformed.",
      "SF2 INFO version chunk is malformed." },
    { "an odd INFO sub-chunk is followed by its pad byte",
      [] (Sf2Layout& l) {
          // Three bytes of data need one pad byte. The chunk goes in front of ifil, so a reader
          // that forgot the pad would look for ifil one byte too early.
          l.info.insert (l.info.begin(), { "ICMT", { 'a', 'b', 'c' } });
      },
      "", "" },
    { "no smpl lists but does not import", [] (Sf2Layout& l) { l.sdta.clear(); }, "",
      "SF2 file does not contain 16-bit sample data." },
    { "odd smpl lists but does not import", [] (Sf2Layout& l) { resizeChunk (l, "smpl", 8001); }, "",
      "SF2 sample data chunk has an invalid size." },
    { "a second smpl replaces the first",
      [] (Sf2Layout& l) {
          // Eight bytes make four 16-bit frames, an even size that is accepted in place of the
          // earlier pool.
          l.sdta.push_back ({ "smpl", std::vector<std::uint8_t> (8, 0) });
      },
      "", "" },
    { "phdr of 37 bytes", [] (Sf2Layout& l) { resizeChunk (l, "phdr", 37); }, "SF2 preset header table is malformed.",
      "SF2 preset header table is malformed." },
    { "phdr of the terminal record alone",
      [] (Sf2Layout& l)
      { l.find ("phdr")->data.erase (l.find ("phdr")->data.begin(), l.find ("phdr")->data.begin() + 38); },
      "SF2 preset tables are incomplete.", "SF2 preset tables are incomplete." },
    { "pbag of 6 bytes", [] (Sf2Layout& l) { resizeChunk (l, "pbag", 6); }, "SF2 preset bag table is malformed.",
      "SF2 preset bag table is malformed." },
    { "pgen of 3 bytes", [] (Sf2Layout& l) { resizeChunk (l, "pgen", 3); }, "SF2 preset generator table is malformed.",
      "SF2 preset generator table is malformed." },
    { "inst of 23 bytes", [] (Sf2Layout& l) { resizeChunk (l, "inst", 23); }, "SF2 instrument table is malformed.",
      "SF2 instrument table is malformed." },
    { "ibag of 0 bytes", [] (Sf2Layout& l) { resizeChunk (l, "ibag", 0); }, "SF2 instrument bag table is malformed.",
      "SF2 instrument bag table is malformed." },
    { "igen of 10 bytes", [] (Sf2Layout& l) { resizeChunk (l, "igen", 10); },
      "SF2 instrument generator table is malformed.", "SF2 instrument generator table is malformed." },
    { "shdr of 45 bytes", [] (Sf2Layout& l) { resizeChunk (l, "shdr", 45); }, "SF2 sample header table is malformed.",
      "SF2 sample header table is malformed." },
    { "only the terminal instrument",
      [] (Sf2Layout& l)
      { l.find ("inst")->data.erase (l.find ("inst")->data.begin(), l.find ("inst")->data.begin() + 22); },
      "SF2 instrument tables are incomplete.", "SF2 instrument tables are incomplete." },
    { "no instrument generators",
      [] (Sf2Layout& l) { std::erase_if (l.pdta, [] (auto& c) { return c.id == "igen"; }); },
      "SF2 instrument tables are incomplete.", "SF2 instrument tables are incomplete." },
    { "only the terminal sample", [] (Sf2Layout& l) { resizeChunk (l, "shdr", 46); }, "SF2 sample table is incomplete.",
      "SF2 sample table is incomplete." },
    { "lower-case riff", [] (Sf2Layout& l) { l.riffId = "riff"; }, "File is not a SoundFont 2 RIFF/sfbk file.",
      "File is not a SoundFont 2 RIFF/sfbk file." },
    { "another form type", [] (Sf2Layout& l) { l.form = "sfbK"; }, "File is not a SoundFont 2 RIFF/sfbk file.",
      "File is not a SoundFont 2 RIFF/sfbk file." },
    { "a list id in another case is skipped", [] (Sf2Layout& l) { l.pdtaListId = "List"; },
      "SF2 preset tables are incomplete.", "SF2 preset tables are incomplete." },
    { "a modulator table that is not whole is left out", [] (Sf2Layout& l) { resizeChunk (l, "imod", 7); }, "", "" },
    { "unknown chunks beside the tables are skipped",
      [] (Sf2Layout& l) {
          // A LIST nested where tables are expected, with an odd size of 5. It stands first, so
          // the tables are found only if it is stepped over whole, pad byte included.
          l.pdta.insert (l.pdta.begin(), { "LIST", { 'x', 'y', 'z', 'w', 1 } });
      },
      "", "" },
};

class Sf2ReaderCases : public testing::TestWithParam<ReaderCase>
{
};

// Every case is read three times from the same bytes, once for each amount of content.
TEST_P (Sf2ReaderCases, GivesTheExpectedErrorAndWarning)
{
    const auto& c = GetParam();
    auto layout = sf2Layout (pianoSpec());
    c.edit (layout);
    const auto bytes = writeSf2 (layout);

    for (const auto contents :
         { Reader::Contents::presetHeaders, Reader::Contents::tables, Reader::Contents::everything })
    {
        // The two reads without samples share one expected error. So the preset listing must also
        // refuse a bad shdr or inst table, although it does not keep those tables.
        const bool loadSamples = contents == Reader::Contents::everything;
        SCOPED_TRACE (loadSamples ? "import read"
                                  : (contents == Reader::Contents::tables ? "tables read" : "listing read"));
        const auto result = readSf2Bytes (bytes, contents);
        const juce::String expected = loadSamples ? c.importError : c.listingError;
        EXPECT_EQ (result.error, expected);
        // The version warning is expected just for reads that succeed.
        EXPECT_EQ (result.warnings,
                   c.versionWarning && expected.isEmpty() ? "Imported SF2 has a non-2.x version tag.\n" : "");
        if (expected.isEmpty())
        {
            // One preset and the terminal record make two headers.
            EXPECT_EQ (result.file.presetHeaders.size(), 2u);
            EXPECT_EQ (result.file.sampleData.empty(), ! loadSamples);
            // The listing keeps only the preset headers.
            EXPECT_EQ (result.file.instrumentGenerators.empty(), contents == Reader::Contents::presetHeaders);
            EXPECT_EQ (result.file.sampleHeaders.empty(), contents == Reader::Contents::presetHeaders);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Sf2Reader, Sf2ReaderCases, testing::ValuesIn (readerCases),
                          [] (const auto& info) { return makeTestCaseName (info.param.name); });

TEST (Sf2Reader, ReadsTheTablesAndThePool)
{
    auto spec = pianoSpec();
    // The values differ from field to field, so a field read from the wrong place shows up. The
    // correction of -12 needs a signed byte, and 0x8004 has the top bit of its 16-bit field set.
    spec.samples[0] = { "Piano", 10, 2000, 100, 1900, 22050, 57, -12, 3, 0x8004 };
    spec.instruments[0].modulators = { { { 0x0502, 48, -480, 0x0081, 2 } } };
    const auto result = readSf2Bytes (writeSf2 (spec), true);
    ASSERT_EQ (result.error, "");

    const auto& file = result.file;
    EXPECT_EQ (file.path, "/fixtures/test.sf2");
    EXPECT_EQ (file.versionMajor, 2);
    EXPECT_EQ (file.versionMinor, 1);
    // The pool's 4000 frames are followed by 46 more in the file, and the reader keeps those too.
    ASSERT_EQ (file.sampleData.size(), 4000u + 46u);
    EXPECT_EQ (file.sampleData[25], spec.pool[25]);
    EXPECT_EQ (file.sampleData[75], spec.pool[75]); // negative half of the sine
    ASSERT_EQ (file.sampleHeaders.size(), 2u);
    const auto& h = file.sampleHeaders[0];
    EXPECT_EQ (h.start, 10u);
    EXPECT_EQ (h.loopEnd, 1900u);
    EXPECT_EQ (h.sampleRate, 22050u);
    EXPECT_EQ (h.recordedKey, 57);
    EXPECT_EQ (h.pitchCorrection, -12);
    EXPECT_EQ (h.sampleLink, 3);
    EXPECT_EQ (h.sampleType, 0x8004);
    EXPECT_EQ (file.sampleHeaders[1].name, "EOS");
    EXPECT_EQ (file.presetHeaders[1].name, "EOP");
    EXPECT_EQ (file.instrumentHeaders[1].name, "EOI");
    // The count includes the terminal record, as it does for the headers above, so the zone itself
    // has one generator.
    ASSERT_EQ (file.instrumentGenerators.size(), 2u);
    EXPECT_EQ (file.instrumentGenerators[0].id, 53);

    // The zone's modulator and the terminal record, every field at its place.
    ASSERT_EQ (file.instrumentModulators.size(), 2u);
    const auto& m = file.instrumentModulators[0];
    EXPECT_EQ (std::tie (m.source, m.destination, m.amount, m.amountSource, m.transform),
               std::make_tuple ((std::uint16_t) 0x0502, (std::uint16_t) 48, (std::int16_t) -480, (std::uint16_t) 0x0081,
                                (std::uint16_t) 2));
    // The preset side has no modulators of its own, which leaves the terminal record.
    EXPECT_EQ (file.presetModulators.size(), 1u);
}

TEST (Sf2Reader, NamesAreLatin1CutAtTheirZeroAndTrimmed)
{
    auto spec = pianoSpec();
    spec.presets[0].name = "  Twenty Byte Name  "; // exactly 20 bytes, no terminator
    // Twenty letters fill the field with no room for a zero, so the reader must stop at the
    // field's end by itself.
    spec.instruments[0].name = "ABCDEFGHIJKLMNOPQRST";
    // The zero is added as a character of its own, because a literal with a zero inside would be
    // cut there when made into a string. Byte E9 is é in Latin-1, expected below as the UTF-8
    // bytes C3 A9, and the text after the zero must not appear.
    spec.samples[0].name = std::string ("Caf\xe9") + '\0' + "hidden";
    const auto result = readSf2Bytes (writeSf2 (spec), false);
    ASSERT_EQ (result.error, "");
    EXPECT_EQ (result.file.presetHeaders[0].name, "Twenty Byte Name");
    EXPECT_EQ (result.file.instrumentHeaders[0].name, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ (result.file.sampleHeaders[0].name, juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
}

TEST (Sf2Reader, DeclaredSizesPastTheFileEndEndTheWalk)
{
    const auto good = writeSf2 (pianoSpec());
    // The offset of the smpl id; its size field starts 4 bytes later and its data 8 bytes later.
    const auto smplAt = (std::size_t) (std::search (good.begin(), good.end(), "smpl", "smpl" + 4) - good.begin());

    struct Case
    {
        const char* name;
        std::function<void (std::vector<std::uint8_t>&)> edit;
        const char* importError;
    };
    const Case cases[] = {
        { "smpl larger than the file",
          [&] (auto& b)
          {
              ByteBuilder x{ b };
              x.putLe (smplAt + 4, 0x7ffffff0u, 4);
              b = x.bytes;
          },
          "SF2 sample data chunk could not be read." },
        { "every size at its maximum, file cut short",
          [&] (auto& b)
          {
              // The cut leaves the 8-byte chunk header and 32 bytes of samples. Offsets 4 and 16
              // hold the sizes of the RIFF chunk and of the first list. Sizes this close to the
              // 32-bit limit would wrap if added to a position in 32 bits. The null error text
              // below means that any error will do.
              b.resize (smplAt + 40);
              ByteBuilder x{ b };
              x.putLe (4, 0xffffffffu, 4);
              x.putLe (16, 0xffffffffu, 4);
              x.putLe (smplAt + 4, 0xfffffff0u, 4);
              b = x.bytes;
          },
          nullptr },
        { "a chunk of size zero repeated to the end",
          [] (auto& b)
          {
              // The 12 bytes kept still declare the full 8,510 bytes. With 500 empty chunks of 8
              // bytes the file has 12 + 4000 = 4,012, the number in the message. The walk must
              // move on by the header even when a chunk holds nothing.
              b.resize (12);
              for (int i = 0; i < 500; ++i)
                  b.insert (b.end(), { 'J', 'U', 'N', 'K', 0, 0, 0, 0 });
          },
          "The SoundFont file ends after 4,012 of its 8,510 bytes: it is cut short. Download or copy it again." },
        // Before, these two said the file did not contain 16-bit sample data.
        { "a header cut in half", [] (auto& b) { b.resize (16); },
          "The file is 16 bytes long, too short to be a SoundFont. Download or copy it again." },
        { "a big file cut short", [] (auto& b) { b.resize (881); },
          "The SoundFont file ends after 881 of its 8,510 bytes: it is cut short. Download or copy it again." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bytes = good;
        c.edit (bytes);
        const auto result = readSf2Bytes (bytes, true);
        EXPECT_NE (result.error, "");
        if (c.importError != nullptr)
            EXPECT_EQ (result.error, c.importError);
        // Frames are two bytes each, so the pool may not take more memory than the file has bytes,
        // whatever size was declared.
        EXPECT_LE (result.file.sampleData.size() * 2, bytes.size());
    }
}

TEST (Sf2Reader, ListingReadsNoSampleData)
{
    auto spec = pianoSpec();
    // 200,000 frames of 2 bytes make 400,000 bytes of samples, far more than the tables, so the
    // byte counts below show clearly whether the pool was read.
    spec.pool = sinePool (200000, 100.0);
    const auto bytes = writeSf2 (spec);

    std::map<Reader::Contents, juce::int64> bytesRead;
    for (const auto contents :
         { Reader::Contents::presetHeaders, Reader::Contents::tables, Reader::Contents::everything })
    {
        // With false, the stream reads from the vector without copying it, so bytes must outlive
        // the stream.
        juce::MemoryInputStream memory (bytes.data(), bytes.size(), false);
        CountingInputStream counting (memory);
        const auto result = Reader().readStream (counting, "x.sf2", contents);
        ASSERT_EQ (result.error, "");
        bytesRead[contents] = counting.bytesRead;
    }
    EXPECT_GE (bytesRead[Reader::Contents::everything], 400000);
    EXPECT_LT (bytesRead[Reader::Contents::tables], 1000);
    // The listing reads the chunk headers and the preset headers only.
    EXPECT_LT (bytesRead[Reader::Contents::presetHeaders], bytesRead[Reader::Contents::tables] - 100);
}

TEST (Sf2Reader, FilesThatCannotBeOpened)
{
    TempFolder folder;
    const Reader reader;
    EXPECT_EQ (reader.readInternal (juce::File(), true).error, "SF2 file does not exist.");
    EXPECT_EQ (reader.readInternal (folder.getFolder().getChildFile ("missing.sf2"), true).error,
               "SF2 file does not exist.");
    // The folder exists but is not a file, and gets the same error as a missing one.
    EXPECT_EQ (reader.readInternal (folder.getFolder(), false).error, "SF2 file does not exist.");

    const auto bytes = writeSf2 (pianoSpec());
    const auto file = folder.writeBytes ("piano.sf2", bytes.data(), bytes.size());
    // The same call succeeds on a real file, so the errors above come from the paths given.
    const auto result = reader.readInternal (file, true);
    EXPECT_EQ (result.error, "");
    EXPECT_EQ (result.file.path, file.getFullPathName());
}
} // namespace
