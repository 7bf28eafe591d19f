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

/** The user's documents folder (JUCE's lookup, which honours the XDG user-dirs file on Linux). */
juce::File documentsFolder();

/** Whether two full paths name the same file by the platform's rule: exact on Linux, whose file
    systems are case-sensitive, and ignoring case on macOS and Windows. */
bool samePath (const juce::String& a, const juce::String& b);
} // namespace velmora::library::platform_paths
