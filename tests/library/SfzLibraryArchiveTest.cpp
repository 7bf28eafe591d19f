/*
 * Writes .sfzlib archives with SfzLibWriter, most of them bent in one respect, and checks whether
 * SfzLibraryArchive::open takes them and which error text it gives. An archive is a 16-byte
 * header, a JSON index and a data area, and entry offsets in the index count from the start of
 * that area. The tables cover the container limits, hostile JSON and the entry path rule; later
 * tests check the parsed values and the splitting of a path into archive and entry. The fixture
 * gives out a new file name for each archive, so rows do not influence each other.
 */
#include "library/SfzLibraryArchive.h"

#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::library
{
namespace
{
using test::SfzLibWriter;

// Expected when the file cannot be read or is far too short: a missing file, a folder, 0 bytes or
// 7 bytes.
constexpr const char* couldNotRead = "Could not read SFZ library.";
// Expected once there is enough to judge but a rule is broken. 15 bytes with the right magic
// already fall in this group.
constexpr const char* invalid = "Invalid or unsupported SFZ library.";
// 64 * 1024 * 1024 bytes, the largest size accepted for an entry that a patch names.
constexpr juce::int64 mib64 = 67108864;
// 16 * 1024 * 1024 bytes, the largest index accepted.
constexpr juce::int64 mib16 = 16777216;

/** One entry "a.sfz" with a patch for it: the smallest valid archive. */
SfzLibWriter minimalArchive()
{
    SfzLibWriter w;
    // The patch text names a.wav, which is not an entry. The archive still opens, so samples are
    // not looked up at that point.
    w.addEntry ("a.sfz", "<region> sample=a.wav");
    w.addPatch ("a.sfz");
    return w;
}

/** An index of n zero-size entries (plus the patch's entry), built as text because the JSON
    object route is slow for 200,000 entries. */
std::string indexWithEntries (int n)
{
    std::string text = R"({"version":1,"libraryId":"big","patches":[{"path":"p.sfz"}],"entries":[)";
    // The patch's entry is the first of the n, which is why the loop starts at 1. The other paths
    // e1, e2 and so on are distinct, so the rule against duplicates plays no part.
    text += R"({"path":"p.sfz","offset":0,"size":0})";

    for (int i = 1; i < n; ++i)
        text += R"(,{"path":"e)" + std::to_string (i) + R"(","offset":0,"size":0})";

    return text + "]}";
}

/** The index text padded with blanks to exactly numBytes (JUCE's parser ignores what follows). */
std::string paddedIndex (const SfzLibWriter& w, juce::int64 numBytes)
{
    auto text = w.indexText();
    // Lengthens the text only if numBytes is above its size; a smaller value would cut the index
    // short.
    text.resize ((size_t) numBytes, ' ');
    return text;
}

struct OpenCase
{
    const char* name;
    // A function instead of a finished writer, so that each archive is built only when its row
    // runs.
    std::function<SfzLibWriter()> build;
    const char* error; // "" when the archive must open
};

class SfzLibraryArchiveTest : public ::testing::Test
{
protected:
    test::TempFolder temp;
    int fileCounter = 0;

    /** A fresh path per archive, so no cache record can answer for an earlier fixture. */
    juce::File nextFile() { return temp.getFolder().getChildFile ("A" + juce::String (++fileCounter) + ".sfzlib"); }

    // An empty expectedError means that the archive must open. Otherwise the result must be null
    // and the text must match exactly.
    void expectOpen (const juce::File& file, const char* expectedError)
    {
        // Starts with old text so that a successful open has to clear it; an untouched string
        // would fail the comparison.
        juce::String error = "stale text";
        const auto archive = SfzLibraryArchive::open (file, &error);
        EXPECT_EQ (error, juce::String (expectedError));
        EXPECT_EQ (archive == nullptr, juce::String (expectedError).isNotEmpty());
    }
};

TEST_F (SfzLibraryArchiveTest, ContainerAndIndexLimits)
{
    // The writer's setters can be chained, and the lambdas return a writer by value, so std::move
    // takes the content out of the temporary or local before it is destroyed. Limits come in pairs
    // where possible: the last value that opens and the first that does not.
    const std::vector<OpenCase> cases = {
        { "minimal archive", [] { return minimalArchive(); }, "" },
        { "7 bytes", [] { return std::move (minimalArchive().truncateFileTo (7)); }, couldNotRead },
        { "15 bytes with magic", [] { return std::move (minimalArchive().truncateFileTo (15)); }, invalid },
        { "other magic", [] { return std::move (minimalArchive().setMagic ("SFZLIB02")); }, invalid },
        { "L = 0", [] { return std::move (minimalArchive().setIndexLength (0)); }, invalid },
        { "negative L", [] { return std::move (minimalArchive().setIndexLength (-1)); }, invalid },
        { "L past the end",
          []
          {
              auto w = minimalArchive();
              // The index plus the data area is all that follows the header, so this is the
              // smallest length that no longer fits in the file.
              return std::move (w.setIndexLength ((juce::int64) w.indexText().size() + w.dataAreaSize() + 1));
          },
          invalid },
        { "index cut short by the file end",
          []
          {
              auto w = minimalArchive();
              // Keeps the 16 header bytes and all of the index but its last byte, while the header
              // still announces the full length.
              return std::move (w.truncateFileTo (16 + (juce::int64) w.indexText().size() - 1).setDataAreaSize (0));
          },
          invalid },
        { "L = 16 MiB",
          []
          {
              auto w = minimalArchive();
              // Exactly at the limit. The blanks add length without changing what the index means.
              return std::move (w.setIndexText (paddedIndex (w, mib16)));
          },
          "" },
        { "L = 16 MiB + 1",
          []
          {
              auto w = minimalArchive();
              return std::move (w.setIndexText (paddedIndex (w, mib16 + 1)));
          },
          invalid },
        { "L = length - 16, zero-size entries",
          []
          {
              SfzLibWriter w;
              // With no data at all, the index reaches to the end of the file, and its length is
              // the largest that can fit.
              w.addEntry ("a.sfz", juce::String());
              w.addPatch ("a.sfz");
              return w;
          },
          "" },
        { "version 2",
          []
          {
              auto w = minimalArchive();
              // Changing the index may change its length, but entry offsets count from the data
              // area and stay right. The other fields remain valid, so the version alone decides.
              w.index().setProperty ("version", 2);
              return w;
          },
          invalid },
        { "version as text \"1\" converts",
          []
          {
              auto w = minimalArchive();
              // The version may be a number written as text, unlike an entry's offset, where the
              // text "12" is refused further down.
              w.index().setProperty ("version", "1");
              return w;
          },
          "" },
        { "libraryId of 257 characters",
          []
          {
              auto w = minimalArchive();
              w.index().setProperty ("libraryId", juce::String::repeatedString ("x", 257));
              return w;
          },
          invalid },
        { "libraryId of 256 two-byte characters",
          []
          {
              auto w = minimalArchive();
              // The limit counts characters, not bytes: these 256 characters take 512 bytes in
              // UTF-8 and are accepted, while 257 ASCII characters are refused above.
              w.index().setProperty ("libraryId",
                                     juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 256));
              return w;
          },
          "" },
        { "empty libraryId",
          []
          {
              auto w = minimalArchive();
              w.index().setProperty ("libraryId", "");
              return w;
          },
          invalid },
        { "200,000 entries", [] { return std::move (SfzLibWriter().setIndexText (indexWithEntries (200000))); }, "" },
        { "200,001 entries", [] { return std::move (SfzLibWriter().setIndexText (indexWithEntries (200001))); },
          invalid },
        { "empty patches",
          []
          {
              SfzLibWriter w;
              // An entry without any patch is not enough, and in the next row neither is a patch
              // without any entry.
              w.addEntry ("a.sfz", "x");
              return w;
          },
          invalid },
        { "no entries",
          []
          {
              SfzLibWriter w;
              w.addPatch ("a.sfz");
              return w;
          },
          invalid },
        { "patch names a missing entry",
          []
          {
              auto w = minimalArchive();
              w.addPatch ("b.sfz");
              return w;
          },
          invalid },
        { "patch not ending .sfz",
          []
          {
              auto w = minimalArchive();
              // The entry exists, so the extension is the only thing wrong with the patch.
              w.addEntry ("b.wav", "x");
              w.addPatch ("b.wav");
              return w;
          },
          invalid },
        { "two patches name one entry",
          []
          {
              auto w = minimalArchive();
              // Patch paths match entries ignoring case, so "A.SFZ" names a.sfz a second time.
              w.addPatch ("A.SFZ");
              return w;
          },
          invalid },
        { "patch entry of 64 MiB",
          []
          {
              SfzLibWriter w;
              w.addSparseEntry ("big.sfz", mib64, "<region>");
              w.addPatch ("big.sfz");
              return w;
          },
          "" },
        { "patch entry of 64 MiB + 1",
          []
          {
              SfzLibWriter w;
              // 67108865 bytes, one more than the limit. The entry is named by a patch, and that
              // is what puts it under this limit.
              w.addSparseEntry ("big.sfz", mib64 + 1, "<region>");
              w.addPatch ("big.sfz");
              return w;
          },
          invalid },
        { "offset 12.5",
          []
          {
              auto w = minimalArchive();
              // addEntry returns the entry's own JSON object, so a single field can be spoiled
              // after the writer has filled in good values. b.wav is no patch, which shows that
              // such entries are checked as well.
              w.addEntry ("b.wav", "x").setProperty ("offset", 12.5);
              return w;
          },
          invalid },
        { "offset as text",
          []
          {
              auto w = minimalArchive();
              w.addEntry ("b.wav", "x").setProperty ("offset", "12");
              return w;
          },
          invalid },
        { "size null",
          []
          {
              auto w = minimalArchive();
              // A null size is refused just like a missing one; neither is read as 0.
              w.addEntry ("b.wav", "x").setProperty ("size", juce::var());
              return w;
          },
          invalid },
        { "size missing",
          []
          {
              auto w = minimalArchive();
              w.addEntry ("b.wav", "x").removeProperty ("size");
              return w;
          },
          invalid },
        { "negative offset",
          []
          {
              auto w = minimalArchive();
              // The entry is empty, so it cannot run past the data end, and the negative offset is
              // the only fault.
              w.addEntry ("b.wav", juce::String()).setProperty ("offset", -1);
              return w;
          },
          invalid },
        { "entry ends at the data end",
          []
          {
              auto w = minimalArchive();
              // a.sfz takes 21 bytes, so b.wav covers 21 up to 31, and 31 is also the data area's
              // size. An end equal to that size is allowed.
              w.addEntry ("b.wav", "0123456789");
              return w;
          },
          "" },
        { "entry one byte past the data end",
          []
          {
              auto w = minimalArchive();
              // The data area still ends at 31, but the entry now claims to reach 32.
              w.addEntry ("b.wav", "0123456789").setProperty ("size", 11);
              return w;
          },
          invalid },
        { "offset past the data end",
          []
          {
              auto w = minimalArchive();
              // Even an entry without bytes must start within the data area or exactly at its end.
              w.addEntry ("b.wav", juce::String()).setProperty ("offset", w.dataAreaSize() + 1);
              return w;
          },
          invalid },
        { "duplicate path ignoring case",
          []
          {
              auto w = minimalArchive();
              // The two paths differ in case only, both in the folder and in the name, so they
              // count as one.
              w.addEntry ("A/b.wav", "1");
              w.addEntry ("a/B.WAV", "2");
              return w;
          },
          invalid },
        { "touching ranges",
          []
          {
              auto w = minimalArchive();
              w.addEntry ("x.wav", "0123456789");
              // y.wav starts on the byte where x.wav ends. A range's end is exclusive, so sharing
              // that position is no overlap.
              w.addEntry ("y.wav", "0123456789");
              return w;
          },
          "" },
        { "overlapping ranges",
          []
          {
              auto w = minimalArchive();
              const auto start = w.dataAreaSize();
              w.addEntry ("x.wav", "0123456789");
              // With start at 21, x.wav covers 21 up to 31 and y.wav 30 up to 40, so exactly one
              // byte is shared.
              w.addEntry ("y.wav", "0123456789").setProperty ("offset", start + 9);
              // Makes room for y.wav's end at 40 within 41 bytes, so the overlap is the only rule
              // broken and not the data end.
              w.setDataAreaSize (start + 20);
              return w;
          },
          invalid },
        { "zero-size entry inside another",
          []
          {
              auto w = minimalArchive();
              const auto start = w.dataAreaSize();
              w.addEntry ("x.wav", "0123456789");
              // Offset 26 lies inside x.wav's 21 up to 31, but an empty range covers no byte and
              // so overlaps nothing.
              w.addEntry ("y.wav", juce::String()).setProperty ("offset", start + 5);
              return w;
          },
          "" },
        { "index is an array", [] { return std::move (minimalArchive().setIndexText ("[1,2]")); }, invalid },
        { "index is not JSON", [] { return std::move (minimalArchive().setIndexText ("{version: 1")); }, invalid },
        { "index is not UTF-8",
          []
          {
              auto w = minimalArchive();
              w.index().setProperty ("libraryId", "ab");
              auto text = w.indexText();
              // The bytes FF and FE never occur in UTF-8. They replace two characters in the
              // finished text, so its length and the JSON around them stay as they were.
              text.replace (text.find ("ab"), 2, "\xff\xfe");
              return std::move (w.setIndexText (text));
          },
          invalid },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectOpen (c.build().write (nextFile()), c.error);
    }
}

TEST_F (SfzLibraryArchiveTest, CraftedIndexesFailWithoutCrashing)
{
    // Each of these crashes or over-reads JUCE's JSON parser when handed to it unguarded.
    const auto nested = [] (int depth)
    {
        // The object itself is one level and the brackets add depth more, so nested (31) is 32
        // levels deep. "deep" is an unknown key, which by itself does not get an index refused.
        return R"({"version":1,"libraryId":"x","entries":[{"path":"a.sfz","offset":0,"size":0}],)"
               R"("patches":[{"path":"a.sfz"}],"deep":)" +
               std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']') + "}";
    };

    // The index's own keys are version, libraryId, entries, patches, path, offset, size and deep.
    const auto withKeys = [&] (int extraKeys, int repeats)
    {
        std::string members;

        for (int r = 0; r < repeats; ++r)
            for (int k = 0; k < extraKeys; ++k)
                members += "\"x" + std::to_string (k) + "\":0,";

        // Position 1 is just behind the opening brace. Each member ends in a comma, so the text
        // stays valid JSON in front of "version".
        return nested (1).insert (1, members);
    };

    const struct
    {
        const char* name;
        // A std::string can hold a NUL byte. The last row passes its length, 20, explicitly;
        // without it the text would end after 13 bytes, ahead of the part that matters. The row
        // with brackets in a string also holds an escaped quote, so a bracket counter must follow
        // escapes to know that the string goes on.
        std::string index;
        const char* error;
    } cases[] = {
        { "256 distinct property names", withKeys (256 - 8, 1), "" },
        { "257 distinct property names", withKeys (257 - 8, 1), invalid },
        { "a few names repeated 100,000 times", withKeys (5, 100000), "" },
        { "nesting 32 levels in all", nested (31), "" },
        { "nesting 33 levels", nested (32), invalid },
        { "500,000 open brackets", std::string (500000, '['), invalid },
        { "brackets inside a string do not count",
          nested (1).insert (1, R"("s":"\"')" + std::string (100000, '[') + R"(",)"), "" },
        { "minus at the text end", R"({"version":-)", invalid },
        { "minus before a blank and the end", R"({"version":- )", invalid },
        { "integer beyond int64", R"({"version":99999999999999999999})", invalid },
        { "exponent beyond int", R"({"version":1e99999999999})", invalid },
        { "text with a NUL byte", std::string ("{\"version\":1,\0 \"x\":-", 20), invalid },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Entries in these indexes have size 0, so no data area is needed behind the text.
        expectOpen (SfzLibWriter().setIndexText (c.index).write (nextFile()), c.error);
    }
}

TEST_F (SfzLibraryArchiveTest, UnreadableFiles)
{
    expectOpen (temp.getFolder().getChildFile ("missing.sfzlib"), couldNotRead);

    const auto folder = temp.getFolder().getChildFile ("Folder.sfzlib");
    // The extension does not make it an archive; a folder gives the same error as a file that does
    // not exist.
    folder.createDirectory();
    expectOpen (folder, couldNotRead);

    expectOpen (temp.writeText ("empty.sfzlib", {}), couldNotRead);
}

TEST_F (SfzLibraryArchiveTest, EntriesAndPatchesAsIndexed)
{
    SfzLibWriter w;
    w.index().setProperty ("libraryId", "com.example.strings");
    // Leaves 3 unused bytes before the first entry. Gaps are allowed, and the shift makes a wrong
    // base for the offsets visible below.
    w.skipBytes (3);
    w.addEntry ("Violins/Legato.sfz", "<region> sample=v.wav");
    w.addEntry ("Piano.sfz", "<region>");
    // Spelled differently from the entry on purpose: the patch that comes back must carry the
    // entry's spelling, "Piano.sfz".
    auto& piano = w.addPatch ("PIANO.SFZ");
    piano.setProperty ("bank", "Keys");
    piano.setProperty ("mode", "whatever");
    // These values are out of range or of the wrong kind. Descriptive patch fields do not get the
    // archive refused; they are brought to a usable value, unlike an entry's offset and size.
    piano.setProperty ("regions", -3);
    piano.setProperty ("samples", 12);
    piano.setProperty ("sizeMb", "x");
    auto& violins = w.addPatch ("Violins/Legato.sfz");
    violins.setProperty ("regions", 1e300);
    violins.setProperty ("sizeMb", 2.5);

    const auto file = w.write (nextFile());
    const auto archive = SfzLibraryArchive::open (file);
    ASSERT_NE (archive, nullptr);

    EXPECT_EQ (archive->getFile(), file);
    EXPECT_EQ (archive->getLibraryId(), "com.example.strings");
    ASSERT_EQ (archive->getEntries().size(), 2u);

    const auto indexLength = (juce::int64) w.indexText().size();
    EXPECT_EQ (archive->getEntries()[0].path, "Violins/Legato.sfz");
    // The archive holds absolute file positions: 16 header bytes, the index, then the 3 skipped
    // bytes.
    EXPECT_EQ (archive->getEntries()[0].offset, 16 + indexLength + 3);
    EXPECT_EQ (archive->getEntries()[0].size, 21);

    ASSERT_EQ (archive->getPatches().size(), 2u);
    const auto& p = archive->getPatches()[0];
    EXPECT_EQ (p.path, "Piano.sfz");
    EXPECT_EQ (p.bank, "Keys");
    EXPECT_EQ (p.mode, "whatever");
    // -3 is raised to 0, and below, the text "x" reads as 0.0 for sizeMb.
    EXPECT_EQ (p.regions, 0);
    EXPECT_EQ (p.samples, 12);
    EXPECT_EQ (p.sizeMb, 0.0);

    const auto& v = archive->getPatches()[1];
    // Fields that are absent from the index read as empty text or 0.
    EXPECT_EQ (v.bank, "");
    // 1e300 does not fit in an int and is held at the largest one.
    EXPECT_EQ (v.regions, std::numeric_limits<int>::max());
    EXPECT_EQ (v.samples, 0);
    EXPECT_EQ (v.sizeMb, 2.5);

    // Lookup ignores case and returns the entry in its stored spelling. It does not turn
    // backslashes into slashes or trim blanks, as the two null results show.
    ASSERT_NE (archive->findEntry ("VIOLINS/legato.SFZ"), nullptr);
    EXPECT_EQ (archive->findEntry ("VIOLINS/legato.SFZ")->path, "Violins/Legato.sfz");
    EXPECT_EQ (archive->findEntry ("Violins\\Legato.sfz"), nullptr);
    EXPECT_EQ (archive->findEntry (" Piano.sfz"), nullptr);

    // Entry data is where the index says.
    auto stream = archive->openEntryStream (*archive->findEntry ("Piano.sfz"));
    ASSERT_NE (stream, nullptr);
    // Piano.sfz lies behind 3 skipped and 21 Violins bytes, so a stream opened at a wrong position
    // would give other text.
    EXPECT_EQ (stream->readEntireStreamAsString(), "<region>");
}

TEST_F (SfzLibraryArchiveTest, EntryPathRule)
{
    const struct
    {
        // Paths are relative, with "/" between non-empty parts. A part may contain dots, as "..."
        // does, but may not be "." or ".." itself, and backslash and colon are not allowed
        // anywhere.
        const char* path;
        bool isValid;
    } cases[] = {
        { "a/b.sfz", true }, { "a/.../b", true }, { ".x", true },  { "Mixed Case/Ü.wav", true },
        { "", false },       { "/a", false },     { "a/", false }, { "a//b", false },
        { "a/./b", false },  { "a/../b", false }, { ".", false },  { "..", false },
        { "a\\b", false },   { "c:x", false },
    };

    // Must exist on disk, so that splitEntryPath finds a real archive in the paths built below.
    const auto archiveFile = minimalArchive().write (nextFile());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);

        // In an index ...
        auto w = minimalArchive();
        w.addEntry (juce::CharPointer_UTF8 (c.path), "x");
        expectOpen (w.write (nextFile()), c.isValid ? "" : invalid);

        // ... and as the entry part of a path, for the rows a juce::File keeps as written (it drops a
        // trailing "/", and splitting turns "\" into "/").
        const auto namedPath = archiveFile.getFullPathName() + "/" + juce::String (juce::CharPointer_UTF8 (c.path));
        const juce::File named (namedPath);

        // If juce::File has rewritten the text, splitEntryPath would be asked about a different
        // path than the row names, so only the index check applies to that row.
        if (named.getFullPathName() != namedPath || juce::String (c.path).containsChar ('\\'))
            continue;

        juce::File archiveOut;
        juce::String entryOut;
        EXPECT_EQ (SfzLibraryArchive::splitEntryPath (named, archiveOut, entryOut), c.isValid);
        // The archive is reported even when the entry part is invalid, so a caller can still tell
        // which archive was meant.
        EXPECT_EQ (archiveOut, archiveFile);
    }

    // 2047 * 2 + 2 = 4096 characters, the longest path accepted; the added "c" below makes 4097.
    juce::String longPath = juce::String::repeatedString ("d/", 2047) + "ab";
    auto w = minimalArchive();
    w.addEntry (longPath, "x");
    expectOpen (w.write (nextFile()), "");
    auto w2 = minimalArchive();
    w2.addEntry (longPath + "c", "x");
    expectOpen (w2.write (nextFile()), invalid);
}

