#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace velmora::bench
{
/** Points XDG_CONFIG_HOME at a fresh temporary folder for the object's life (processors read the stored
    preferences and open their temporary sample folder below it), then restores the previous value and
    deletes the folder. Not thread-safe: the process environment is global. */
class TemporaryConfiguration
{
public:
    TemporaryConfiguration() : root (juce::File::createTempFile ("velmora-bench"))
    {
        root.createDirectory();
        if (const auto* old = std::getenv ("XDG_CONFIG_HOME"))
            previous = old;
        setenv ("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryConfiguration()
    {
        if (previous.isEmpty())
            unsetenv ("XDG_CONFIG_HOME");
        else
            setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        root.deleteRecursively();
    }

    TemporaryConfiguration (const TemporaryConfiguration&) = delete;
    TemporaryConfiguration& operator= (const TemporaryConfiguration&) = delete;

    const juce::File& getFolder() const noexcept { return root; }

private:
    juce::File root;
    juce::String previous;
};
} // namespace velmora::bench
