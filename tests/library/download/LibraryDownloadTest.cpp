#include "library/StoredPaths.h"
#include "library/download/DownloadLock.h"
#include "library/download/LibraryDownloadInstaller.h"
#include "library/download/LibraryValidation.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestFiles.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

namespace
{
using brevont::library_download::DownloadEndpoint;
using velmora::library::LibraryDownloadInstaller;
using velmora::test::SfzLibWriter;

constexpr const char* invalidMessage = "The Factory Library is incomplete or is not a valid SFZ library.";
constexpr const char* interruptedMessage = "The library download was interrupted. Please try again.";
constexpr const char* connectMessage = "Check your connection and try again.";
const juce::MemoryBlock oldLibrary ("old library bytes", 17);

/** A library the program opens: one patch and a 100 KB sample, so the header is in the first half. */
juce::MemoryBlock archiveBytes (const juce::String& releaseVersion = "1.1.0")
{
    SfzLibWriter w;
    w.index().setProperty ("releaseVersion", releaseVersion);
    w.addEntry ("Piano.sfz", "<region> sample=samples/a.wav");
    w.addEntry ("samples/a.wav", juce::MemoryBlock (100000, true));
    w.addPatch ("Piano.sfz");
    return w.toMemory();
}

juce::String digestOf (const juce::MemoryBlock& bytes)
{
    return juce::SHA256 (bytes).toHexString();
}

/** The library root the installer sees, changeable while it downloads. */
struct RootHolder
{
    std::mutex lock;
    juce::File root;

    juce::File get()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return root;
    }

    void set (const juce::File& f)
    {
        const std::lock_guard<std::mutex> guard (lock);
        root = f;
    }
};

class DownloadFixture : public ::testing::Test
{
protected:
    velmora::test::HttpsTestServer server;
    velmora::test::TempFolder temp;
    RootHolder rootHolder;
    juce::MemoryBlock archive = archiveBytes();
    juce::String digest = digestOf (archive);

    void SetUp() override
    {
        if (! server.isAvailable())
            GTEST_SKIP() << server.skipReason();

        server.serve ("Downloads/Velmora/Library.sfzlib", archive);
        rootHolder.set (temp.getFolder().getChildFile ("Factory"));
    }

    juce::File target() { return rootHolder.get().getChildFile ("Library.sfzlib"); }

    DownloadEndpoint endpoint (const juce::String& prefix = {})
    {
        DownloadEndpoint e;
        e.serverBase = server.base (prefix);
        e.caBundle = server.certificate().getFullPathName();
        e.stallSeconds = 2;
        e.lockFolder = temp.getFolder().getChildFile ("locks");
        e.root = [this] { return rootHolder.get(); };
        return e;
    }

    void installOld()
    {
        target().getParentDirectory().createDirectory();
        target().replaceWithData (oldLibrary.getData(), oldLibrary.getSize());
    }

    static bool waitFinished (const LibraryDownloadInstaller& installer)
    {
        for (int i = 0; i < 3000 && ! installer.isFinished(); ++i)
            juce::Thread::sleep (10);

        return installer.isFinished();
    }

    juce::Array<juce::File> partFiles() const
    {
        return temp.getFolder().findChildFiles (juce::File::findFiles, true, "*.part.sfzlib");
    }

    bool waitNoPartFiles() const
    {
        for (int i = 0; i < 1000 && ! partFiles().isEmpty(); ++i)
            juce::Thread::sleep (10);

        return partFiles().isEmpty();
    }

    /** The one part file of a download held at the gate; empty (with a failure) when there is none. */
    juce::File partFileAtGate (const juce::String& gate) const
    {
        if (! server.waitUntilGateReached (gate))
        {
            ADD_FAILURE() << "the download never reached gate " << gate;
            return {};
        }

        for (int i = 0; i < 1000 && partFiles().isEmpty(); ++i)
            juce::Thread::sleep (10);

        const auto parts = partFiles();
        EXPECT_EQ (parts.size(), 1);
        return parts.size() == 1 ? parts[0] : juce::File();
    }

    juce::MemoryBlock installedBytes()
    {
        juce::MemoryBlock bytes;
        target().loadFileAsData (bytes);
        return bytes;
    }
};