TEST_F (SfzLibraryArchiveTest, SplitEntryPath)
{
    const auto root = temp.getFolder();
    minimalArchive().write (root.getChildFile ("x/Lib.sfzlib"));
    minimalArchive().write (root.getChildFile ("x/Lib.SFZLIB"));
    // Writing this archive makes x/Dir.sfzlib a folder, which the rows below use as a name that
    // looks like an archive but is none.
    minimalArchive().write (root.getChildFile ("x/Dir.sfzlib/Lib.sfzlib"));
    minimalArchive().write (root.getChildFile ("x/A.sfzlib"));

    const auto rootPath = root.getFullPathName();
    // Candidates are path parts ending in .sfzlib, in either case, with something behind them.
    // From left to right, the first that is an existing file wins and folders are passed over. If
    // none exists, the first one not on disk is used, so New.sfzlib/p/a.sfz still splits.
    const struct
    {
        const char* name;
        juce::String path;
        // False can mean two things: no archive was found in the path, or one was found but the
        // entry part breaks the path rule, as "a:b.sfz" does. The outs tell them apart.
        bool result;
        juce::String archive; // empty: no candidate, the outs stay untouched
        juce::String entry;
    } cases[] = {
        { "no entry part", rootPath + "/x/Lib.sfzlib", false, {}, {} },
        { "upper-case extension", rootPath + "/x/Lib.SFZLIB/a.sfz", true, rootPath + "/x/Lib.SFZLIB", "a.sfz" },
        { "backslashes", rootPath + "/x/Lib.sfzlib\\a\\b.sfz", true, rootPath + "/x/Lib.sfzlib", "a/b.sfz" },
        { "folder named like an archive", rootPath + "/x/Dir.sfzlib/Lib.sfzlib/a.sfz", true,
          rootPath + "/x/Dir.sfzlib/Lib.sfzlib", "a.sfz" },
        { "first existing archive wins", rootPath + "/x/A.sfzlib/y/B.sfzlib/c.sfz", true, rootPath + "/x/A.sfzlib",
          "y/B.sfzlib/c.sfz" },
        { "missing archive is the fallback", rootPath + "/x/New.sfzlib/p/a.sfz", true, rootPath + "/x/New.sfzlib",
          "p/a.sfz" },
        { "first missing candidate is the fallback", rootPath + "/m/One.sfzlib/Two.sfzlib/a.sfz", true,
          rootPath + "/m/One.sfzlib", "Two.sfzlib/a.sfz" },
        { "folder skipped, then a missing archive", rootPath + "/x/Dir.sfzlib/Gone.sfzlib/z", true,
          rootPath + "/x/Dir.sfzlib/Gone.sfzlib", "z" },
        { "colon in the entry part", rootPath + "/x/Lib.sfzlib/a:b.sfz", false, rootPath + "/x/Lib.sfzlib", "a:b.sfz" },
        { "no archive in the path", rootPath + "/x/a.sfz", false, {}, {} },
        { "a folder ending in b, no archive", rootPath + "/x/Club/a.sfz", false, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Marker values that no row expects, so an assignment to the outs shows up even if it only
        // clears them.
        juce::File archiveOut ("/untouched");
        juce::String entryOut ("untouched");
        EXPECT_EQ (SfzLibraryArchive::splitEntryPath (juce::File (c.path), archiveOut, entryOut), c.result);

        if (c.archive.isEmpty())
        {
            // Without a candidate both outs keep what the caller put in, so they must not be read
            // as a result.
            EXPECT_EQ (archiveOut, juce::File ("/untouched"));
            EXPECT_EQ (entryOut, "untouched");
        }
        else
        {
            // Checked for false results too: the row with the colon expects both the archive and
            // the refused entry text.
            EXPECT_EQ (archiveOut.getFullPathName(), c.archive);
            EXPECT_EQ (entryOut, c.entry);
        }
    }
}
} // namespace
} // namespace velmora::library
