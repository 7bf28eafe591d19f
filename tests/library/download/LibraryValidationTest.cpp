/*
 * Writes small library archives to disk, most of them altered in one respect, and checks what
 * validation, size estimation and version reading make of them. A writer holds the archive in
 * memory, a test changes its index or raw layout, and the result goes to a numbered file in a
 * temporary folder, which is all that the tested functions see. They differ in strictness:
 * validation refuses entries that reach past the end of the file, while the estimate accepts them
 * up to a limit. The path rules are tested on plain strings.
 */
#include "library/download/LibraryOffer.h"
#include "library/download/LibraryValidation.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace brevont::library_download;
using velmora::test::SfzLibWriter;

/** A sound archive: one patch and one sample, ready for one mutation. */
SfzLibWriter soundArchive()
{
    // The order of these calls matters to the tests below, which address the sample as entry 1 and
    // the patch as patch 0.
    SfzLibWriter w;
    w.addEntry ("Piano.sfz", "<region> sample=samples/a.wav");
    w.addEntry ("samples/a.wav", "RIFF");
    w.addPatch ("Piano.sfz");
    return w;
}

// Gives access to the writer's own index, so a change made through the reference ends up in the
// next file written. The entry must exist, as the pointer is dereferenced at once, and the
// reference must not be kept after the entries are replaced.
juce::DynamicObject& entryAt (SfzLibWriter& w, int index)
{
    return *w.index().getProperty ("entries")[index].getDynamicObject();
}

// Works like entryAt. A patch is an object with a path of its own, so it can be altered without
// touching the entry it refers to.
juce::DynamicObject& patchAt (SfzLibWriter& w, int index)
{
    return *w.index().getProperty ("patches")[index].getDynamicObject();
}

// GoogleTest creates a new fixture object for each test, so every test has its own folder and
// counts its files from 1.
class LibraryValidation : public ::testing::Test
{
protected:
    velmora::test::TempFolder temp;
    int counter = 0;

    // Raises the counter first, so the names run lib1, lib2 and so on. This only forms a path;
    // nothing exists there until a writer writes to it, which the check for a missing library
    // uses.
    juce::File nextFile() { return temp.getFolder().getChildFile ("lib" + juce::String (++counter) + ".sfzlib"); }
};

