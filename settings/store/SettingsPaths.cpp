#include "settings/store/SettingsPaths.h"

#include "library/PlatformPaths.h"

#include <mutex>

namespace velmora::settings_paths
{
namespace
{
constexpr const char* hostName = "QUILLON";

std::mutex hostOverrideLock;
juce::File hostOverride; // guarded by hostOverrideLock; empty when the running executable counts

juce::File hostExecutable()
{
    {
        const std::scoped_lock guard (hostOverrideLock);

        if (hostOverride != juce::File())
            return hostOverride;
    }

    return juce::File::getSpecialLocation (juce::File::hostApplicationPath);
}

juce::File makerFolder()
{
    return library::platform_paths::makerFolder();
}

// JUCE makes a path's missing folders one by one and gives up when one of them appears between its
// check and its mkdir; two threads (or processes) saving for the first time race like that. A folder
// that exists afterwards is what counts; after a lost race the next attempt finds the raced part made.
void makeFolder (const juce::File& folder)
{
    for (int attempt = 0; attempt < 3 && ! folder.isDirectory(); ++attempt)
        folder.createDirectory();
}
} // namespace

juce::File getApplicationSupportRoot()
{
    return makerFolder().getParentDirectory();
}

juce::File getVelmoraDirectory()
{
    return makerFolder().getChildFile ("Velmora");
}

juce::File getSettingsFile (const juce::String& fileName)
{
    const auto folder = getVelmoraDirectory();
    makeFolder (folder);
    return folder.getChildFile (fileName);
}

juce::File getApplicationSettingsFile()
{
    if (isRunningInQuillonHost())
    {
        const auto folder = makerFolder().getChildFile (hostName).getChildFile ("Settings");
        makeFolder (folder);
        return folder.getChildFile ("Velmora.settings");
    }

    return getSettingsFile ("settings.xml");
}

bool isQuillonHostExecutable (const juce::File& executable)
{
    return executable.getFileNameWithoutExtension().startsWithIgnoreCase (hostName);
}

bool isRunningInQuillonHost()
{
    return isQuillonHostExecutable (hostExecutable());
}

void overrideHostExecutableForTesting (const juce::File& executable)
{
    const std::scoped_lock guard (hostOverrideLock);
    hostOverride = executable;
}
} // namespace velmora::settings_paths
