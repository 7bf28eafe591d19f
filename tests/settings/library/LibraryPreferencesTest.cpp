/*
 * Checks how the library preferences are put together on loading and what saving writes back. A
 * load combines the stored settings section, the configured root folders and the metadata file
 * inside the library folder. The tests therefore set up these sources first and load afterwards,
 * and a later load sees whatever was changed in between. The save tests compare the stored section
 * as exact text and check that the library's own file changes only when its metadata had been
 * loaded into the record.
 */
#include "settings/library/LibraryPreferences.h"

#include "library/LibraryLocation.h"
#include "settings/library/LibraryMetadata.h"
#include "settings/store/AppSettingsStore.h"
#include "tests/support/LibraryFolders.h"

#include <gtest/gtest.h>

namespace velmora::library_settings
{
namespace
{
// The length check also rejects an empty text, which containsOnly alone would accept.
bool isLowerHexIdentity (const juce::String& text)
{
    return text.length() == 32 && text.containsOnly ("0123456789abcdef");
}

// The tag has to match the name that storedSection loads, since the store finds a section by it.
juce::XmlElement sectionOf (std::initializer_list<std::pair<const char*, juce::String>> attributes)
{
    juce::XmlElement section ("LibrarySettings");
    for (const auto& [name, value] : attributes)
        section.setAttribute (name, value);
    return section;
}

// Gives an empty text if nothing is stored. The single line without a header lets a test compare
// the whole section at once, so an additional or reordered attribute fails too.
juce::String storedSection()
{
    const auto section = app_settings_store::loadSection ("LibrarySettings");
    return section != nullptr ? section->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : juce::String();
}

class LibraryPreferences : public ::testing::Test
{
protected:
    test::LibraryFolders folders;

