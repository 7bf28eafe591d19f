#pragma once

#include <juce_core/juce_core.h>

/** Where the settings files live, and whether the program runs inside the maker's host application
    Quillon, which keeps the application settings in its own folder. Free functions with no cache: the
    environment is read on every call, so tests point XDG_CONFIG_HOME (or HOME) at a temporary folder.
    Any thread. */
namespace velmora::settings_paths
{
/** The folder that holds the maker's folder: the user's Application Support folder on macOS, the
    XDG configuration folder on Linux. Creates nothing. */
juce::File getApplicationSupportRoot();

/** The product folder, root + "Brevont Audio" + "Velmora" (the default factory library root too).
    Creates nothing. Its child "Temp" holds transient sample files. */
juce::File getVelmoraDirectory();

/** The named file in the product folder, after creating the folder (a failure shows later, when the
    file does not open). */
juce::File getSettingsFile (const juce::String& fileName);

/** The application settings file: "settings.xml" in the product folder, or inside Quillon
    root + "Brevont Audio/QUILLON/Settings/Velmora.settings". Creates the file's folder first. */
juce::File getApplicationSettingsFile();

/** True when the host executable's name without its extension begins with "QUILLON", in any case.
    Computed on every call. */
bool isRunningInQuillonHost();

/** The naming rule behind isRunningInQuillonHost, for any executable file. */
bool isQuillonHostExecutable (const juce::File& executable);

/** Makes isRunningInQuillonHost judge this executable instead of the running one, until it is called
    again with an empty File. For tests. */
void overrideHostExecutableForTesting (const juce::File& executable);
} // namespace velmora::settings_paths
