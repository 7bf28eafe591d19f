#pragma once

#include <juce_core/juce_core.h>

/** The one place that knows where the maker's folders live on this platform. Stateless; reads the
    environment on every call, so tests can point HOME and the XDG variables at a temporary folder. */
namespace velmora::library::platform_paths
{
/** The maker's folder for shared data: "~/Library/Application Support/Brevont Audio" on macOS; on
    Linux the user's configuration folder ($XDG_CONFIG_HOME when set to an absolute path, else
    ~/.config) + "Brevont Audio". */
juce::File makerFolder();

/** The user's folder for program logs: "~/Library/Logs" on macOS; on Linux the XDG state folder
    ($XDG_STATE_HOME when set to an absolute path, else ~/.local/state), where the XDG rules put logs. */
juce::File userLogsFolder();

/** The user's folder for data files: on Linux $XDG_DATA_HOME when set to an absolute path, else
    ~/.local/share (where the desktop's Trash lies). */
juce::File userDataFolder();

/** The user's folder for files that may be made again: "~/Library/Caches" on macOS; on Linux
    $XDG_CACHE_HOME when set to an absolute path, else ~/.cache. */
juce::File userCacheFolder();

/** The user's documents folder (JUCE's lookup, which honours the XDG user-dirs file on Linux). */
juce::File documentsFolder();

/** The file of a full path read from outside (a settings or metadata file, a manifest): empty unless
    the text names a path from the root, or from a home folder that exists ("~/x", "~user/x"). JUCE
    leaves "~nosuchuser/x" relative, and a relative juce::File resolves against the working folder,
    or never ends climbing its parents in File::isAChildOf. */
juce::File fileOfFullPath (const juce::String& text);

/** The folder's child at a relative path read from outside, as File::getChildFile gives it, except
    that a leading "~" belongs to the first name ("~Piano.wav" is a file in the folder): getChildFile
    takes it for a home folder, and for a name that is no user leaves a path relative to the working
    folder. Empty when ".." steps climb past the root to such a name ("a/../../../~x"), which JUCE
    would leave relative too. */
juce::File childFile (const juce::File& folder, const juce::String& relativePath);

/** Whether childFile (and File::getChildFile) appends the relative path to the folder's path as it stands:
    nothing for it to take as a path from the root or a home folder, no "." or ".." step, no "//" to fold,
    no trailing "/" to drop. Then childFile joins the two as text, without parsing either; and two such
    paths joined by a "/" are one too. */
bool joinsAsText (const juce::String& relativePath);

/** Whether two full paths name the same file by the platform's rule: exact on Linux, whose file
    systems are case-sensitive, and ignoring case on macOS and Windows. */
bool samePath (const juce::String& a, const juce::String& b);
} // namespace velmora::library::platform_paths
