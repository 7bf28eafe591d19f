/*
 * Puts together the preference half of the library record at start and writes it back.
 * loadPreferences reads the stored section first, then lets the configured roots replace the
 * stored path, and finally settles the library's identity, so each step can overrule the one
 * before. save stores the section and then, if the record holds loaded metadata, the library's own
 * file.
 */
#include "settings/library/LibraryPreferences.h"

#include "library/LibraryFileAccess.h"
#include "library/LibraryLocation.h"
#include "library/PlatformPaths.h"
#include "settings/library/LibraryMetadataElement.h"
#include "settings/store/AppSettingsStore.h"
#include "settings/store/SettingsPaths.h"

namespace velmora::library_settings
{
namespace
{
constexpr const char* sectionTag = "LibrarySettings";

// Empty values are left out rather than written empty. As the section is replaced whole, leaving
// an attribute out also removes its earlier value.
juce::XmlElement makeAppSettingsXml (const LibrarySettings& settings)
{
    juce::XmlElement section (sectionTag);
    section.setAttribute ("version", "6");

    if (settings.path.getFullPathName().isNotEmpty())
        section.setAttribute ("path", settings.path.getFullPathName());

    if (settings.factoryPath.getFullPathName().isNotEmpty())
        section.setAttribute ("factoryPath", settings.factoryPath.getFullPathName());

    if (settings.libraryId.isNotEmpty())
        section.setAttribute ("libraryId", settings.libraryId);

    if (settings.libraryFingerprint.isNotEmpty())
        section.setAttribute ("libraryFingerprint", settings.libraryFingerprint);

    section.setAttribute ("singleClickLoad", settings.singleClickLoad ? "1" : "0");
    section.setAttribute ("closeOnSelect", settings.closeOnSelect ? "1" : "0");
    return section;
}

} // namespace

LibrarySettings loadPreferences()
{
    LibrarySettings settings;

    if (const auto section = app_settings_store::loadSection (sectionTag))
    {
        settings.path = library::platform_paths::fileOfFullPath (section->getStringAttribute ("path"));
        settings.libraryId = section->getStringAttribute ("libraryId").trim();
        settings.libraryFingerprint = section->getStringAttribute ("libraryFingerprint").trim();
        settings.singleClickLoad = section->getBoolAttribute ("singleClickLoad", false);
        settings.closeOnSelect = section->getBoolAttribute ("closeOnSelect", false);
    }

    const auto productFolder = settings_paths::getVelmoraDirectory();
    productFolder.createDirectory();
    const auto makerFolder = productFolder.getParentDirectory();

    const auto userRoot = brevont::library_location::getUserRoot (makerFolder);
    settings.factoryPath = brevont::library_location::getRoot (makerFolder);

    // Exact comparison: on a case-sensitive file system another spelling is another library.
    if (! library::platform_paths::samePath (settings.path.getFullPathName(), userRoot.getFullPathName()))
    {
        // The old path and identity must be copied before the identity is cleared and path is
        // overwritten below.
        if (! brevont::library_location::userLocationFile (makerFolder).existsAsFile())
        {
            settings.previousPath = settings.path;
            settings.previousLibraryId = settings.libraryId;
        }

        settings.libraryId.clear();
        settings.libraryFingerprint.clear();
    }

    // Set only now, since the comparison above needs the path as it was stored.
    settings.path = userRoot;

    // Runs after the clearing above, so a library that was moved together with its metadata file
    // gets its identity back.
    if (const auto inFolder = portableUserMetadataFile (userRoot); inFolder.getFullPathName().isNotEmpty())
    {
        if (const auto root = readMetadataFile (inFolder))
        {
            settings.libraryId = root->getStringAttribute ("libraryId").trim();
            settings.libraryFingerprint = root->getStringAttribute ("libraryFingerprint");
        }
    }

    // Reached with an empty identity only if neither the section nor the library's file supplied
    // one. Until a save stores the new one, each load makes another.
    if (settings.libraryId.isEmpty())
        settings.libraryId = juce::Uuid().toString();

    return settings;
}

bool save (const LibrarySettings& settings)
{
    // The section goes first; if that fails, the library's file is left untouched.
    if (! app_settings_store::saveSection (makeAppSettingsXml (settings)))
        return false;

    // Having no metadata to write is no failure: the preferences are already stored.
    if (! settings.metadataLoaded || ! library::LibraryFileAccess::isLibrary (settings.path))
        return true;

    // When this gives false the section above has been saved all the same, so false does not mean
    // that nothing changed.
    return writeUserMetadata (settings, makeMetadataXml (settings));
}
} // namespace velmora::library_settings
