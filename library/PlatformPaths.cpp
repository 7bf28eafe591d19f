#include "library/PlatformPaths.h"

#include <cstdlib>
#include <limits>

namespace velmora::library::platform_paths
{
namespace
{
constexpr const char* makerFolderName = "Brevont Audio";
}

juce::File makerFolder()
{
#if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library/Application Support")
        .getChildFile (makerFolderName);
#else
    // JUCE 7 looks XDG_CONFIG_HOME up only in user-dirs.dirs, where it never is, so read the
    // variable here. The XDG rules say a relative value is to be ignored; so is one that is not UTF-8.
    if (const char* configHome = std::getenv ("XDG_CONFIG_HOME");
        configHome != nullptr && configHome[0] == '/' &&
        juce::CharPointer_UTF8::isValidString (configHome, std::numeric_limits<int>::max()))
        return juce::File (juce::CharPointer_UTF8 (configHome)).getChildFile (makerFolderName);

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (makerFolderName);
#endif
}

juce::File documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

bool samePath (const juce::String& a, const juce::String& b)
{
    return juce::File::areFileNamesCaseSensitive() ? a == b : a.equalsIgnoreCase (b);
}
} // namespace velmora::library::platform_paths