TEST_F (LibraryValidation, MutationTable)
{
    struct Case
    {
        const char* name;
        // Gets the sound archive by reference. It may also assign a new SfzLibWriter, as the range
        // rows do to control every offset from 0.
        std::function<void (SfzLibWriter&)> mutate;
        bool valid;
    };

    const Case cases[] = {
        { "the sound archive", [] (SfzLibWriter&) {}, true },
        { "all entries empty at offset 0, no data",
          [] (SfzLibWriter& w)
          {
              // Both entries sit at offset 0 with size 0. An empty range covers no byte, so they
              // do not overlap, and a file without any data can be valid.
              w = SfzLibWriter();
              w.addEntry ("a.sfz", juce::String());
              w.addEntry ("b.wav", juce::String());
              w.addPatch ("a.sfz");
          },
          true },
        { "offset at the data end, size 0",
          [] (SfzLibWriter& w) { w.addEntry ("z.wav", juce::String()).setProperty ("offset", w.dataAreaSize()); }, true },
        { "offset at the data end, size 1",
          [] (SfzLibWriter& w)
          {
              // The size is raised in the index only, with no byte written for it, so the range
              // ends one byte past the data. The row before ends exactly at the data end and
              // passes.
              auto& e = w.addEntry ("z.wav", juce::String());
              e.setProperty ("offset", w.dataAreaSize());
              e.setProperty ("size", 1);
          },
          false },
        { "a path that is another's folder", [] (SfzLibWriter& w) { w.addEntry ("samples", juce::String()); }, false },
        { "two files in one folder", [] (SfzLibWriter& w) { w.addEntry ("samples/b.wav", "x"); }, true },
        { "the same path in another case", [] (SfzLibWriter& w) { w.addEntry ("PIANO.SFZ", juce::String()); }, false },
        { "touching ranges [0,10) [10,20)",
          [] (SfzLibWriter& w)
          {
              // The first entry holds bytes 0 to 9 and the second starts at 10. The end of a range
              // is exclusive, so sharing a boundary is allowed.
              w = SfzLibWriter();
              w.addEntry ("a.sfz", "0123456789");
              w.addEntry ("b.wav", "0123456789");
              w.addPatch ("a.sfz");
          },
          true },
        { "overlapping ranges [0,10) [9,20)",
          [] (SfzLibWriter& w)
          {
              // The eleven bytes are written from 10 on, but the index claims 9 to 19. That range
              // still lies inside the 21 bytes of data, so the refusal comes from byte 9 belonging
              // to both entries.
              w = SfzLibWriter();
              w.addEntry ("a.sfz", "0123456789");
              w.addEntry ("b.wav", "0123456789a").setProperty ("offset", 9);
              w.addPatch ("a.sfz");
          },
          false },
        { "overlapping ranges listed the other way round",
          [] (SfzLibWriter& w)
          {
              w = SfzLibWriter();
              // The nine skipped bytes let b.wav start at 9 while it is listed first. The entry at
              // offset 0 follows it in the list, so the overlap has to be found whatever the
              // listing order.
              w.skipBytes (9);
              w.addEntry ("b.wav", "0123456789a");
              w.addEntry ("a.sfz", "0123456789").setProperty ("offset", 0);
              w.addPatch ("a.sfz");
          },
          false },
        { "an offset written 12.0", [] (SfzLibWriter& w) { entryAt (w, 1).setProperty ("offset", 12.0); }, false },
        { "an offset written as text", [] (SfzLibWriter& w) { entryAt (w, 1).setProperty ("offset", "0"); }, false },
        { "a missing size", [] (SfzLibWriter& w) { entryAt (w, 1).removeProperty ("size"); }, false },
        { "a negative offset", [] (SfzLibWriter& w) { entryAt (w, 1).setProperty ("offset", -1); }, false },
        { "header length 0", [] (SfzLibWriter& w) { w.setIndexLength (0); }, false },
        { "header length 16777217", [] (SfzLibWriter& w) { w.setIndexLength (16777217); }, false },
        { "a header longer than the file", [] (SfzLibWriter& w) { w.truncateFileTo (20); }, false },
        { "another magic", [] (SfzLibWriter& w) { w.setMagic ("SFZLIB02"); }, false },
        { "a patch ending .SFZ",
          [] (SfzLibWriter& w)
          {
              // The ending is compared without regard to case.
              w.addEntry ("Organ.SFZ", "<region>");
              w.addPatch ("Organ.SFZ");
          },
          true },
        { "a patch ending .sfz.bak",
          [] (SfzLibWriter& w)
          {
              // Having .sfz somewhere in the name is not enough; the path has to end with it.
              w.addEntry ("Organ.sfz.bak", "<region>");
              w.addPatch ("Organ.sfz.bak");
          },
          false },
        { "a patch not among the entries", [] (SfzLibWriter& w) { w.addPatch ("Missing.sfz"); }, false },
        { "the same patch twice", [] (SfzLibWriter& w) { w.addPatch ("piano.SFZ"); }, false },
        { "no patches", [] (SfzLibWriter& w) { w.index().setProperty ("patches", juce::Array<juce::var>()); }, false },
        { "no entries",
          [] (SfzLibWriter& w) { w.index().setProperty ("entries", juce::Array<juce::var>()); }, false },
        { "version 2", [] (SfzLibWriter& w) { w.index().setProperty ("version", 2); }, false },
        { "a libraryId of 257 characters",
          [] (SfzLibWriter& w) { w.index().setProperty ("libraryId", juce::String::repeatedString ("x", 257)); }, false },
        { "header not JSON", [] (SfzLibWriter& w) { w.setIndexText ("{\"entries\": [}"); }, false },
        { "a 16 MiB header of [", [] (SfzLibWriter& w) { w.setIndexText (std::string (16777216, '[')); }, false },
        { "a NUL escaped in a path",
          [] (SfzLibWriter& w)
          {
              auto text = w.indexText();
              const auto at = text.find ("samples/a.wav");
              // 13 is the length of the path being replaced. The doubled backslash puts the six
              // characters of a JSON escape into the text, not a NUL byte. Once parsed, a string
              // that stops at the NUL would look like the harmless original path, so the escape
              // has to be noticed.
              text.replace (at, 13, "samples/a.wav\\u0000x");
              w.setIndexText (text);
          },
          false },
        { "a control character in a path", [] (SfzLibWriter& w) { entryAt (w, 1).setProperty ("path", "a\tb.wav"); }, false },
        { "DEL in a path", [] (SfzLibWriter& w) { entryAt (w, 1).setProperty ("path", "a\x7f.wav"); }, false },
        { "a bad patch path", [] (SfzLibWriter& w) { patchAt (w, 0).setProperty ("path", "./Piano.sfz"); }, false },
    };

    for (const auto& c : cases)
    {
        // Every row starts from a new archive, so changes do not add up.
        auto w = soundArchive();
        c.mutate (w);
        const auto file = w.write (nextFile());
        // Starts non-empty to prove that validateFile sets the text in both outcomes: success has
        // to clear it, not merely leave it alone.
        juce::String error = "stale";
        EXPECT_EQ (validateFile (file, true, error), c.valid) << c.name;
        // All refusals give the same message, so the row's name is what identifies a failing case.
        EXPECT_EQ (error, c.valid ? juce::String() : juce::String (invalidLibraryMessage)) << c.name;
    }
}

