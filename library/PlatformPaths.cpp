#include "library/PlatformPaths.h"
#include "library/Utf8Text.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace velmora::library::platform_paths
{
namespace
{
constexpr const char* makerFolderName = "Brevont Audio";

#if ! JUCE_MAC && ! JUCE_WINDOWS
/** The folder an XDG base-directory variable names, or the default below the home folder. JUCE 7
    looks these variables up only in user-dirs.dirs, where they never are, so they are read here. The
    XDG rules say a relative value is to be ignored; so is one that is not UTF-8. */
juce::File xdgBaseFolder (const char* variable, const char* defaultBelowHome)
{
    if (const char* value = std::getenv (variable);
        value != nullptr && value[0] == '/' &&
        isWellFormedUtf8 (value, std::strlen (value)))
        return juce::File (juce::CharPointer_UTF8 (value));

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (defaultBelowHome);
}
#endif
} // namespace

juce::File makerFolder()
{
#if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library/Application Support")
        .getChildFile (makerFolderName);
#else
    return xdgBaseFolder ("XDG_CONFIG_HOME", ".config").getChildFile (makerFolderName);
#endif
}

juce::File userLogsFolder()
{
#if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Logs");
#elif JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Logs");
#else
    return xdgBaseFolder ("XDG_STATE_HOME", ".local/state");
#endif
}

juce::File userDataFolder()
{
#if JUCE_MAC || JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#else
    return xdgBaseFolder ("XDG_DATA_HOME", ".local/share");
#endif
}

juce::File userCacheFolder()
{
#if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Caches");
#elif JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#else
    return xdgBaseFolder ("XDG_CACHE_HOME", ".cache");
#endif
}

juce::File documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

juce::File fileOfFullPath (const juce::String& text)
{
    if (! juce::File::isAbsolutePath (text))
        return {};

    juce::File file (text);
    return juce::File::isAbsolutePath (file.getFullPathName()) && ! file.getFullPathName().startsWithChar ('~')
               ? file
               : juce::File();
}

bool joinsAsText (const juce::String& relativePath)
{
    // One pass over the bytes: asked of every sample path a load builds, often twice.
    const std::string_view path (relativePath.toRawUTF8(), relativePath.getNumBytesAsUTF8());
    if (path.empty() || path.front() == '/' || path.front() == '~' || path.front() == '.' || path.back() == '/')
        return false;

    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        if (path[i + 1] == '/' && (path[i] == '/' || path[i] == '.'))
            return false;

    // A last name "." or ".." is kept as it stands, but not once another path is joined after it.
    const auto lastName = path.substr (path.rfind ('/') + 1);
    return lastName != "." && lastName != "..";
}

juce::File childFile (const juce::File& folder, const juce::String& relativePath)
{
    // A load builds a path for every sample it names, most of them a plain name below a folder.
    const auto& folderPath = folder.getFullPathName();
    if (folderPath.startsWithChar ('/') && joinsAsText (relativePath))
    {
        // Both lengths taken once, and the bytes copied as they are.
        const auto* folderBytes = folderPath.toRawUTF8();
        const auto* relativeBytes = relativePath.toRawUTF8();
        const auto folderLength = folderPath.getNumBytesAsUTF8();
        const auto relativeLength = relativePath.getNumBytesAsUTF8();
        juce::String path;
        path.preallocateBytes (folderLength + relativeLength + 1);
        path.appendCharPointer (juce::CharPointer_UTF8 (folderBytes), juce::CharPointer_UTF8 (folderBytes + folderLength));
        if (folderBytes[folderLength - 1] != '/')
            path << '/';
        path.appendCharPointer (juce::CharPointer_UTF8 (relativeBytes),
                                juce::CharPointer_UTF8 (relativeBytes + relativeLength));
        return juce::File::createFileWithoutCheckingPath (path);
    }

    const auto child = folder.getChildFile (relativePath.startsWithChar ('~') ? "./" + relativePath : relativePath);

    // JUCE drops the root along with a ".." that climbs past it ("/a/../../~x" becomes "~x").
    return child.getFullPathName().startsWithChar ('~') ? juce::File() : child;
}

bool samePath (const juce::String& a, const juce::String& b)
{
    return juce::File::areFileNamesCaseSensitive() ? a == b : a.equalsIgnoreCase (b);
}
} // namespace velmora::library::platform_paths
