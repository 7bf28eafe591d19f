/*
 * Checks where the factory library and the user library are found: in a platform folder, in a
 * default root, or at the path that a small XML location file names. The fixture points HOME at a
 * temporary folder, so expected paths are built from home and not from the account running the
 * tests. Table rows write a location file below a base folder of their own and compare the root
 * that is read back. The last test keeps one LocationCache across several writes and uses file
 * times and the shared revision to control when it reads again.
 */
#include "library/LibraryLocation.h"

#include "library/PlatformPaths.h"

#include "tests/support/FileTimes.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace brevont::library_location
{
namespace
{
namespace platform_paths = velmora::library::platform_paths;

// The parent folder is created first because a new file cannot be written into a folder that does
// not exist. An existing folder counts as success, and if the folder cannot be made, nothing is
// written and the result is false.
bool writeTextTo (const juce::File& file, const juce::String& text)
{
    return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (text);
}

class LibraryLocationTest : public ::testing::Test
{
protected:
    // Declaration order matters here: home is initialised from temp and environment from home.
    // Destruction runs the other way, so environment goes before the folder it refers to.
    velmora::test::TempFolder temp;
    const juce::File home = temp.getFolder();
    // XDG_CONFIG_HOME gets no value, so a setting on the machine running the tests cannot move the
    // maker folder away from home/.config.
    velmora::test::ScopedEnvironment environment{ { "HOME", home.getFullPathName() },
                                                  { "XDG_CONFIG_HOME", std::nullopt } };
};

TEST_F (LibraryLocationTest, PlatformFolders)
{
    EXPECT_EQ (platform_paths::makerFolder(), home.getChildFile (".config/Brevont Audio"));
    EXPECT_EQ (platform_paths::documentsFolder(), home.getChildFile ("Documents"));

    {
        // Overrides the fixture's setting for this block only. An absolute XDG_CONFIG_HOME
        // replaces home/.config as the parent of the maker folder.
        const velmora::test::ScopedEnvironment xdg{ { "XDG_CONFIG_HOME",
                                                      home.getChildFile ("cfg").getFullPathName() } };
        EXPECT_EQ (platform_paths::makerFolder(), home.getChildFile ("cfg/Brevont Audio"));
    }
    {
        // A relative XDG_CONFIG_HOME is ignored, not resolved against home or the working folder,
        // so the result is the same as with no value.
        const velmora::test::ScopedEnvironment relative{ { "XDG_CONFIG_HOME", juce::String ("cfg") } };
        EXPECT_EQ (platform_paths::makerFolder(), home.getChildFile (".config/Brevont Audio"));
    }
}

// Paths read from outside: JUCE leaves "~nosuchuser/x" relative to the working folder, and a relative
// file's parents never end. Such a full path is none, and in a folder a "~" is part of a name.
TEST_F (LibraryLocationTest, PathsFromOutsideNeverBecomeRelativeFiles)
{
    // The folder is never created here; only the resulting path texts are compared.
    const auto folder = home.getChildFile ("Lib");
    const struct
    {
        const char* text;
        // An empty text expects an empty juce::File, whose full path name is empty. "Pads/x.wav"
        // expects this, since a relative path is not a full path.
        juce::String fullPath;  // fileOfFullPath
        // The same text can mean two things: "~/x.wav" is home/x.wav as a full path, but
        // Lib/~/x.wav as a child, where "~" is an ordinary folder name. Empty text gives the
        // folder itself, and an absolute text such as "/srv/x.wav" ignores the folder.
        juce::String childPath; // childFile of folder
    } cases[] = {
        { "/srv/x.wav", "/srv/x.wav", "/srv/x.wav" },
        { "~/x.wav", home.getFullPathName() + "/x.wav", folder.getFullPathName() + "/~/x.wav" },
        { "~nosuchuser-with-a-long-name/x.wav", "", folder.getFullPathName() + "/~nosuchuser-with-a-long-name/x.wav" },
        { "~Grand Piano.wav", "", folder.getFullPathName() + "/~Grand Piano.wav" },
        { "Pads/x.wav", "", folder.getFullPathName() + "/Pads/x.wav" },
        { "", "", folder.getFullPathName() },
        // JUCE drops the root with a ".." past it: "/a/../../~x" is "~x".
        { "Pads/../../../../../~nosuchuser-with-a-long-name/x.wav", "", "" },
        { "/srv/../../~nosuchuser-with-a-long-name/x.wav", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (platform_paths::fileOfFullPath (c.text).getFullPathName(), c.fullPath);
        EXPECT_EQ (platform_paths::childFile (folder, c.text).getFullPathName(), c.childPath);
    }
}

// A plain relative path is joined as text; every path must still give what getChildFile gives.
TEST_F (LibraryLocationTest, ChildPathsAreTheFilesGetChildFileGives)
{
    // The names mix real dot segments, which must be resolved, with dots that only belong to a
    // name. "a./b.wav" contains "./" and "c..d" contains "..", yet neither has a segment to
    // resolve, so a plain search for those texts is not enough to tell the two apart.
    const char* const relativePaths[] = { "x.wav",          "Pads/Soft Pad C4.wav",
                                          "a.b/c..d/e.wav", "a./b.wav",
                                          "a/..",           "a/.",
                                          "./x.wav",        "../x.wav",
                                          "Pads/./x.wav",   "Pads/../x.wav",
                                          "Pads//x.wav",    "Pads/",
                                          ".hidden.wav",    "Flügel/ß.wav",
                                          "a\\b.wav",       "..x.wav",
                                          "a./b.wav",       "a/./b.wav",
                                          "a/../b.wav",     "a/b/.",
                                          "a/b/.." };

    // The root folder is tried as well because its path already ends in "/": joining "x.wav" must
    // give "/x.wav" with a single separator.
    for (const auto& folder : { home.getChildFile ("Lib"), juce::File ("/") })
        for (const auto* relative : relativePaths)
        {
            SCOPED_TRACE (folder.getFullPathName() + " + " + juce::String::fromUTF8 (relative));
            // Decoded explicitly because "Flügel/ß.wav" is not ASCII, and juce::String's plain
            // char pointer constructor expects ASCII.
            const auto text = juce::String::fromUTF8 (relative);
            // The expected value is computed by getChildFile itself, so the rows state no results
            // of their own.
            EXPECT_EQ (platform_paths::childFile (folder, text).getFullPathName(),
                       folder.getChildFile (text).getFullPathName());
        }
}

TEST_F (LibraryLocationTest, FixedLocations)
{
    const auto maker = platform_paths::makerFolder();
    // An empty base stands for the maker folder; a given base, as two lines below, takes its place
    // in front of "Library".
    EXPECT_EQ (locationFile ({}), maker.getChildFile ("Library/location.xml"));
    EXPECT_EQ (userLocationFile ({}), maker.getChildFile ("Library/user-location.xml"));
    EXPECT_EQ (locationFile (home.getChildFile ("base")), home.getChildFile ("base/Library/location.xml"));
    EXPECT_EQ (defaultRoot(), maker.getChildFile ("Velmora"));
    EXPECT_EQ (defaultUserRoot(), platform_paths::documentsFolder().getChildFile ("Brevont Audio/Velmora"));

    // No location files at all.
    EXPECT_EQ (getRoot ({}), home.getChildFile (".config/Brevont Audio/Velmora"));
    // Spelled out from home instead of calling defaultUserRoot(), so this also pins the default's
    // actual place.
    EXPECT_EQ (getUserRoot ({}), home.getChildFile ("Documents/Brevont Audio/Velmora"));
}

TEST_F (LibraryLocationTest, LocationFileTable)
{
    const auto oldShared = platform_paths::documentsFolder().getChildFile ("Brevont Audio/Library");

    // Migration applies to the factory file alone. With no version, version 2 or the unreadable
    // "three", a path equal to the old shared folder, the user default or its Library subfolder
    // gives defaultRoot(). Version 3, also written " +3", keeps the path as it is.
    const struct
    {
        const char* name;
        // Selects the pair under test: locationFile with getRoot, or userLocationFile with
        // getUserRoot.
        bool isFactory;
        juce::String xml; // empty: no file
        juce::File expected;
    } cases[] = {
        { "no file", true, {}, defaultRoot() },
        { "no file, user", false, {}, defaultUserRoot() },
        { "lower-case element, padded home path", true, R"(<brevontlibrarylocation path="  ~/Libs  "/>)",
          home.getChildFile ("Libs") },
        { "absolute path", true, R"(<BrevontLibraryLocation path="/srv/libs"/>)", juce::File ("/srv/libs") },
        { "relative path", true, R"(<BrevontLibraryLocation path="Libs"/>)", defaultRoot() },
        { "home of no user", true, R"(<BrevontLibraryLocation path="~nosuchuser-with-a-long-name/Libs"/>)",
          defaultRoot() },
        { "home of no user, user", false, R"(<BrevontUserLibraryLocation path="~nosuchuser-with-a-long-name"/>)",
          defaultUserRoot() },
        { "no path", true, R"(<BrevontLibraryLocation/>)", defaultRoot() },
        { "attribute names are exact", true, R"(<BrevontLibraryLocation PATH="/srv/libs"/>)", defaultRoot() },
        { "user element in the factory file", true, R"(<BrevontUserLibraryLocation path="/srv/libs"/>)",
          defaultRoot() },
        { "user file", false, R"(<BrevontUserLibraryLocation version="1" path="/srv/mine"/>)",
          juce::File ("/srv/mine") },
        { "factory element in the user file", false, R"(<BrevontLibraryLocation path="/srv/mine"/>)",
          defaultUserRoot() },
        { "not XML", true, "path=/srv/libs", defaultRoot() },
        { "old shared folder migrates", true, R"(<BrevontLibraryLocation path="~/Documents/Brevont Audio/Library"/>)",
          defaultRoot() },
        { "old user default migrates", true,
          "<BrevontLibraryLocation version=\"2\" path=\"" + defaultUserRoot().getFullPathName() + "\"/>",
          defaultRoot() },
        { "user default + Library migrates", true,
          "<BrevontLibraryLocation path=\"" + defaultUserRoot().getFullPathName() + "/Library\"/>", defaultRoot() },
        { "version 3 keeps the old folder", true,
          R"(<BrevontLibraryLocation version="3" path="~/Documents/Brevont Audio/Library"/>)", oldShared },
        { "version +3 with blanks keeps it", true,
          R"(<BrevontLibraryLocation version=" +3" path="~/Documents/Brevont Audio/Library"/>)", oldShared },
        { "version text reads as 0", true,
          R"(<BrevontLibraryLocation version="three" path="~/Documents/Brevont Audio/Library"/>)", defaultRoot() },
        { "user file never migrates", false,
          R"(<BrevontUserLibraryLocation path="~/Documents/Brevont Audio/Library"/>)", oldShared },
    };

    int counter = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each row gets a new base folder (base1, base2 and so on), so a row that expects no file
        // cannot pick up one from an earlier row.
        const auto base = home.getChildFile ("base" + juce::String (++counter));
        const auto file = c.isFactory ? locationFile (base) : userLocationFile (base);

        if (c.xml.isNotEmpty())
        {
            // A failed write has to stop the test: without the file the default root comes back,
            // and rows expecting that default would pass for the wrong reason.
            ASSERT_TRUE (writeTextTo (file, c.xml));
        }

        EXPECT_EQ ((c.isFactory ? getRoot (base) : getUserRoot (base)).getFullPathName(), c.expected.getFullPathName());
    }
}

// Location files are read at every start; JUCE's parser loops for good on a processing instruction
// followed by text inside an element, and a DTD would make it read other files. Such a file gives the
// default root. A watchdog ends the program should the read hang.
TEST_F (LibraryLocationTest, HostileLocationFilesGiveTheDefaultWithoutHanging)
{
    // The content is itself an absolute path. If the entity were expanded, the root would become
    // /srv/leaked and differ from the default, so the comparison below would show it.
    const auto secret = home.getChildFile ("secret.txt");
    ASSERT_TRUE (writeTextTo (secret, "/srv/leaked"));

    const struct
    {
        const char* name;
        // The first row carries the absolute path "/x" ahead of the processing instruction.
        // Expecting the default root shows that the whole file is refused, not read up to the
        // trouble spot.
        juce::String xml;
    } cases[] = {
        { "processing instruction then text", R"(<BrevontLibraryLocation path="/x"><?x?>a</BrevontLibraryLocation>)" },
        { "external entity", "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e SYSTEM \"" + secret.getFullPathName() +
                                 "\">]><BrevontLibraryLocation path=\"&e;\"/>" },
    };

    int counter = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = locationFile (home.getChildFile ("hostile" + juce::String (++counter)));
        ASSERT_TRUE (writeTextTo (file, c.xml));

        // The read runs on a thread of its own with its own cache and a copy of the file object,
        // so it shares no local state with the waiting test.
        std::packaged_task<juce::File()> read ([file] {
            LocationCache cache;
            return configuredRoot (file, true, cache);
        });
        // The future must be taken before the task is moved into the thread; afterwards read no
        // longer has a shared state.
        auto root = read.get_future();
        std::thread reader (std::move (read));

        if (root.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
        {
            std::fprintf (stderr, "configuredRoot hangs on the location file: %s\n", c.name);
            // A thread stuck in a loop can be neither joined nor stopped from outside, so the
            // whole process ends. The case name is printed first because abort() skips the test
            // framework's own report.
            std::abort();
        }

        reader.join();
        EXPECT_EQ (root.get(), defaultRoot());
    }
}

TEST_F (LibraryLocationTest, MigrationComparesPathsByThePlatformRule)
{
    // On Linux "documents" and "Documents" are two folders, so a differently spelled path is a real
    // place of its own and is kept.
    if (! juce::File::areFileNamesCaseSensitive())
        GTEST_SKIP() << "case-insensitive file system";

    const auto base = home.getChildFile ("case");
    // No version is given, so only the spelling keeps this path from migrating.
    ASSERT_TRUE (
        writeTextTo (locationFile (base), R"(<BrevontLibraryLocation path="~/documents/brevont audio/library"/>)"));
    EXPECT_EQ (getRoot (base), home.getChildFile ("documents/brevont audio/library"));
}

TEST_F (LibraryLocationTest, CacheRereadsOnRevisionBumpOnly)
{
    // With home as the base, the user location file lies below home/Library.
    const auto file = userLocationFile (home);
    LocationCache cache;

    ASSERT_TRUE (writeTextTo (file, R"(<BrevontUserLibraryLocation path="/srv/AAAA"/>)"));
    // The time is set by hand because each write would otherwise leave a new one. The paths have
    // equal length, so the file size stays the same as well.
    ASSERT_TRUE (velmora::test::setModificationTimeMs (file, 1700000000000));
    EXPECT_EQ (configuredRoot (file, false, cache), juce::File ("/srv/AAAA"));

    // Same size, same time: the cache answers.
    ASSERT_TRUE (writeTextTo (file, R"(<BrevontUserLibraryLocation path="/srv/BBBB"/>)"));
    ASSERT_TRUE (velmora::test::setModificationTimeMs (file, 1700000000000));
    // The file already says /srv/BBBB; getting /srv/AAAA back proves that it was not read again.
    EXPECT_EQ (configuredRoot (file, false, cache), juce::File ("/srv/AAAA"));

    // The bump is the only change before the next read, as content, size and time stay put. It is
    // relative, so the revision's starting value does not matter.
    locationRevision().fetch_add (1, std::memory_order_release);
    EXPECT_EQ (configuredRoot (file, false, cache), juce::File ("/srv/BBBB"));

    // A new time alone is noticed too, to the millisecond.
    ASSERT_TRUE (writeTextTo (file, R"(<BrevontUserLibraryLocation path="/srv/CCCC"/>)"));
    // One millisecond later than before and without a revision bump, so the time alone must
    // trigger the new read.
    ASSERT_TRUE (velmora::test::setModificationTimeMs (file, 1700000000001));
    EXPECT_EQ (configuredRoot (file, false, cache), juce::File ("/srv/CCCC"));
}
} // namespace
} // namespace brevont::library_location