class LibraryDownload : public DownloadFixture
{
};

class LibraryDownloadThreaded : public DownloadFixture
{
};

TEST_F (LibraryDownload, OutcomesTable)
{
    // What other answers serve: a structurally broken archive, one only the program's reader refuses,
    // and a zero tail past the archive's end.
    SfzLibWriter broken;
    broken.addEntry ("Piano.sfz", "<region>");
    broken.addEntry ("piano.SFZ", "<region>");
    broken.addPatch ("Piano.sfz");
    const auto brokenBytes = broken.toMemory();
    server.serve ("broken/Downloads/Velmora/Library.sfzlib", brokenBytes);

    SfzLibWriter unreadable;
    unreadable.index().removeProperty ("libraryId"); // the structure allows it, the reader does not
    unreadable.addEntry ("Piano.sfz", "<region>");
    unreadable.addPatch ("Piano.sfz");
    const auto unreadableBytes = unreadable.toMemory();
    server.serve ("unreadable/Downloads/Velmora/Library.sfzlib", unreadableBytes);

    auto withTail = archive;
    withTail.append ("\0\0\0\0", 4);

    struct Case
    {
        const char* name;
        juce::String prefix;
        juce::String sha256;
        juce::String message; // empty: installed
        std::function<void (DownloadEndpoint&)> adjust = {};
    };

    const auto tooLarge = LibraryDownloadInstaller::tooLargeMessage (50000);
    const auto tooSlow = LibraryDownloadInstaller::tooSlowMessage (1024, 2);

    const Case cases[] = {
        { "installed", "", digest, "" },
        { "installed through an https redirect", "/redirect/https", digest, "" },
        { "installed without a length", "/nolength", digest, "" },
        { "not on the server", "/nowhere", digest, "This library is not available for download yet." },
        { "a server error", "/status/500", digest, "/status/500/Downloads/Velmora/Library.sfzlib (the server answered 500)" },
        { "a redirect to http", "/redirect/http", digest, connectMessage },
        { "no server", "", digest, "Could not download the library from https://127.0.0.1:1/Downloads/Velmora/Library.sfzlib (",
          [] (DownloadEndpoint& e) { e.serverBase = "https://127.0.0.1:1"; } },
        { "no server set", "", digest, "No download server is set", [] (DownloadEndpoint& e) { e.serverBase.clear(); } },
        { "an unknown certificate", "", digest, connectMessage, [] (DownloadEndpoint& e) { e.caBundle.clear(); } },
        { "a length longer than the body", "/longer/100", digest, interruptedMessage },
        { "a length shorter than the body", "/shorter/100", digest, invalidMessage },
        { "a body past the header's end, no length", "/nolength/append/100", digest, interruptedMessage },
        { "a stall", "/stall/5000", digest, interruptedMessage },
        { "past maxLibraryBytes", "", digest, tooLarge, [] (DownloadEndpoint& e) { e.maxLibraryBytes = 50000; } },
        { "past maxLibraryBytes, no length", "/nolength", digest, tooLarge,
          [] (DownloadEndpoint& e) { e.maxLibraryBytes = 50000; } },
        // One byte just inside every stall window: never stalled, but far below the minimum rate.
        { "a trickle", "/trickle/1500", digest, tooSlow },
        { "a wrong hash", "", digestOf (withTail), invalidMessage },
        { "no hash", "", "", "names no checksum for the library" },
        { "a structurally broken archive", "/broken", digestOf (brokenBytes), invalidMessage },
        { "an archive the reader refuses", "/unreadable", digestOf (unreadableBytes), "Invalid or unsupported SFZ library." },
    };

    for (const auto& c : cases)
    {
        installOld();
        auto e = endpoint (c.prefix);

        if (c.adjust)
            c.adjust (e);

        LibraryDownloadInstaller installer (e);
        ASSERT_TRUE (installer.start (target(), true, c.sha256)) << c.name;
        ASSERT_TRUE (waitFinished (installer)) << c.name;

        const auto result = installer.getResult();
        const bool installs = c.message.isEmpty();
        EXPECT_EQ (result.succeeded, installs) << c.name;
        if (installs)
            EXPECT_EQ (result.message, "") << c.name;
        else
            EXPECT_THAT (result.message.toStdString(), ::testing::HasSubstr (c.message.toStdString())) << c.name;
        EXPECT_TRUE (result.full) << c.name;
        EXPECT_TRUE (partFiles().isEmpty()) << c.name;
        EXPECT_TRUE (installedBytes() == (installs ? archive : oldLibrary)) << c.name;
    }
}

