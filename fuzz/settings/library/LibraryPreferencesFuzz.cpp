// Feeds bytes to the library preferences as an installation's files deliver them: up to three files
// separated by a line "--8<--" (the application settings file, the maker's factory location file and
// its user location file; a file left out is missing), read by loadPreferences. Traps on a record
// whose roots are empty or relative, on an empty identity, or on a record that does not come back the
// same after it was saved and read again.

#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzText.h"
#include "library/LibraryLocation.h"
#include "settings/library/LibraryPreferences.h"
#include "settings/store/SettingsPaths.h"

#include <cstdint>
#include <cstdlib>

namespace
{
using velmora::fuzz::check;
namespace ls = velmora::library_settings;
namespace location = brevont::library_location;

const juce::File& scratchHome()
{
    static const juce::File folder = velmora::fuzz::processScratchFolder ("velmora-preferences-fuzz");
    return folder;
}

bool isFullPath (const juce::File& file)
{
    const auto& path = file.getFullPathName();
    return path.startsWithChar ('/');
}

/** Writes the piece as the file, or removes the file when the input has no such piece. */
void place (const juce::File& file, const juce::StringArray& pieces, int index)
{
    if (index < pieces.size())
        file.replaceWithText (pieces[index]);
    else
        file.deleteFile();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The maker's folder, the documents folder and the default roots all lie below this home.
    scratchHome().getChildFile (".config").createDirectory();
    setenv ("HOME", scratchHome().getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", scratchHome().getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    juce::StringArray pieces;
    pieces.addTokens (velmora::fuzz::decodeAsFileText (data, size).replace ("\n--8<--\n", "\x01"), "\x01", "");

    const auto makerFolder = velmora::settings_paths::getVelmoraDirectory().getParentDirectory();
    makerFolder.getChildFile ("Library").createDirectory();
    place (velmora::settings_paths::getApplicationSettingsFile(), pieces, 0);
    place (location::locationFile (makerFolder), pieces, 1);
    place (location::userLocationFile (makerFolder), pieces, 2);
    location::locationRevision().fetch_add (1, std::memory_order_release);

    const auto read = ls::loadPreferences();
    check (isFullPath (read.path) && isFullPath (read.factoryPath));
    check (read.previousPath == juce::File() || isFullPath (read.previousPath));
    check (read.libraryId.isNotEmpty());

    check (ls::save (read));
    const auto again = ls::loadPreferences();
    check (again.path == read.path && again.factoryPath == read.factoryPath);
    check (again.libraryId == read.libraryId && again.libraryFingerprint == read.libraryFingerprint);
    check (again.singleClickLoad == read.singleClickLoad && again.closeOnSelect == read.closeOnSelect);
    return 0;
}
