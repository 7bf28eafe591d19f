#pragma once

#include <juce_core/juce_core.h>

/** The folder each kind of file dialog last used, kept as the section "FileDialogSettings" of the
    application settings file, and the folder a dialog opens in. Free functions; nothing is held
    between calls. Message thread. */
namespace velmora::file_dialog_settings
{
enum class DialogKind : int
{
    openFile = 0,      // "openPath": opening SFZ files and importing foreign instruments
    saveFile = 1,      // "savePath": saving under a new name
    exportFile = 2,    // "exportPath": exporting with samples
    libraryFolder = 3, // "libraryPath": choosing the library folder
    locateSamples = 4  // "locateSamplesPath": locating missing samples
};

/** The kind's attribute; a value outside the five kinds uses "openPath". */
const char* attributeName (DialogKind kind) noexcept;

/** The stored folder of the kind when it is an absolute path naming an existing folder; else the user's
    desktop, or the home folder where there is no desktop folder. */
juce::File getStartFolder (DialogKind kind);

/** Stores the folder of what the user picked (the folder itself, or a file's parent, existing or not)
    for the kind; an empty file stores nothing. The settings file is rewritten in every case. */
void saveLastFolder (DialogKind kind, const juce::File& picked);

/** getStartFolder's choice for a section read from the file, or none. */
juce::File startFolderFrom (const juce::XmlElement* section, DialogKind kind);

/** Where a dialog opens when nothing usable is stored. */
juce::File fallbackFolder();
} // namespace velmora::file_dialog_settings