// The limits' messages say which limit ended the download, and where it lies.
TEST (LibraryDownloadMessages, NameTheLimit)
{
    EXPECT_EQ (LibraryDownloadInstaller::tooLargeMessage ((juce::int64) 16 << 30),
               "The library download was stopped: the library is larger than the download size limit of 16 GB.");
    EXPECT_EQ (LibraryDownloadInstaller::tooSlowMessage (1024, 30),
               "The library download was stopped: it received less than 1 KB per second over 30 seconds. Please try "
               "again.");
}

// A download killed mid-way leaves its part file; the next download, or the editor's start, removes the
// part files of a target no download holds, and only those.
TEST_F (LibraryDownload, StalePartFilesAreRemovedUnlessADownloadHoldsThem)
{
    const auto folder = target().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory());
    const auto stale = [&] (const juce::String& library)
    {
        const auto part = folder.getChildFile (library + "." + juce::Uuid().toString() + ".part.sfzlib");
        part.replaceWithText ("half a library");
        return part;
    };
    const auto notOurs = folder.getChildFile ("Library.sfzlib.notes.part.sfzlib");
    notOurs.replaceWithText ("a name the installer never gives");

    // Held by a download elsewhere: kept. Once free: removed, for both libraries.
    const auto full = stale ("Library.sfzlib");
    const auto demo = stale ("DEMO Library.sfzlib");
    {
        brevont::library_download::DownloadLock held;
        const auto key = brevont::resources::canonicalFileForContainment (target()).getFullPathName().toLowerCase();
        ASSERT_TRUE (held.tryEnter (endpoint().lockFolder, key));
        LibraryDownloadInstaller::removeStalePartFiles (endpoint());
        EXPECT_TRUE (full.existsAsFile());
        EXPECT_FALSE (demo.existsAsFile());
    }
    LibraryDownloadInstaller::removeStalePartFiles (endpoint());
    EXPECT_FALSE (full.existsAsFile());

    // The next download removes them as well.
    const auto left = stale ("Library.sfzlib");
    LibraryDownloadInstaller installer (endpoint());
    ASSERT_TRUE (installer.start (target(), true, digest));
    ASSERT_TRUE (waitFinished (installer));
    EXPECT_TRUE (installer.getResult().succeeded) << installer.getResult().message;
    EXPECT_FALSE (left.existsAsFile());
    EXPECT_TRUE (notOurs.existsAsFile());
}

TEST_F (LibraryDownload, CreatesAMissingFolderWithItsParents)
{
    rootHolder.set (temp.getFolder().getChildFile ("new/a/b"));
    LibraryDownloadInstaller installer (endpoint());
    installer.start (target(), true, digest);
    ASSERT_TRUE (waitFinished (installer));
    EXPECT_TRUE (installer.getResult().succeeded) << installer.getResult().message;
    EXPECT_TRUE (installedBytes() == archive);
    EXPECT_EQ (installer.getBytesReceived(), (juce::int64) archive.getSize());
    EXPECT_EQ (installer.getTotalBytes(), (juce::int64) archive.getSize());
}