TEST_F (LibraryValidation, PathForms)
{
    // Dots are refused only when they form a whole segment as . or .., so a..b.sfz and ... pass. A
    // leading, doubled or trailing slash makes an empty segment and is refused, as are colons,
    // backslashes and line breaks.
    const std::pair<const char*, bool> cases[] = {
        { "a.sfz", true },          { "dir/sub/a.sfz", true },  { "a..b.sfz", true },  { "...", true },
        { "", false },              { "./a.sfz", false },       { "a/../b.sfz", false }, { "..", false },
        { "/a.sfz", false },        { "a//b.sfz", false },      { "a/", false },         { "C:a.sfz", false },
        { "a\\b.sfz", false },      { "a\rb", false },          { "a\nb", false },
    };

    for (const auto& [path, valid] : cases)
        EXPECT_EQ (validPath (juce::String::fromUTF8 (path)), valid) << path;

    // 4096 is the last length allowed. With plain letters, characters and UTF-8 bytes give the
    // same count.
    EXPECT_TRUE (validPath (juce::String::repeatedString ("a", 4096)));
    EXPECT_FALSE (validPath (juce::String::repeatedString ("a", 4097)));
}

TEST_F (LibraryValidation, ReadsOnlyTheHeaderOfAHugeSparseFile)
{
    // A data region of 1 TiB, nearly all hole: reading it would take hours, so a quick pass shows that
    // only the first 16 + L bytes are read.
    SfzLibWriter w;
    w.addEntry ("Piano.sfz", "<region>");
    w.addSparseEntry ("big.wav", (juce::int64) 1 << 40);
    w.addPatch ("Piano.sfz");
    const auto file = w.write (nextFile());

    // A shorter file would be refused for an entry past its end, which would say something about
    // the disk and nothing about the validation, so the test is skipped.
    if (file.getSize() < ((juce::int64) 1 << 40))
        GTEST_SKIP() << "the file system made no sparse file";

    juce::String error;
    EXPECT_TRUE (validateFile (file, true, error));
    EXPECT_EQ (estimateArchiveSize (file), file.getSize());
}

