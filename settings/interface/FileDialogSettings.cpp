/*
 * Maps each dialog kind to one attribute of a shared settings section and turns the stored text
 * back into a folder that exists. Reading and saving both load the section anew and take the key
 * from attributeName, so they agree on it. Reading ends in fallbackFolder whenever the stored
 * value cannot be used.
 */
#include "settings/interface/FileDialogSettings.h"

#include "library/PlatformPaths.h"
#include "settings/store/AppSettingsStore.h"

namespace velmora::file_dialog_settings
{
namespace
{
constexpr const char* sectionTag = "FileDialogSettings";
} // namespace

const char* attributeName (DialogKind kind) noexcept
{
    switch (kind)
    {
        case DialogKind::saveFile:
            return "savePath";
        case DialogKind::exportFile:
            return "exportPath";
        case DialogKind::libraryFolder:
            return "libraryPath";
        case DialogKind::locateSamples:
            return "locateSamplesPath";
        // Leaves the switch for the shared return, which also serves a value cast from outside the
        // enum.
        case DialogKind::openFile:
            break;
    }

    return "openPath";
}

juce::File fallbackFolder()
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);

    // Many Linux desktops have no Desktop folder; JUCE names one all the same.
    if (desktop.isDirectory())
        return desktop;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File startFolderFrom (const juce::XmlElement* section, DialogKind kind)
{
    if (section == nullptr)
        return fallbackFolder();

    // A relative path would resolve against the working directory: it counts as none.
    const auto path = section->getStringAttribute (attributeName (kind));

    const auto folder = library::platform_paths::fileOfFullPath (path);
    // A folder deleted since the last save fails the directory test and gives the fallback; the
    // stored text stays as it was.
    return folder != juce::File() && folder.isDirectory() ? folder : fallbackFolder();
}

juce::File getStartFolder (DialogKind kind)
{
    const auto section = app_settings_store::loadSection (sectionTag);
    return startFolderFrom (section.get(), kind);
}

void saveLastFolder (DialogKind kind, const juce::File& picked)
{
    // Starts from the stored section so that the folders of the other kinds survive the write.
    auto section = app_settings_store::loadSection (sectionTag);

    if (section == nullptr)
        section = std::make_unique<juce::XmlElement> (sectionTag);

    if (picked.getFullPathName().isNotEmpty())
    {
        // Picking "/a/b/x.sfz" stores "/a/b", and so does picking the existing folder "/a/b".
        const auto folder = picked.isDirectory() ? picked : picked.getParentDirectory();

        if (folder.getFullPathName().isNotEmpty())
            section->setAttribute (attributeName (kind), folder.getFullPathName());
    }

    app_settings_store::saveSection (*section);
}
} // namespace velmora::file_dialog_settings