TEST_F (LibraryDownload, FolderFailures)
{
    const auto blocker = temp.writeText ("blocker", "a file where a folder should be");

    struct Case
    {
        const char* name;
        std::function<juce::File()> prepare; // returns the target
        const char* message;
    };

    const Case cases[] = {
        { "no target", [] { return juce::File(); }, "Invalid library folder." },
        { "a file in the folder's place",
          [&]
          {
              rootHolder.set (blocker.getChildFile ("Factory"));
              return target();
          },
          "Could not create the library folder." },
        { "a folder in the library's place",
          [&]
          {
              rootHolder.set (temp.getFolder().getChildFile ("Factory"));
              target().getChildFile ("kept").createDirectory();
              return target();
          },
          "Could not install the library." },
    };

    for (const auto& c : cases)
    {
        const auto file = c.prepare();
        LibraryDownloadInstaller installer (endpoint());
        installer.start (file, true, digest);
        ASSERT_TRUE (waitFinished (installer)) << c.name;
        EXPECT_FALSE (installer.getResult().succeeded) << c.name;
        EXPECT_EQ (installer.getResult().message, c.message) << c.name;
        EXPECT_TRUE (partFiles().isEmpty()) << c.name;
    }

    EXPECT_TRUE (target().getChildFile ("kept").isDirectory());
}

TEST_F (LibraryDownload, NamesAndStamps)
{
    using Base = brevont::library_download::LibraryDownloadInstaller;
    EXPECT_EQ (Base::installedFileName (true), "Library.sfzlib");
    EXPECT_EQ (Base::installedFileName (false), "DEMO Library.sfzlib");
    EXPECT_EQ (Base::installedFile (true).getParentDirectory(), Base::root());

    EXPECT_EQ (Base::fileVersion (target()), "0:0:0");
    EXPECT_EQ (Base::fileVersion (temp.getFolder()), "0:0:0");
    installOld();
    EXPECT_TRUE (Base::fileVersion (target()).startsWith ("1:17:"));

    // h = h * 101 + code point in 64 bits, hex without leading zeros.
    using brevont::library_download::DownloadLock;
    EXPECT_EQ (DownloadLock::fileNameFor (""), "BrevontLibraryDownload-0.lock");
    EXPECT_EQ (DownloadLock::fileNameFor ("ab"), "BrevontLibraryDownload-" + juce::String::toHexString (97 * 101 + 98) + ".lock");
    EXPECT_EQ (DownloadLock::fileNameFor (juce::String::repeatedString ("z", 40)).length(),
               juce::String ("BrevontLibraryDownload-.lock").length() + 16); // wrapped, not widened
}

TEST_F (LibraryDownloadThreaded, TwoInstallersOfOneTarget)
{
    installOld();
    LibraryDownloadInstaller first (endpoint ("/gate/two"));
    first.start (target(), true, digest);
    ASSERT_TRUE (server.waitUntilGateReached ("two"));

    LibraryDownloadInstaller second (endpoint());
    second.start (target(), true, digest);
    ASSERT_TRUE (waitFinished (second));
    EXPECT_FALSE (second.getResult().succeeded);
    EXPECT_EQ (second.getResult().message, "A library download is already running.");
    EXPECT_FALSE (first.isFinished());

    server.openGate ("two");
    ASSERT_TRUE (waitFinished (first));
    EXPECT_TRUE (first.getResult().succeeded) << first.getResult().message;
    EXPECT_TRUE (installedBytes() == archive);
}

TEST_F (LibraryDownloadThreaded, AnotherProcessHoldsTheLock)
{
    installOld();
    // flock excludes open file descriptions, so a second descriptor in this process stands for the
    // other program.
    brevont::library_download::DownloadLock other;
    const auto key = brevont::resources::canonicalFileForContainment (target()).getFullPathName().toLowerCase();
    ASSERT_TRUE (other.tryEnter (endpoint().lockFolder, key));

    LibraryDownloadInstaller installer (endpoint());
    installer.start (target(), true, digest);
    ASSERT_TRUE (waitFinished (installer));
    EXPECT_EQ (installer.getResult().message, "Velmora or QUILLON is already downloading this library.");

    other.exit();
    installer.start (target(), true, digest);
    ASSERT_TRUE (waitFinished (installer));
    EXPECT_TRUE (installer.getResult().succeeded) << installer.getResult().message;
}

