/*
 * Checks how file dialogs remember their last folder. saveLastFolder turns a picked file into a
 * folder path kept in one attribute of the FileDialogSettings section, and getStartFolder turns
 * that attribute back into an existing folder or the fallback. The tests point XDG_CONFIG_HOME at
 * a temporary folder before touching the settings store. Saved values are read back as raw
 * attributes through the store, so that writing and reading can be checked apart.
 */
#include "settings/interface/FileDialogSettings.h"
#include "settings/store/AppSettingsStore.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::file_dialog_settings
{
namespace
{
// Members are built in declaration order, so home has to stay above environment, whose initialiser
// reads its path.
struct SettingsFolder
{
    test::TempFolder home;
    test::ScopedEnvironment environment{ { "XDG_CONFIG_HOME",
                                           home.getFolder().getChildFile ("config").getFullPathName() } };
    test::TempFolder files;

    juce::File folder (const char* name) const
    {
        auto f = files.getFolder().getChildFile (name);
        f.createDirectory();
        return f;
    }
};

// The two markers tell a missing attribute from a missing section. Both begin with "<", which the
// table below relies on to tell them from folder names.
juce::String stored (const char* attribute)
{
    const auto section = app_settings_store::loadSection ("FileDialogSettings");
    return section != nullptr ? section->getStringAttribute (attribute, "<absent>") : "<no section>";
}
} // namespace

TEST (FileDialogSettings, SaveLastFolderStoresTheFolderOfWhatWasPicked)
{
    struct Case
    {
        const char* name;
        const char* picked; // relative to the files folder; null for an empty file
        const char* expected;
    };
    // An existing folder is stored itself, not its parent. For a path that does not exist the
    // parent is stored unchecked, so "B/missing/x.sfz" gives "B/missing".
    const Case cases[] = {
        { "a file inside a folder", "A/song.sfz", "A" },
        { "an existing folder", "A", "A" },
        { "a path that does not exist", "B/missing/x.sfz", "B/missing" },
        { "an empty file", nullptr, "<absent>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new settings folder for each case, since a path saved by an earlier case would hide
        // the "<absent>" result.
        const SettingsFolder f;
        const auto a = f.folder ("A");
        f.files.writeText ("A/song.sfz", "<region>");
        const auto settingsFile = f.home.getFolder().getChildFile ("config/Brevont Audio/Velmora/settings.xml");

        saveLastFolder (DialogKind::saveFile,
                        c.picked != nullptr ? f.files.getFolder().getChildFile (c.picked) : juce::File());

        const juce::String expected (c.expected);
        EXPECT_EQ (stored ("savePath"), expected.startsWith ("<")
                                            ? expected
                                            : f.files.getFolder().getChildFile (expected).getFullPathName());
        EXPECT_TRUE (settingsFile.existsAsFile()) << "the file is rewritten in every case";
        EXPECT_EQ (stored ("openPath"), "<absent>");
    }
}

TEST (FileDialogSettings, StartFolderIsTheStoredExistingFolderElseTheFallback)
{
    const SettingsFolder f;
    const auto open = f.folder ("open");
    const auto library = f.folder ("library");
    const auto fallback = fallbackFolder();
    ASSERT_TRUE (fallback.isDirectory()) << "the desktop, or home where there is none";

    EXPECT_EQ (getStartFolder (DialogKind::openFile), fallback) << "nothing stored";

    saveLastFolder (DialogKind::openFile, open);
    saveLastFolder (DialogKind::libraryFolder, library);
    EXPECT_EQ (getStartFolder (DialogKind::openFile), open);
    EXPECT_EQ (getStartFolder (DialogKind::libraryFolder), library) << "kinds keep separate folders";
    // openPath was saved just above, so this result cannot be mistaken for the fallback.
    EXPECT_EQ (getStartFolder (static_cast<DialogKind> (9)), open) << "out of range uses openPath";
    EXPECT_EQ (getStartFolder (DialogKind::exportFile), fallback);

    // The path stays in the settings; only the folder goes, so existence has to be checked on
    // reading.
    ASSERT_TRUE (library.deleteRecursively());
    EXPECT_EQ (getStartFolder (DialogKind::libraryFolder), fallback) << "a deleted folder";

    struct Case
    {
        const char* name;
        juce::String path;
    };
    const Case stored[] = {
        { "a relative path", "open" },
        { "a file", f.files.writeText ("file.txt", "x").getFullPathName() },
        { "empty", "" },
    };
    for (const auto& c : stored)
    {
        SCOPED_TRACE (c.name);
        // Written through the store directly, because saveLastFolder would turn the file into its
        // parent folder.
        juce::XmlElement section ("FileDialogSettings");
        section.setAttribute ("locateSamplesPath", c.path);
        ASSERT_TRUE (app_settings_store::saveSection (section));
        EXPECT_EQ (getStartFolder (DialogKind::locateSamples), fallback);
    }
}

TEST (FileDialogSettings, OtherAttributesOfTheSectionStay)
{
    const SettingsFolder f;
    juce::XmlElement section ("FileDialogSettings");
    section.setAttribute ("importPresetPath", "/somewhere");
    ASSERT_TRUE (app_settings_store::saveSection (section));

    // saveLastFolder has to change its own attribute within the loaded section; writing a new
    // section would lose importPresetPath.
    saveLastFolder (DialogKind::exportFile, f.folder ("out"));
    EXPECT_EQ (stored ("importPresetPath"), "/somewhere");
    EXPECT_EQ (stored ("exportPath"), f.files.getFolder().getChildFile ("out").getFullPathName());
}
} // namespace velmora::file_dialog_settings
