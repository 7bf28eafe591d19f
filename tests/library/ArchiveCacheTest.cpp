/*
 * Checks that opening an SFZ library with the library extension gives back one shared object while
 * its path, size and modification time stay the same, and a fresh object once they differ. The
 * tests write small archives into a temporary folder, open them and compare the returned pointers,
 * so equal pointers stand for a cache hit. Earlier objects stay held during those comparisons,
 * which keeps a reloaded archive from landing at the same address and looking like a hit. The last
 * test leaves the cache aside and probes the limits of an entry's stream.
 */
#include "library/FileStamp.h"
#include "library/SfzLibraryArchive.h"

#include "tests/support/FileTimes.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::library
{
namespace
{
using test::SfzLibWriter;

// The id is what differs between the archives made here, so getLibraryId() tells which write an
// object was loaded from.
juce::File writeArchive (const juce::File& file, const juce::String& libraryId)
{
    SfzLibWriter w;
    w.index().setProperty ("libraryId", libraryId);
    w.addEntry ("a.sfz", "0123456789");
    w.addPatch ("a.sfz");
    return w.write (file);
}

class ArchiveCacheTest : public ::testing::Test
{
protected:
    test::TempFolder temp;

    juce::File archiveNamed (const juce::String& name) { return temp.getFolder().getChildFile (name); }
};

TEST_F (ArchiveCacheTest, SameArchiveUntilTheFileChanges)
{
    const auto file = writeArchive (archiveNamed ("Lib.sfzlib"), "first");
    ASSERT_TRUE (test::setModificationTimeMs (file, 1700000000123));

    const auto first = SfzLibraryArchive::open (file);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (SfzLibraryArchive::open (file), first);

    // One millisecond later is a new file, though its size and whole-second time are unchanged.
    writeArchive (file, "other");
    // Both ids have five letters, which is why the size stays equal. The time has to be set after
    // the write, because writing gives the file a new modification time.
    ASSERT_TRUE (test::setModificationTimeMs (file, 1700000000124));
    const auto second = SfzLibraryArchive::open (file);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, first);
    EXPECT_EQ (second->getLibraryId(), "other");

    // The holder of the old object keeps a consistent view of it.
    EXPECT_EQ (first->getLibraryId(), "first");
    EXPECT_NE (first->findEntry ("a.sfz"), nullptr);
}

TEST_F (ArchiveCacheTest, EvictsFirstInFirstOutAndHitsDoNotRefresh)
{
    std::vector<juce::File> files;
    std::vector<std::shared_ptr<const SfzLibraryArchive>> opened;

    for (int i = 1; i <= 9; ++i)
        files.push_back (writeArchive (archiveNamed ("A" + juce::String (i) + ".sfzlib"), "lib" + juce::String (i)));

    // Eight new paths fill the cache, with A1 as the oldest record and A8 as the newest.
    for (int i = 0; i < 8; ++i)
        opened.push_back (SfzLibraryArchive::open (files[(size_t) i]));

    // A hit on the oldest record must not make it the newest.
    EXPECT_EQ (SfzLibraryArchive::open (files[0]), opened[0]);
    EXPECT_EQ (SfzLibraryArchive::open (files[1]), opened[1]);

    SfzLibraryArchive::open (files[8]); // evicts A1

    // The cache now holds A2 to A9, so A2 and A8 still hit. Order matters from here: reopening A1
    // is itself a miss that pushes out A2, so A2 is checked as a hit before that and as a miss
    // after it.
    EXPECT_EQ (SfzLibraryArchive::open (files[1]), opened[1]);
    EXPECT_EQ (SfzLibraryArchive::open (files[7]), opened[7]);
    EXPECT_NE (SfzLibraryArchive::open (files[0]), opened[0]); // reloaded; this evicts A2
    EXPECT_NE (SfzLibraryArchive::open (files[1]), opened[1]);
}

TEST_F (ArchiveCacheTest, FileWithoutTheExtensionReloadsEveryTime)
{
    // The archive itself is valid and opens both times, which leaves its name as the reason for
    // getting two objects.
    const auto file = writeArchive (archiveNamed ("Lib.dat"), "plain");
    const auto first = SfzLibraryArchive::open (file);
    ASSERT_NE (first, nullptr);
    const auto second = SfzLibraryArchive::open (file);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first, second);
}

