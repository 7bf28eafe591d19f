/*
 * Checks file access that treats a path such as Lib.sfzlib/a.sfz as an entry inside an archive and
 * other paths as plain files. Most tests build real files, folders, links and archives in a
 * temporary folder, then run a table of paths through the calls and compare the answers with
 * expected values. Where JUCE or a second call can answer the same question, the two answers are
 * held against each other. Some tables depend on the order of their rows, because a row may change
 * a file that later rows read, or leave a reader holding a certain folder.
 */
#include "library/LibraryFileAccess.h"

#include "library/LibraryLocation.h"
#include "library/SfzLibraryArchive.h"

#include "tests/support/FileTimes.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace velmora::library
{
namespace
{
using test::SfzLibWriter;

constexpr const char* patchText = "<region> sample=a.wav";

// The list must not be empty, since its first path is also registered as the patch. Each entry's
// text starts with its own path, for example "p/1.sfz holds <region> sample=a.wav", so the entries
// differ in content.
juce::File writeLibrary (const juce::File& file, std::initializer_list<const char*> entryPaths)
{
    SfzLibWriter w;

    for (const auto* path : entryPaths)
        w.addEntry (path, juce::String (path) + " holds " + patchText);

    w.addPatch (*entryPaths.begin());
    return w.write (file);
}

// Keeps the order of the given files, because several tests compare order as well as names.
juce::StringArray namesRelativeTo (const juce::File& root, const juce::Array<juce::File>& files)
{
    juce::StringArray names;

    for (const auto& f : files)
        names.add (f.getRelativePathFrom (root));

    return names;
}

class LibraryFileAccessTest : public ::testing::Test
{
protected:
    test::TempFolder temp;
    // Declared after temp because members are initialised in order of declaration and this one
    // reads the folder from temp.
    const juce::File root = temp.getFolder();
};

TEST_F (LibraryFileAccessTest, EntryFolderOrMissingArchive)
{
    // One path is asked about in three layouts, so the answers must come from what is on disk and
    // not from the name alone.
    const auto named = root.getChildFile ("L/Lib.sfzlib/a.sfz");

    const struct
    {
        const char* name;
        std::function<void()> setUp;
        bool isEntry, exists;
        juce::String text;
    } cases[] = {
        { "archive holding A.SFZ",
          [&]
          {
              SfzLibWriter w;
              // The entry is stored as A.SFZ but asked for as a.sfz, so this row passes only if
              // the lookup ignores case.
              w.addEntry ("A.SFZ", patchText);
              w.addPatch ("A.SFZ");
              w.write (root.getChildFile ("L/Lib.sfzlib"));
          },
          true, true, patchText },
        { "folder named Lib.sfzlib holding a.sfz", [&] { temp.writeText ("L/Lib.sfzlib/a.sfz", "plain text"); }, false,
          true, "plain text" },
        { "archive missing", [] {}, true, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The layouts share the name L/Lib.sfzlib, once as a file and once as a folder, so the
        // previous one has to be gone before the next is set up.
        root.getChildFile ("L").deleteRecursively();
        c.setUp();

        EXPECT_EQ (LibraryFileAccess::isArchiveEntry (named), c.isEntry);
        EXPECT_EQ (LibraryFileAccess::exists (named), c.exists);
        // A missing entry has size 0 and an empty text, the same as an empty one. Telling those
        // two apart takes exists() or the null stream checked below.
        EXPECT_EQ (LibraryFileAccess::size (named), (juce::int64) c.text.getNumBytesAsUTF8());
        EXPECT_EQ (LibraryFileAccess::readText (named), c.text);

        const auto stream = LibraryFileAccess::openStream (named);
        EXPECT_EQ (stream != nullptr, c.exists);

        if (stream != nullptr)
        {
            EXPECT_EQ (stream->getTotalLength(), (juce::int64) c.text.getNumBytesAsUTF8());
            EXPECT_EQ (stream->getPosition(), 0);
        }
    }
}

TEST_F (LibraryFileAccessTest, EntryOfAnInvalidArchiveIsNeverAPlainFile)
{
    // The file exists but cannot be read as an archive. A path below it still counts as an entry,
    // so callers get "not there" and no stream.
    temp.writeText ("L/Lib.sfzlib", "garbage");
    const auto named = root.getChildFile ("L/Lib.sfzlib/a.sfz");
    EXPECT_TRUE (LibraryFileAccess::isArchiveEntry (named));
    EXPECT_FALSE (LibraryFileAccess::exists (named));
    EXPECT_EQ (LibraryFileAccess::openStream (named), nullptr);
}

TEST_F (LibraryFileAccessTest, StatusTellsExistenceAndThePlainFilesStamp)
{
    const auto plain = temp.writeText ("a.wav", "12345");
    const auto link = root.getChildFile ("link.wav");
    // The link is made with the system call and an absolute target. It resolves to the 5 bytes of
    // a.wav, while the one below points at a file that is not created.
    ASSERT_EQ (::symlink (plain.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto dangling = root.getChildFile ("dangling.wav");
    ASSERT_EQ (::symlink (root.getChildFile ("gone.wav").getFullPathName().toRawUTF8(),
                          dangling.getFullPathName().toRawUTF8()),
               0);
    ASSERT_TRUE (root.getChildFile ("folder").createDirectory());
    writeLibrary (root.getChildFile ("Lib.sfzlib"), { "inst/a.sfz" });

    struct Case
    {
        const char* name;
        juce::File file;
        bool exists, isPlainFile;
    };
    // The order of the rows matters to the reader used below: it goes from the root folder into
    // sub, back to the root, then to a folder that does not exist, so a folder kept open from an
    // earlier row would show up as a wrong answer.
    const Case cases[] = {
        { "plain file", plain, true, true },
        { "link to a file: exists, but its target is another file", link, true, false },
        { "link to nothing", dangling, false, false },
        { "folder", root.getChildFile ("folder"), false, false },
        { "missing", root.getChildFile ("missing.wav"), false, false },
        { "archive entry", root.getChildFile ("Lib.sfzlib/inst/a.sfz"), true, false },
        { "missing archive entry", root.getChildFile ("Lib.sfzlib/inst/b.sfz"), false, false },
        { "empty path", juce::File(), false, false },
        { "in a subfolder", temp.writeText ("sub/b.wav", "1"), true, true },
        { "back in the first folder", root.getChildFile ("a.wav"), true, true },
        { "in a missing folder", root.getChildFile ("nowhere/a.wav"), false, false },
        { "the root folder", juce::File ("/"), false, false },
    };

    // A reader that keeps the last folder open gives what status gives, whatever folder came before.
    LibraryFileAccess::FolderStatusReader reader;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The status is taken afresh for each row and the reader has to equal it, so the two ways
        // of asking cannot drift apart.
        const auto status = LibraryFileAccess::status (c.file);
        EXPECT_EQ (reader.status (c.file), status);
        EXPECT_EQ (status.exists, c.exists);
        EXPECT_EQ (status.exists, LibraryFileAccess::exists (c.file));
        EXPECT_EQ (status.isPlainFile, c.isPlainFile);
        if (c.isPlainFile)
            EXPECT_EQ (status.stamp, statStamp (c.file)) << "the stamp the version stamp is made of";
    }
    EXPECT_EQ (LibraryFileAccess::status (plain).stamp.size, 5);
}

// A load reads each sample's status once through one reader: a file changed, removed or made again
// between two reads is seen as it is now, in the folder the reader holds open.
TEST_F (LibraryFileAccessTest, FolderStatusReaderReadsEachFileAfresh)
{
    const auto file = temp.writeText ("Samples/a.wav", "12345");
    LibraryFileAccess::FolderStatusReader reader;
    // The sizes go from 5 to 7, so the change is visible even if both writes fall within the same
    // tick of the file time.
    EXPECT_EQ (reader.status (file).stamp.size, 5);

    ASSERT_TRUE (file.replaceWithText ("1234567"));
    EXPECT_EQ (reader.status (file).stamp.size, 7);

    ASSERT_TRUE (file.deleteFile());
    EXPECT_FALSE (reader.status (file).exists);

    // The folder itself replaced: the reader still answers for the path.
    ASSERT_TRUE (root.getChildFile ("Samples").deleteRecursively());
    temp.writeText ("Samples/a.wav", "123");
    // The path now names a new file of 3 bytes in a new folder, and the reader is compared with a
    // status taken at this moment.
    EXPECT_EQ (reader.status (file), LibraryFileAccess::status (file));
}

TEST_F (LibraryFileAccessTest, VersionStamp)
{
    // These are 2048 zero bytes, which is where the "2048" in the expected stamps comes from. A
    // stamp reads as size, colon, modification time in milliseconds.
    const juce::MemoryBlock bytes (2048, true);
    const auto plain = temp.writeBytes ("plain.bin", bytes.getData(), bytes.getSize());
    const auto archive = writeLibrary (root.getChildFile ("Lib.sfzlib"), { "p/1.sfz" });

    // The rows run in order and build on each other: the "archive" row sets the time to 7000, and
    // the two entry rows after it expect that same time. An entry takes the stamp of its archive
    // whether or not the entry exists, and "0:0" stands for a file that is not there.
    const struct
    {
        const char* name;
        juce::File file;
        juce::int64 timeMs; // -1: leave the file's time alone
        juce::String expected;
    } cases[] = {
        { "whole second", plain, 5000, "2048:5000" },
        { "milliseconds are kept", plain, 1700000000123, "2048:1700000000123" },
        { "missing file", root.getChildFile ("missing.bin"), -1, "0:0" },
        { "archive", archive, 7000, juce::String (archive.getSize()) + ":7000" },
        { "entry uses its archive", archive.getChildFile ("p/1.sfz"), -1, juce::String (archive.getSize()) + ":7000" },
        { "missing entry of a present archive", archive.getChildFile ("nope.sfz"), -1,
          juce::String (archive.getSize()) + ":7000" },
        { "entry of a missing archive", root.getChildFile ("Gone.sfzlib/p/1.sfz"), -1, "0:0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.timeMs >= 0)
        {
            ASSERT_TRUE (test::setModificationTimeMs (c.file, c.timeMs));
        }

        EXPECT_EQ (LibraryFileAccess::versionStamp (c.file), c.expected);
    }
}

TEST_F (LibraryFileAccessTest, ReadOnlyDestinationsAndLibraries)
{
    // The factory root is derived from these variables, so they are set before getRoot() is
    // called. HOME points into the temporary folder and XDG_CONFIG_HOME is unset, as a value from
    // the user's session could lead elsewhere.
    const test::ScopedEnvironment environment{ { "HOME", root.getFullPathName() },
                                               { "XDG_CONFIG_HOME", std::nullopt } };
    const auto factoryRoot = brevont::library_location::getRoot ({});
    // Stops the test if the root still lies outside the temporary folder, since the rows below
    // would then speak of a real installation.
    ASSERT_TRUE (factoryRoot.isAChildOf (root));

    const auto archive = writeLibrary (root.getChildFile ("Lib.sfzlib"), { "a.sfz" });
    const auto noExtension = writeLibrary (root.getChildFile ("Lib.dat"), { "a.sfz" });
    const auto invalidArchive = temp.writeText ("Bad.sfzlib", "garbage");
    const auto folder = root.getChildFile ("Folder");
    folder.createDirectory();

    // The two answers are independent. Read-only goes by the path: an archive name counts in
    // either case, even if the file is invalid or not there yet, and so does a place at or below
    // the factory root. Being a library goes by what is on disk, and a valid archive without the
    // extension is neither.
    const struct
    {
        const char* name;
        juce::File file;
        bool isReadOnly, isLibrary;
    } cases[] = {
        { "archive that does not exist yet", root.getChildFile ("x/New.SFZLIB"), true, false },
        { "valid archive", archive, true, true },
        { "invalid archive", invalidArchive, true, false },
        { "valid archive without the extension", noExtension, false, false },
        { "entry path", archive.getChildFile ("a.sfz"), true, false },
        { "factory root", factoryRoot, true, false },
        { "below the factory root", factoryRoot.getChildFile ("Strings/a.sfz"), true, false },
        { "user folder", folder, false, true },
        { "user file", folder.getChildFile ("mine.sfz"), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (LibraryFileAccess::isReadOnlyDestination (c.file), c.isReadOnly);
        EXPECT_EQ (LibraryFileAccess::isLibrary (c.file), c.isLibrary);
    }
}

TEST_F (LibraryFileAccessTest, ListFilesGoldenRun)
{
    temp.writeText ("a.sfz", "x");
    temp.writeText ("B.SFZ", "x");
    temp.writeText ("x.wav", "x");
    temp.writeText ("sub/.hidden.sfz", "x");
    writeLibrary (root.getChildFile ("Lib.sfzlib"), { "p/1.sfz", "p/2.wav" });
    // This text is no archive either, yet it is missing from the unreadable list expected at the
    // end: a name ending in .part.sfzlib is passed over without a report, while Bad.sfzlib is
    // reported.
    temp.writeText ("Next.part.sfzlib", "still downloading");
    temp.writeText ("Bad.sfzlib", "garbage");

    // A link back to the root must not make the walk go round for ever.
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("loop"), true));

    juce::Array<juce::File> unreadable;
    const auto listed = LibraryFileAccess::listFiles (root, "*.sfz", &unreadable);

    // Plain files come in the listing's own order, then the entries archive by archive.
    juce::StringArray expectedPlain;

    // The search takes all files and the pattern is applied afterwards, ignoring case, so that
    // B.SFZ counts as a match for *.sfz.
    for (const auto& f : root.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::noCycles))
        if (f.getFileName().matchesWildcard ("*.sfz", true))
            expectedPlain.add (f.getRelativePathFrom (root));

    auto names = namesRelativeTo (root, listed);
    // Three plain files and one archive entry make 4. The entry has to come last and is taken off,
    // so that the rest can be compared with the plain listing in its own order.
    ASSERT_EQ (names.size(), 4) << names.joinIntoString (", ");
    EXPECT_EQ (names[names.size() - 1], "Lib.sfzlib/p/1.sfz");
    names.removeRange (names.size() - 1, 1);
    EXPECT_EQ (names, expectedPlain);
    // Directory order differs between file systems, so the names are sorted, ignoring case, before
    // they are compared with a fixed list.
    expectedPlain.sort (true);
    EXPECT_EQ (expectedPlain, juce::StringArray ({ "a.sfz", "B.SFZ", "sub/.hidden.sfz" }));

    EXPECT_EQ (namesRelativeTo (root, unreadable), juce::StringArray ({ "Bad.sfzlib" }));
}

// The walk reads entry types from the directory itself; what it lists, and in which order, must stay
// what JUCE's recursive search with FollowSymlinks::noCycles lists, odd entries included.
TEST_F (LibraryFileAccessTest, ListFilesWalksLikeTheRecursiveFileSearch)
{
    temp.writeText ("a.sfz", "x");
    temp.writeText ("Drums/Kit.sfz", "x");
    temp.writeText ("Drums/Deep/Snare.sfz", "x");
    temp.writeText (".hidden/inside.sfz", "x");
    temp.writeText ("Pads/.dotfile", "x");
    temp.writeText ("...", "only dots");
    // createSymbolicLink() is called on the target and given the place of the link, so alias.sfz
    // points to a.sfz, Linked to Drums, and Drums/Deep/up back to the root.
    ASSERT_TRUE (root.getChildFile ("a.sfz").createSymbolicLink (root.getChildFile ("alias.sfz"), true));
    ASSERT_TRUE (root.getChildFile ("gone.sfz").createSymbolicLink (root.getChildFile ("dangling.sfz"), true));
    ASSERT_TRUE (root.getChildFile ("Drums").createSymbolicLink (root.getChildFile ("Linked"), true));
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("Drums/Deep/up"), true));
    // A pipe is made but not opened, since opening one for reading can block until a writer comes.
    // Listing has to work from its directory entry alone.
    ASSERT_EQ (mkfifo (root.getChildFile ("pipe.sfz").getFullPathName().toRawUTF8(), 0600), 0);

    // JUCE's iterator counts a socket as a folder (it tests the folder bit alone): never listed.
    const auto socketPath = root.getChildFile ("sock").getFullPathName();
    const int socketHandle = socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (socketHandle, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A socket address holds its path in a small fixed array. The byte count leaves out the
    // closing zero, so it must be strictly smaller than the array for the copy below to fit.
    ASSERT_LT ((size_t) socketPath.getNumBytesAsUTF8(), sizeof (address.sun_path));
    std::strcpy (address.sun_path, socketPath.toRawUTF8());
    ASSERT_EQ (bind (socketHandle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
    // Closing the handle does not remove the name that bind() made, so the socket stays in the
    // folder for the walk to meet.
    close (socketHandle);

    juce::StringArray expected;
    // The expected list is taken from JUCE at run time, after the last odd entry is in place, and
    // is compared unsorted so that order counts too.
    for (const auto& f : root.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::noCycles))
        expected.add (f.getRelativePathFrom (root));

    const auto names = namesRelativeTo (root, LibraryFileAccess::listFiles (root, "*"));
    EXPECT_EQ (names, expected);

    for (const auto* name : { "a.sfz", "alias.sfz", "dangling.sfz", "pipe.sfz", ".hidden/inside.sfz", "Pads/.dotfile",
                              "Drums/Deep/Snare.sfz" })
        EXPECT_TRUE (names.contains (name)) << name;

    for (const auto* name : { "...", "sock" })
        EXPECT_FALSE (names.contains (name)) << name;

    // The link to a folder is walked unless its folder was walked first; the link back up never is.
    EXPECT_EQ (names.size(), names.contains ("Drums/Kit.sfz") && names.contains ("Linked/Kit.sfz") ? 10 : 8)
        << names.joinIntoString (", ");
}

TEST_F (LibraryFileAccessTest, ListFilesOfAnArchiveRootOrAMissingRoot)
{
    // The third entry has its folder and extension in capitals, to show that the pattern ignores
    // case while the names come back as they are stored.
    const auto archive = writeLibrary (root.getChildFile ("Lib.sfzlib"), { "p/1.sfz", "p/2.wav", "Q/3.SFZ" });

    EXPECT_EQ (namesRelativeTo (root, LibraryFileAccess::listFiles (archive, "*.sfz")),
               juce::StringArray ({ "Lib.sfzlib/p/1.sfz", "Lib.sfzlib/Q/3.SFZ" }));
    EXPECT_EQ (namesRelativeTo (root, LibraryFileAccess::listFiles (archive, "p/*")),
               juce::StringArray ({ "Lib.sfzlib/p/1.sfz", "Lib.sfzlib/p/2.wav" }));

    // A missing root gives an empty list and is not reported as unreadable, so a caller has to
    // check for the folder itself if the difference matters.
    juce::Array<juce::File> unreadable;
    EXPECT_TRUE (LibraryFileAccess::listFiles (root.getChildFile ("missing"), "*", &unreadable).isEmpty());
    EXPECT_TRUE (unreadable.isEmpty());
}

TEST_F (LibraryFileAccessTest, RelativePath)
{
    const auto archive = writeLibrary (root.getChildFile ("L/Lib.sfzlib"), { "p/1.sfz" });
    const auto folder = root.getChildFile ("L");

    // For an archive that exists, the result is the path inside it, and empty for the archive
    // itself. A file beside the base is reached through "..". When the archive is missing, its
    // name is handled like that of a folder and gives the same kind of path.
    const struct
    {
        const char* name;
        juce::File base, file;
        juce::String expected;
    } cases[] = {
        { "entry of an archive base", archive, archive.getChildFile ("p/1.sfz"), "p/1.sfz" },
        { "archive base names itself", archive, archive, "" },
        { "file below a folder", folder, folder.getChildFile ("a/b.sfz"), "a/b.sfz" },
        { "file beside the folder", folder.getChildFile ("a"), folder.getChildFile ("b.sfz"), "../b.sfz" },
        { "missing archive base is a folder", folder.getChildFile ("Gone.sfzlib"),
          folder.getChildFile ("Gone.sfzlib/p/1.sfz"), "p/1.sfz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (LibraryFileAccess::relativePath (c.base, c.file), c.expected);
    }
}

TEST_F (LibraryFileAccessTest, ReadTextStopsAbove64MiBForEntriesOnly)
{
    // This is 64 * 1024 * 1024. An entry of exactly this size is still read, and one of 67108865
    // bytes gives an empty text.
    constexpr juce::int64 limit = 67108864;

    const struct
    {
        const char* name;
        juce::int64 size;
        bool isEntry;
        juce::String expected;
    } cases[] = {
        { "entry of exactly 64 MiB", limit, true, "<region>" },
        { "entry one byte larger", limit + 1, true, "" },
        { "plain file one byte larger", limit + 1, false, "<region>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::File file;

        if (c.isEntry)
        {
            SfzLibWriter w;
            // Only the head carries text. The patch is registered on a small second entry, so the
            // large one is there just to be read.
            w.addSparseEntry ("big.sfz", c.size, "<region>");
            w.addEntry ("small.sfz", "x");
            w.addPatch ("small.sfz");
            // The size is part of the file name, so the two large archives have different paths
            // and neither can be answered from a cached record of the other.
            file = w.write (root.getChildFile (juce::String (c.size) + ".sfzlib")).getChildFile ("big.sfz");
        }
        else
        {
            // A sparse plain file: the head, then a hole up to the size.
            file = temp.writeText ("big.sfz", "<region>");
            // The stream is closed at the end of this block, before the size is checked.
            // Truncating at a position past the end extends the file without writing the bytes
            // between.
            juce::FileOutputStream out (file);
            out.setPosition (c.size);
            ASSERT_TRUE (out.truncate().wasOk());
        }

        // Checked first, because an empty text below means something only if the file really has
        // the size under test.
        ASSERT_EQ (LibraryFileAccess::size (file), c.size);
        EXPECT_EQ (LibraryFileAccess::readText (file), c.expected); // the text ends at the first zero byte
    }
}

// A device has no length and never ends: it reads as no text (the SFZ loader then reports an empty
// file) instead of filling memory.
TEST_F (LibraryFileAccessTest, ReadTextOfADeviceEndsAtOnce)
{
    const juce::File zero ("/dev/zero");
    // Without the device the read below would give an empty text for a missing file and prove
    // nothing, so the test is skipped.
    if (! zero.exists())
        GTEST_SKIP() << "no /dev/zero here";

    EXPECT_EQ (LibraryFileAccess::readText (zero), "");
}
} // namespace
} // namespace velmora::library
