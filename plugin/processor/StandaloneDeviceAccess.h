#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace velmora::plugin
{
/** The standalone program's audio device settings as the editor reaches them: the program installs the
    two functions before it builds its window (only it can see JUCE's standalone holder); inside a host
    both stay empty and the editor leaves the device alone. Message thread. */
struct StandaloneDeviceAccess
{
    /** The device manager's current state as XML (null when there is none). */
    std::function<std::unique_ptr<juce::XmlElement>()> createDeviceState;
    /** Reopens the devices from a stored state. */
    std::function<void (const juce::XmlElement&)> applyDeviceState;

    bool isAvailable() const noexcept { return createDeviceState != nullptr && applyDeviceState != nullptr; }

    /** The process's one instance. */
    static StandaloneDeviceAccess& get()
    {
        static StandaloneDeviceAccess access;
        return access;
    }
};
} // namespace velmora::plugin