TEST_F (LibraryDownloadThreaded, ChangesDuringTheDownloadKeepTheOldFile)
{
    struct Case
    {
        const char* name;
        std::function<void()> change;
        const char* message;
    };

    const auto factory = rootHolder.get();
    const Case cases[] = {
        { "the library path moved",
          [&] { rootHolder.set (temp.getFolder().getChildFile ("Moved")); },
          "The Library Folder changed during download. Please try again in the new location." },
        { "the installed file was touched",
          [&]
          {
              target().replaceWithText ("written by another program");
              target().setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (3));
          },
          "The library file changed during download. The existing file was kept." },
    };

    int gate = 0;

    for (const auto& c : cases)
    {
        rootHolder.set (factory);
        installOld();
        const auto installedTarget = target();
        const auto name = "change" + juce::String (++gate);
        LibraryDownloadInstaller installer (endpoint ("/gate/" + name));
        installer.start (installedTarget, true, digest);
        ASSERT_TRUE (server.waitUntilGateReached (name)) << c.name;

        const auto before = [&]
        {
            juce::MemoryBlock bytes;
            c.change();
            installedTarget.loadFileAsData (bytes);
            return bytes;
        }();

        server.openGate (name);
        ASSERT_TRUE (waitFinished (installer)) << c.name;
        EXPECT_EQ (installer.getResult().message, c.message) << c.name;

        juce::MemoryBlock after;
        installedTarget.loadFileAsData (after);
        EXPECT_TRUE (after == before) << c.name;
        EXPECT_TRUE (partFiles().isEmpty()) << c.name;
    }
}

TEST_F (LibraryDownloadThreaded, CancelLeavesNothingAndANewRequestStartsClean)
{
    installOld();
    LibraryDownloadInstaller installer (endpoint ("/gate/c1"));
    installer.start (target(), true, digest);
    const auto firstPart = partFileAtGate ("c1");
    ASSERT_NE (firstPart, juce::File());
    EXPECT_TRUE (firstPart.getFileName().matchesWildcard ("Library.sfzlib.*.part.sfzlib", false));
    EXPECT_EQ (firstPart.getFileName().length(), juce::String ("Library.sfzlib..part.sfzlib").length() + 32);

    installer.cancel();
    EXPECT_TRUE (waitNoPartFiles());
    juce::Thread::sleep (100);
    EXPECT_FALSE (installer.isFinished());
    EXPECT_TRUE (installedBytes() == oldLibrary);
    server.openGate ("c1");

    // A new request starts cleanly, with a new part file.
    LibraryDownloadInstaller again (endpoint ("/gate/c2"));
    again.start (target(), true, digest);
    const auto secondPart = partFileAtGate ("c2");
    ASSERT_NE (secondPart, juce::File());
    EXPECT_NE (secondPart.getFileName(), firstPart.getFileName());
    server.openGate ("c2");
    ASSERT_TRUE (waitFinished (again));
    EXPECT_TRUE (again.getResult().succeeded) << again.getResult().message;

    // The cancelled installer takes a new request too.
    installer.start (target(), true, digest);
    ASSERT_TRUE (waitFinished (installer));
    EXPECT_TRUE (installer.getResult().succeeded) << installer.getResult().message;
}

TEST_F (LibraryDownloadThreaded, DestroyingARunningInstallerCleansUp)
{
    installOld();
    {
        LibraryDownloadInstaller installer (endpoint ("/stall/60000"));
        installer.start (target(), true, digest);

        for (int i = 0; i < 1000 && installer.getBytesReceived() == 0; ++i)
            juce::Thread::sleep (10);
    }

    EXPECT_TRUE (partFiles().isEmpty());
    EXPECT_TRUE (installedBytes() == oldLibrary);
}

TEST_F (LibraryDownloadThreaded, ProgressWithoutALengthComesFromTheHeader)
{
    LibraryDownloadInstaller installer (endpoint ("/nolength/gate/p1"));
    installer.start (target(), true, digest);
    EXPECT_EQ (installer.getTotalBytes(), -1);
    ASSERT_TRUE (server.waitUntilGateReached ("p1"));

    for (int i = 0; i < 1000 && installer.getBytesReceived() < (juce::int64) archive.getSize() / 2; ++i)
        juce::Thread::sleep (10);

    EXPECT_EQ (installer.getTotalBytes(), (juce::int64) archive.getSize());
    EXPECT_FALSE (installer.isFinished());
    server.openGate ("p1");
    ASSERT_TRUE (waitFinished (installer));
    EXPECT_TRUE (installer.getResult().succeeded) << installer.getResult().message;
}
} // namespace
