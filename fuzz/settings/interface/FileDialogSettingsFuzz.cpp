// Feeds bytes to the "FileDialogSettings" section reader as the settings file delivers them. Traps when a
// dialog would open anywhere but an existing folder named by an absolute path.

#include "fuzz/FuzzText.h"
#include "library/SafeXml.h"
#include "settings/interface/FileDialogSettings.h"

#include <cstdint>

namespace
{
using velmora::fuzz::check;
namespace dialogs = velmora::file_dialog_settings;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto element = velmora::library::SafeXml::parse (velmora::fuzz::decodeAsFileText (data, size));

    for (int kind = -1; kind <= 5; ++kind)
    {
        const auto folder = dialogs::startFolderFrom (element.get(), static_cast<dialogs::DialogKind> (kind));
        check (juce::File::isAbsolutePath (folder.getFullPathName()));
        check (folder.isDirectory());
    }

    return 0;
}
