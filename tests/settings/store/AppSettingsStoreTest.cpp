#include "settings/store/AppSettingsStore.h"
#include "settings/store/SettingsFile.h"
#include "settings/store/SettingsPaths.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestFiles.h"
#include "tests/support/ThreadsTogether.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace velmora::app_settings_store
{
namespace
{
using test::ScopedEnvironment;
using test::TempFolder;

/** Every test gets its own configuration folder, so the settings file starts absent. */
struct SettingsFixture
{
    TempFolder home;
    ScopedEnvironment environment{ { "XDG_CONFIG_HOME", home.getFolder().getFullPathName() } };

    juce::File settingsFile() const { return home.getFolder().getChildFile ("Brevont Audio/Velmora/settings.xml"); }

    void store (const juce::String& text) const
    {
        // Written byte for byte: JUCE's replaceWith... calls delete the file for empty content.
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        settingsFile().deleteFile();
        ASSERT_TRUE (settingsFile().create());
        ASSERT_TRUE (settingsFile().appendData (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    /** The file's raw bytes; empty when it does not read. */
    std::string bytes() const { return rawBytes (settingsFile()); }

    static std::string rawBytes (const juce::File& file)
    {
        juce::MemoryBlock block;

        if (! file.loadFileAsData (block) || block.isEmpty())
            return {};

        return { static_cast<const char*> (block.getData()), block.getSize() };
    }
};

juce::XmlElement section (const char* tag, const char* attribute, const char* value)
{
    juce::XmlElement element (tag);
    element.setAttribute (attribute, value);
    return element;
}

/** The root's children as "Tag:attribute=value" texts, in order. */
std::vector<std::string> describe (const juce::File& file)
{
    std::vector<std::string> out;
    const auto root = juce::XmlDocument::parse (file);

    if (root == nullptr)
        return { "<unparsable>" };

    out.push_back (root->getTagName().toStdString() + " version=" + root->getStringAttribute ("version").toStdString());

    for (auto* child : root->getChildIterator())
    {
        auto text = child->getTagName().toStdString();

        for (int i = 0; i < child->getNumAttributes(); ++i)
            text += ":" + child->getAttributeName (i).toStdString() + "=" + child->getAttributeValue (i).toStdString();

        out.push_back (text);
    }

    return out;
}

} // namespace

TEST (AppSettingsStore, FirstLoadCreatesTheFolderAndAnEmptyRoot)
{
    SettingsFixture f;
    EXPECT_EQ (loadSection ("UiSettings"), nullptr);
    EXPECT_EQ (f.bytes(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VelmoraSettings version=\"1\"/>\r\n");
}

TEST (AppSettingsStore, SavedFileHasTheFixedTextFormat)
{
    SettingsFixture f;
    ASSERT_TRUE (saveSection (section ("UiSettings", "uiScale", "1.25")));
    // Attributes after the first 60 characters of attributes wrap, aligned after the tag name.
    auto library = section ("LibrarySettings", "path", "/home/user/Music/Brevont Libraries/Main Library Folder");
    library.setAttribute ("factoryPath", "/home/user/.config/Brevont Audio/Velmora");
    library.setAttribute ("singleClickLoad", "1");
    ASSERT_TRUE (saveSection (library));

    EXPECT_EQ (f.bytes(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<VelmoraSettings version=\"1\">\r\n"
               "  <UiSettings uiScale=\"1.25\"/>\r\n"
               "  <LibrarySettings path=\"/home/user/Music/Brevont Libraries/Main Library Folder\"\r\n"
               "                   factoryPath=\"/home/user/.config/Brevont Audio/Velmora\" singleClickLoad=\"1\"/>\r\n"
               "</VelmoraSettings>\r\n");
}

TEST (AppSettingsStore, SavingOneSectionKeepsTheOthersAndMovesItLast)
{
    struct Case
    {
        const char* name;
        const char* stored;
        std::vector<std::string> afterSave; // after saving UiSettings scale=2
    };
    const Case cases[] = {
        { "other sections stay, the saved one goes last",
          "<VelmoraSettings version=\"1\"><UiSettings scale=\"1\"/><LibrarySettings path=\"/l\"/>"
          "<StandaloneAudioSettings><AudioDeviceState><DEVICESETUP rate=\"48000\"/></AudioDeviceState>"
          "</StandaloneAudioSettings></VelmoraSettings>",
          { "VelmoraSettings version=1", "LibrarySettings:path=/l", "StandaloneAudioSettings", "UiSettings:scale=2" } },
        { "a root differing in case is accepted and keeps its name",
          "<velmorasettings version=\"1\"><LibraryDownload remind=\"0\"/></velmorasettings>",
          { "velmorasettings version=1", "LibraryDownload:remind=0", "UiSettings:scale=2" } },
        { "any version is read and 1 is written",
          "<VelmoraSettings version=\"7\" extra=\"x\"><LibrarySettings path=\"/l\"/></VelmoraSettings>",
          { "VelmoraSettings version=1", "LibrarySettings:path=/l", "UiSettings:scale=2" } },
        { "a tag differing in case is replaced",
          "<VelmoraSettings version=\"1\"><UISETTINGS scale=\"1\"/><LibrarySettings path=\"/l\"/></VelmoraSettings>",
          { "VelmoraSettings version=1", "LibrarySettings:path=/l", "UiSettings:scale=2" } },
        { "a duplicated section goes whole, so the next load sees the saved one",
          "<VelmoraSettings version=\"1\"><UiSettings scale=\"1\"/><LibrarySettings path=\"/l\"/>"
          "<uisettings scale=\"0\"/></VelmoraSettings>",
          { "VelmoraSettings version=1", "LibrarySettings:path=/l", "UiSettings:scale=2" } },
        { "DefaultSettings goes at a save",
          "<VelmoraSettings version=\"1\"><DefaultSettings/><defaultsettings a=\"1\"/>"
          "<LibrarySettings path=\"/l\"/></VelmoraSettings>",
          { "VelmoraSettings version=1", "LibrarySettings:path=/l", "UiSettings:scale=2" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SettingsFixture f;
        f.store (c.stored);

        EXPECT_EQ (loadSection ("librarysettings") != nullptr, juce::String (c.stored).contains ("LibrarySettings"))
            << "section names compare ignoring case";
        ASSERT_TRUE (saveSection (section ("UiSettings", "scale", "2")));
        EXPECT_EQ (describe (f.settingsFile()), c.afterSave);
        EXPECT_FALSE (f.settingsFile().getSiblingFile ("settings.xml.corrupt").exists());
    }
}

TEST (AppSettingsStore, LoadsLeaveTheFileAsItIs)
{
    SettingsFixture f;
    const char* stored = "<VelmoraSettings version=\"3\"><DefaultSettings/><UiSettings scale=\"1\"/></VelmoraSettings>";
    f.store (stored);

    const auto ui = loadSection ("uisettings");
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getTagName(), "UiSettings");
    EXPECT_EQ (ui->getStringAttribute ("scale"), "1");
    EXPECT_NE (loadSection ("DefaultSettings"), nullptr) << "survives loads";
    EXPECT_EQ (f.bytes(), stored);
}

TEST (AppSettingsStore, DamagedFilesReadAsEmptyAndAreKeptAsideBeforeASaveReplacesThem)
{
    struct Case
    {
        const char* name;
        juce::String stored;
    };
    const auto deep = "<VelmoraSettings version=\"1\"><UiSettings>" + juce::String::repeatedString ("<a>", 400) +
                      juce::String::repeatedString ("</a>", 400) + "</UiSettings></VelmoraSettings>";
    const Case cases[] = {
        { "nesting too deep", deep },
        { "foreign root", "<OtherProgram version=\"1\"><UiSettings scale=\"1\"/></OtherProgram>" },
        { "unparsable", "<VelmoraSettings version=\"1\"><UiSettings scale=\"1\"" },
        { "not XML", "\x01\x02 settings" },
        { "empty", "" },
        { "entity declarations", "<!DOCTYPE VelmoraSettings [<!ENTITY a \"aaaaaaaaaa\">]>"
                                 "<VelmoraSettings version=\"1\"><UiSettings scale=\"&a;\"/></VelmoraSettings>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SettingsFixture f;
        f.store (c.stored);
        const auto original = f.bytes();

        EXPECT_EQ (loadSection ("UiSettings"), nullptr);
        EXPECT_EQ (f.bytes(), original) << "a load leaves it untouched";

        ASSERT_TRUE (saveSection (section ("LibrarySettings", "path", "/l")));
        EXPECT_EQ (describe (f.settingsFile()),
                   (std::vector<std::string>{ "VelmoraSettings version=1", "LibrarySettings:path=/l" }));

        const auto kept = f.settingsFile().getSiblingFile ("settings.xml.corrupt");
        EXPECT_TRUE (kept.existsAsFile());
        EXPECT_EQ (SettingsFixture::rawBytes (kept), original);
    }
}

TEST (AppSettingsStore, OverlongUtf8InAValueKeepsTheOtherSettingsThroughASaveAndTheNextStart)
{
    // C0 BD, C1 A5 and E0 80 80 are overlong forms JUCE's own check lets through. Before the mend the
    // file read as valid, was saved back with its names cut short, and read as damaged at the next
    // start: every setting in it was lost.
    SettingsFixture f;
    const std::string stored = "<VelmoraSettings version=\"3\"><FileDialogs open=\"/a\xc0\xbd\xc1\xa5\xe0\x80\x80"
                               "b\"/><UiSettings sampleLoading=\"slowDisk\"/></VelmoraSettings>";
    ASSERT_TRUE (f.settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (f.settingsFile().replaceWithData (stored.data(), stored.size()));

    ASSERT_TRUE (saveSection (section ("LibrarySettings", "path", "/l")));

    const auto next = loadSection ("UiSettings");
    ASSERT_NE (next, nullptr) << "the file reads at the next start";
    EXPECT_EQ (next->getStringAttribute ("sampleLoading"), "slowDisk");
    ASSERT_NE (loadSection ("LibrarySettings"), nullptr);
    const auto dialogs = loadSection ("FileDialogs");
    ASSERT_NE (dialogs, nullptr);
    EXPECT_EQ (dialogs->getStringAttribute ("open"),
               juce::String::fromUTF8 ("/a" "\xef\xbf\xbd\xef\xbf\xbd" "\xef\xbf\xbd\xef\xbf\xbd"
                                       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" "b"))
        << "each byte of an overlong form reads as a replacement character";
    EXPECT_FALSE (f.settingsFile().getSiblingFile ("settings.xml.corrupt").exists());
}

TEST (AppSettingsStore, ASecondDamagedFileDoesNotReplaceTheFirstOneKeptAside)
{
    SettingsFixture f;
    f.store ("<First/>");
    ASSERT_TRUE (saveSection (section ("UiSettings", "scale", "1")));
    f.store ("<Second/>");
    ASSERT_TRUE (saveSection (section ("UiSettings", "scale", "2")));

    const auto kept =
        f.settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "settings.xml.corrupt*");
    ASSERT_EQ (kept.size(), 2);
    EXPECT_EQ (f.settingsFile().getSiblingFile ("settings.xml.corrupt").loadFileAsString(), "<First/>");
    EXPECT_EQ (describe (f.settingsFile()),
               (std::vector<std::string>{ "VelmoraSettings version=1", "UiSettings:scale=2" }));
}

// Every damaged file met is kept aside, but only the newest few: a program that keeps meeting one
// would fill the folder.
TEST (AppSettingsStore, OnlyTheNewestDamagedCopiesAreKept)
{
    SettingsFixture f;
    for (int i = 1; i <= 8; ++i)
    {
        f.store ("<Damaged" + juce::String (i) + "/>");
        ASSERT_TRUE (saveSection (section ("UiSettings", "scale", "1")));
    }

    std::vector<std::string> kept;
    for (const auto& copy :
         f.settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "settings.xml.corrupt*"))
        kept.push_back (copy.loadFileAsString().toStdString());

    EXPECT_THAT (kept, ::testing::UnorderedElementsAre ("<Damaged4/>", "<Damaged5/>", "<Damaged6/>", "<Damaged7/>",
                                                        "<Damaged8/>"));
}

// The lock that orders saves of several instances lies in the user's own settings folder, where no other
// user can create or hold it, and it is held while a save runs.
TEST (AppSettingsStore, TheInterProcessLockIsTheUsersOwn)
{
    SettingsFixture f;
    const auto lock = settings_file::lockFile (f.settingsFile());
    EXPECT_EQ (lock.getParentDirectory(), f.settingsFile().getParentDirectory());

    {
        const settings_file::ScopedLock held (f.settingsFile());
        ASSERT_TRUE (lock.existsAsFile());
        const auto other = ::open (lock.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
        ASSERT_GE (other, 0);
        EXPECT_NE (::flock (other, LOCK_EX | LOCK_NB), 0) << "held while the save runs";
        ::close (other);
    }

    EXPECT_TRUE (lock.isAChildOf (f.home.getFolder()));
}

TEST (AppSettingsStore, AFileThatCannotBeWrittenIsReportedAndTheOldOneStays)
{
    SettingsFixture f;
    ASSERT_TRUE (saveSection (section ("UiSettings", "scale", "1")));
    const auto before = f.bytes();

    // A folder that is not empty where the file should go makes the write fail whoever runs the test
    // (root ignores permissions).
    const auto folder = f.settingsFile().getParentDirectory();
    ASSERT_TRUE (f.settingsFile().moveFileTo (folder.getChildFile ("kept.xml")));
    ASSERT_TRUE (f.settingsFile().getChildFile ("inside").create());
    EXPECT_FALSE (saveSection (section ("UiSettings", "scale", "2")));
    EXPECT_TRUE (f.settingsFile().isDirectory());
    EXPECT_EQ (loadSection ("UiSettings"), nullptr);

    ASSERT_TRUE (f.settingsFile().deleteRecursively());
    ASSERT_TRUE (folder.getChildFile ("kept.xml").moveFileTo (f.settingsFile()));
    EXPECT_EQ (f.bytes(), before);
}

TEST (AppSettingsStore, InsideQuillonTheSectionsGoToItsSettingsFile)
{
    SettingsFixture f;
    settings_paths::overrideHostExecutableForTesting (juce::File ("/opt/Quillon/Quillon"));
    const auto saved = saveSection (section ("UiSettings", "scale", "3"));
    settings_paths::overrideHostExecutableForTesting ({});

    ASSERT_TRUE (saved);
    EXPECT_EQ (describe (f.home.getFolder().getChildFile ("Brevont Audio/QUILLON/Settings/Velmora.settings")),
               (std::vector<std::string>{ "VelmoraSettings version=1", "UiSettings:scale=3" }));
    EXPECT_FALSE (f.settingsFile().exists());
}

TEST (AppSettingsStoreThreaded, ConcurrentSavesOfDifferentSectionsLoseNone)
{
    SettingsFixture f;
    constexpr int numThreads = 4;
    constexpr int savesPerThread = 25;
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [t]
            {
                for (int i = 0; i < savesPerThread; ++i)
                {
                    juce::XmlElement element ("Section" + juce::String (t));
                    element.setAttribute ("count", i);
                    EXPECT_TRUE (saveSection (element));
                }
            });

    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < numThreads; ++t)
    {
        const auto element = loadSection ("Section" + juce::String (t));
        ASSERT_NE (element, nullptr) << t;
        EXPECT_EQ (element->getIntAttribute ("count"), savesPerThread - 1);
    }
}

// The first saves of a fresh installation make the settings folders; threads racing there must all
// find them made, so none of their saves is lost.
TEST (AppSettingsStoreThreaded, FirstSavesFromManyThreadsAllFindTheFolder)
{
    constexpr int rounds = 40;
    constexpr int numThreads = 6;

    for (int round = 0; round < rounds; ++round)
    {
        SettingsFixture f;
        std::atomic<int> saved{ 0 };
        test::runOnThreadsTogether (numThreads,
                                    [&] (int t)
                                    {
                                        if (saveSection (juce::XmlElement ("Section" + juce::String (t))))
                                            saved.fetch_add (1);
                                    });

        ASSERT_EQ (saved.load(), numThreads) << "round " << round;
        for (int t = 0; t < numThreads; ++t)
            EXPECT_NE (loadSection ("Section" + juce::String (t)), nullptr) << "round " << round << ", thread " << t;
    }
}
} // namespace velmora::app_settings_store