TEST_F (ArchiveCacheTest, FailedReloadLeavesNoRecord)
{
    const auto file = writeArchive (archiveNamed ("Lib.sfzlib"), "good");
    const auto good = SfzLibraryArchive::open (file);
    ASSERT_NE (good, nullptr);
    // Stamp and bytes are taken while the good archive is still on disk, because the file is
    // overwritten next and both are needed to bring it back exactly.
    const auto stamp = statStamp (file);
    const auto bytes = [&]
    {
        juce::MemoryBlock b;
        file.loadFileAsData (b);
        return b;
    }();

    file.replaceWithText ("not an archive at all");
    juce::String error;
    EXPECT_EQ (SfzLibraryArchive::open (file, &error), nullptr);
    EXPECT_EQ (error, "Invalid or unsupported SFZ library.");

    // Restore the very size and time of the first load: had the stale record survived, it would hit.
    file.replaceWithData (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (test::setModificationTimeMs (file, stamp.modificationTimeMs));
    const auto again = SfzLibraryArchive::open (file);
    ASSERT_NE (again, nullptr);
    EXPECT_NE (again, good);
}

TEST_F (ArchiveCacheTest, PathsDifferingInCaseAreTwoArchivesOnLinux)
{
    // The cache compares paths exactly on Linux, whose file systems are case-sensitive; on macOS the
    // two names would be one file and hit one record.
    if (juce::File::areFileNamesCaseSensitive())
    {
        // The two names differ in case alone, so a lookup that ignored case could answer the
        // second open with the first archive.
        const auto upper = writeArchive (archiveNamed ("A.sfzlib"), "upper");
        const auto lower = writeArchive (archiveNamed ("a.SFZLIB"), "lower");
        EXPECT_EQ (SfzLibraryArchive::open (upper)->getLibraryId(), "upper");
        EXPECT_EQ (SfzLibraryArchive::open (lower)->getLibraryId(), "lower");
    }
}

TEST_F (ArchiveCacheTest, EntryStreamBounds)
{
    SfzLibWriter w;
    // The neighbours hold X and Y, so a read that strayed outside a.sfz would bring back letters
    // where digits belong.
    w.addEntry ("before.bin", "XXXX");
    w.addEntry ("a.sfz", "0123456789");
    w.addEntry ("empty.bin", juce::String());
    w.addEntry ("after.bin", "YYYY");
    w.addPatch ("a.sfz");
    const auto archive = SfzLibraryArchive::open (w.write (archiveNamed ("Lib.sfzlib")));
    ASSERT_NE (archive, nullptr);

    auto stream = archive->openEntryStream (*archive->findEntry ("a.sfz"));
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getTotalLength(), 10);
    EXPECT_EQ (stream->getPosition(), 0);

    char buffer[100] = {};
    // From position 4 of 10 six bytes remain, so a request for 100 returns 6 and the next one
    // returns 0.
    EXPECT_TRUE (stream->setPosition (4));
    EXPECT_EQ (stream->read (buffer, 100), 6);
    EXPECT_EQ (std::string (buffer, 6), "456789");
    EXPECT_EQ (stream->read (buffer, 100), 0);
    EXPECT_TRUE (stream->isExhausted());

    // A position out of range is refused but still moves the stream to the nearer end: 12 goes to
    // 10, and -1 goes to 0.
    EXPECT_FALSE (stream->setPosition (12));
    EXPECT_EQ (stream->getPosition(), 10);
    EXPECT_FALSE (stream->setPosition (-1));
    EXPECT_EQ (stream->getPosition(), 0);
    EXPECT_TRUE (stream->setPosition (3));
    EXPECT_EQ (stream->readByte(), '3');
    EXPECT_EQ (stream->read (buffer, 0), 0);
    EXPECT_EQ (stream->read (buffer, -5), 0);

    // Typed reads come from the base class through read().
    stream->setPosition (0);
    EXPECT_EQ (stream->readNextLine(), "0123456789");

    auto empty = archive->openEntryStream (*archive->findEntry ("empty.bin"));
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (empty->isExhausted());
    EXPECT_EQ (empty->read (buffer, 100), 0);
}
} // namespace
} // namespace velmora::library