TEST_F (LibraryValidation, SizeEstimateFromTheHeader)
{
    auto w = soundArchive();
    const auto sound = w.write (nextFile());
    // For a complete archive the size worked out from the header has to equal the real one.
    EXPECT_EQ (estimateArchiveSize (sound), sound.getSize());

    // Entries far past the file are still an estimate (the rest has not arrived), up to 2^44 bytes.
    w.addEntry ("far.wav", juce::String()).setProperty ("size", ((juce::int64) 1 << 44) - 100);
    // The earlier entries take 29 and 4 bytes, so far.wav starts at 33 and ends at 2^44 - 67,
    // inside the limit. The comparison with 2^43 is a loose lower bound that does not depend on
    // the length of the index.
    EXPECT_GT (estimateArchiveSize (w.write (nextFile())), (juce::int64) 1 << 43);

    auto tooFar = soundArchive();
    // This size alone exceeds 2^44, so the offset plays no part in the refusal.
    tooFar.addEntry ("far.wav", juce::String()).setProperty ("size", ((juce::int64) 1 << 44) + 1);
    EXPECT_EQ (estimateArchiveSize (tooFar.write (nextFile())), -1);

    EXPECT_EQ (estimateArchiveSize (soundArchive().setIndexText ("[").write (nextFile())), -1);
    // Cutting at 30 bytes leaves 14 bytes of the index after the 16 that precede it. An incomplete
    // header gives -1 just like an unreadable one, so -1 means that no estimate can be made.
    EXPECT_EQ (estimateArchiveSize (soundArchive().truncateFileTo (30).write (nextFile())), -1);
}

TEST_F (LibraryValidation, InstalledLibraryVersion)
{
    using velmora::releases::installedLibraryVersion;
    using velmora::releases::installedLibraryVersionLabel;

    struct Case
    {
        const char* name;
        std::function<void (SfzLibWriter&)> mutate;
        const char* version;
    };

    // Whatever is wrong, the answer is an empty text. The last row's 100000 open brackets must end
    // that way too, and not in a parser that recurses until the stack runs out.
    const Case cases[] = {
        { "a release version", [] (SfzLibWriter& w) { w.index().setProperty ("releaseVersion", "1.2.3"); }, "1.2.3" },
        { "none", [] (SfzLibWriter&) {}, "" },
        { "not x.y.z", [] (SfzLibWriter& w) { w.index().setProperty ("releaseVersion", "1.2"); }, "" },
        { "a number", [] (SfzLibWriter& w) { w.index().setProperty ("releaseVersion", 1.5); }, "" },
        { "version 1.0",
          [] (SfzLibWriter& w)
          {
              w.index().setProperty ("releaseVersion", "1.2.3");
              // The release version is well formed, so the empty result is due to this value: a
              // format version written as 1.0 is not accepted in place of the integer.
              w.index().setProperty ("version", 1.0);
          },
          "" },
        { "a header past the file",
          [] (SfzLibWriter& w)
          {
              w.index().setProperty ("releaseVersion", "1.2.3");
              // The claimed length is far more than the file holds. The release version is still
              // in there, but it must not be reported from a header that cannot be read in full.
              w.setIndexLength (1000000);
          },
          "" },
        { "nesting past the guard", [] (SfzLibWriter& w) { w.setIndexText (std::string (100000, '[')); }, "" },
    };

    for (const auto& c : cases)
    {
        auto w = soundArchive();
        c.mutate (w);
        EXPECT_EQ (installedLibraryVersion (w.write (nextFile())), juce::String (c.version)) << c.name;
    }

    // The cached version follows a rewrite of the same file.
    const auto file = nextFile();
    auto w = soundArchive();
    w.index().setProperty ("releaseVersion", "1.0.0");
    w.write (file);
    // This call also fills the cache. Without it, the check after the rewrite would read the file
    // for the first time and prove nothing about refreshing.
    EXPECT_EQ (installedLibraryVersionLabel (file), "1.0.0");
    w.index().setProperty ("releaseVersion", "1.10.0");
    w.write (file);
    // Both writes can fall into the same tick of the file system's clock. Moving the time five
    // seconds ahead makes the rewrite visibly newer, where a cache that compares times could
    // otherwise keep 1.0.0.
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    EXPECT_EQ (installedLibraryVersionLabel (file), "1.10.0");

    // A readable library without a release version is labelled differently from a missing one,
    // although installedLibraryVersion gives an empty text for it.
    EXPECT_EQ (installedLibraryVersionLabel (soundArchive().write (nextFile())), "Unknown (unversioned library)");
    EXPECT_EQ (installedLibraryVersionLabel (nextFile()), "Not installed");
    // A folder exists on disk, so a test for mere existence would not be enough to get this label.
    EXPECT_EQ (installedLibraryVersionLabel (temp.getFolder()), "Not installed");
}
} // namespace