    // The attributes go in as raw XML, so a test can leave out the version or the identity; values
    // must already be escaped.
    void writeInFolderFile (const juce::String& attributes) const
    {
        folders.write ("L/.velmora-library.xml", "<VelmoraLibrary " + attributes + "/>");
    }
};
} // namespace

TEST_F (LibraryPreferences, FirstStartGivesTheDefaultRootsAndANewIdentity)
{
    // The test stores nothing beforehand, so each value has to come from a default.
    const auto settings = loadPreferences();
    EXPECT_EQ (settings.path, brevont::library_location::defaultUserRoot());
    EXPECT_EQ (settings.path, folders.home.getChildFile ("Documents/Brevont Audio/Velmora"));
    EXPECT_EQ (settings.factoryPath, folders.productFolder());
    EXPECT_EQ (settings.previousPath, juce::File());
    EXPECT_TRUE (isLowerHexIdentity (settings.libraryId)) << settings.libraryId;
    EXPECT_EQ (settings.libraryFingerprint, "");
    EXPECT_FALSE (settings.singleClickLoad || settings.closeOnSelect || settings.metadataLoaded);
    EXPECT_TRUE (folders.productFolder().isDirectory());
    EXPECT_NE (loadPreferences().libraryId, settings.libraryId) << "not saved until a save";
}

TEST_F (LibraryPreferences, SectionAttributesRead)
{
    folders.configureUserRoot (folders.user);
    // The boolean words are read leniently, even with a blank in front, but the attribute name is
    // not: "SingleClickLoad" leaves the option off.
    const struct
    {
        const char* name;
        juce::XmlElement section;
        bool singleClickLoad;
        bool closeOnSelect;
    } cases[] = {
        { "true and yes", sectionOf ({ { "singleClickLoad", "true" }, { "closeOnSelect", " yes" } }), true, true },
        { "1 and T", sectionOf ({ { "singleClickLoad", "1" }, { "closeOnSelect", "T" } }), true, true },
        { "0 and false", sectionOf ({ { "singleClickLoad", "0" }, { "closeOnSelect", "false" } }), false, false },
        { "absent", sectionOf ({}), false, false },
        { "attribute names are exact", sectionOf ({ { "SingleClickLoad", "1" } }), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Replaces the section of the row before, so no attribute carries over into the next load.
        ASSERT_TRUE (app_settings_store::saveSection (c.section));
        const auto settings = loadPreferences();
        EXPECT_EQ (settings.singleClickLoad, c.singleClickLoad);
        EXPECT_EQ (settings.closeOnSelect, c.closeOnSelect);
    }

    // The identity of the configured root is kept, trimmed; the stored factory path is not read.
    ASSERT_TRUE (app_settings_store::saveSection (sectionOf ({ { "path", folders.user.getFullPathName() },
                                                               { "libraryId", "  id-1 " },
                                                               { "libraryFingerprint", " fp " },
                                                               { "factoryPath", "/srv/elsewhere" } })));
    folders.configureFactoryRoot (folders.factory);
    const auto settings = loadPreferences();
    EXPECT_EQ (settings.path, folders.user);
    EXPECT_EQ (settings.libraryId, "id-1");
    EXPECT_EQ (settings.libraryFingerprint, "fp");
    EXPECT_EQ (settings.factoryPath, folders.factory);
    EXPECT_EQ (settings.previousPath, juce::File());
}

TEST_F (LibraryPreferences, AStoredPathOfAnotherLibraryDropsItsIdentity)
{
    const auto old = folders.makeFolder ("Old");
    // The old identity belongs to the folder in the stored path, so it is dropped when the root is
    // another one. The old folder and its identity are handed on as previous only while no user
    // location file exists. A relative path names no folder to hand on, yet its identity is still
    // passed along.
    const struct
    {
        const char* name;
        juce::String storedPath;
        bool hasUserLocationFile;
        juce::File expectedPrevious;
        const char* expectedPreviousId;
    } cases[] = {
        { "moved, no user location file", old.getFullPathName(), false, old, "old-id" },
        { "moved, with a user location file", old.getFullPathName(), true, {}, "" },
        { "other letter case is another folder", folders.user.getFullPathName().toUpperCase(), true, {}, "" },
        { "a relative path counts as none", "Old", false, {}, "old-id" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto userLocation = brevont::library_location::userLocationFile (folders.makerFolder());
        // Earlier rows may have created this file, and the last row depends on its absence.
        userLocation.deleteFile();

        if (c.hasUserLocationFile)
            folders.configureUserRoot (folders.user);

        ASSERT_TRUE (app_settings_store::saveSection (
            sectionOf ({ { "path", c.storedPath }, { "libraryId", "old-id" }, { "libraryFingerprint", "fp" } })));
        const auto settings = loadPreferences();
        // The root comes from the location file or the default; the section's path serves only to
        // decide whose identity is stored.
        EXPECT_EQ (settings.path, c.hasUserLocationFile ? folders.user : brevont::library_location::defaultUserRoot());
        EXPECT_EQ (settings.previousPath, c.expectedPrevious);
        EXPECT_EQ (settings.previousLibraryId, c.expectedPreviousId);
        EXPECT_TRUE (isLowerHexIdentity (settings.libraryId)) << settings.libraryId;
        // The fingerprint describes the old library's content, so it goes together with the
        // identity.
        EXPECT_EQ (settings.libraryFingerprint, "");
    }
}

TEST_F (LibraryPreferences, TheLibraryFoldersOwnFileGivesTheIdentity)
{
    folders.configureUserRoot (folders.user);
    // The stored path equals the configured root, so "section-id" is valid and serves as the
    // fallback whenever the folder's file is not read.
    ASSERT_TRUE (app_settings_store::saveSection (
        sectionOf ({ { "path", folders.user.getFullPathName() }, { "libraryId", "section-id" } })));

    // Versions 6 and 7 are read; an older or absent version falls back to the section. The
    // identity is trimmed but the fingerprint is not: " f " keeps its blanks here, whereas " fp "
    // from the section loses them.
    const struct
    {
        const char* name;
        juce::String attributes;
        juce::String id;
        juce::String fingerprint;
    } cases[] = {
        { "version 6, blanks around the id", R"(version="6" libraryId="  folder-id " libraryFingerprint=" f ")",
          "folder-id", " f " },
        { "version 7", R"(version="7" libraryId="seven")", "seven", "" },
        { "version 5 is not read", R"(version="5" libraryId="five")", "section-id", "" },
        { "no version is not read", R"(libraryId="none")", "section-id", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeInFolderFile (c.attributes);
        const auto settings = loadPreferences();
        EXPECT_EQ (settings.libraryId, c.id);
        EXPECT_EQ (settings.libraryFingerprint, c.fingerprint);
    }

    writeInFolderFile (R"(version="6")");
    EXPECT_TRUE (isLowerHexIdentity (loadPreferences().libraryId)) << "a valid file without an id wins too";
}

TEST_F (LibraryPreferences, SaveWritesTheSectionWhole)
{
    LibrarySettings settings;
    settings.path = folders.home.getChildFile ("NotThere");
    settings.factoryPath = folders.factory;
    settings.singleClickLoad = true;
    // Set although the folder is missing, so that save has metadata to write but no place for it;
    // this must not count as a failure.
    settings.metadataLoaded = true;
    // Stored first so that its absence from the text below proves that the section is replaced and
    // not merged.
    ASSERT_TRUE (app_settings_store::saveSection (sectionOf ({ { "stale", "1" } })));

    EXPECT_TRUE (save (settings)) << "a folder that does not exist writes the section alone";
    // The empty identity and fingerprint are left out, while a false option is still written as 0.
    EXPECT_EQ (storedSection(), "<LibrarySettings version=\"6\" path=\"" + settings.path.getFullPathName() +
                                    "\" factoryPath=\"" + folders.factory.getFullPathName() +
                                    "\" singleClickLoad=\"1\" closeOnSelect=\"0\"/>");
    // Saving must not create the library folder as a side effect.
    EXPECT_FALSE (settings.path.exists());

    // Now the paths are empty and the identity is set, which shows that empty paths are omitted in
    // the same way.
    settings.path = juce::File();
    settings.factoryPath = juce::File();
    settings.libraryId = "id";
    settings.libraryFingerprint = "fp";
    EXPECT_TRUE (save (settings));
    EXPECT_EQ (storedSection(), "<LibrarySettings version=\"6\" libraryId=\"id\" libraryFingerprint=\"fp\" "
                                "singleClickLoad=\"1\" closeOnSelect=\"0\"/>");
}

TEST_F (LibraryPreferences, SaveWritesTheMetadataOnlyOfALoadedRecord)
{
    folders.configureUserRoot (folders.user);
    folders.write ("L/Pads/Warm.sfz", "<region>");
    const auto inFolder =
        folders.write ("L/.velmora-library.xml", R"(<VelmoraLibrary version="6" libraryId="kept">)"
                                                 R"(<Categories><Category name="Pads"><File path="Pads/Warm.sfz"/>)"
                                                 R"(</Category></Categories></VelmoraLibrary>)");
    const auto before = inFolder.loadFileAsString();

    // This record has not read the categories. Writing its empty map would wipe the Pads entry, so
    // save must leave the folder's file as it is.
    auto settings = loadPreferences();
    settings.singleClickLoad = true;
    EXPECT_TRUE (save (settings));
    EXPECT_EQ (inFolder.loadFileAsString(), before) << "a record from loadPreferences keeps the library's metadata";
    EXPECT_TRUE (loadPreferences().singleClickLoad);

    auto loaded = loadMetadata (settings);
    ASSERT_TRUE (loaded.metadataLoaded);
    // The file stores "Pads/Warm.sfz" relative to the library, but the loaded map is keyed by full
    // path. A missing key makes at() throw, which fails the test.
    EXPECT_EQ (loaded.categoryByFile.at (folders.user.getChildFile ("Pads/Warm.sfz").getFullPathName()), "Pads");
    loaded.categoryByFile.clear();
    EXPECT_TRUE (save (loaded));
    // Loads again from disk, so the cleared map must have reached the file and not just the
    // record.
    EXPECT_EQ (loadMetadata (loadPreferences()).categoryByFile.size(), 0u) << "a loaded record's edits are saved";
    EXPECT_EQ (loadPreferences().libraryId, "kept");

    // An archive as the library: the section is written, the metadata refused.
    loaded.path = folders.writeArchive ("Lib.sfzlib", { { "a.sfz", "<region>" } });
    // A false result does not mean that nothing was saved: the section already holds the new path,
    // as the next check shows.
    EXPECT_FALSE (save (loaded));
    EXPECT_TRUE (storedSection().contains ("Lib.sfzlib"));
}
} // namespace velmora::library_settings
