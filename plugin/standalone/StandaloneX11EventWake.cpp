// The toolkit's X connection and its lock are reached through its X window system, whose header it
// declares only where asked to before its module header is first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/standalone/StandaloneX11EventWake.h"

namespace velmora::plugin
{
namespace
{
::Display* toolkitDisplay()
{
    auto* system = juce::XWindowSystem::getInstance();
    return system != nullptr && system->isX11Available() ? system->getDisplay() : nullptr;
}
} // namespace

StandaloneX11EventWake::StandaloneX11EventWake()
{
    if (auto* display = toolkitDisplay())
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        wakeMessage = XInternAtom (display, "_VELMORA_WAKE", False);
    }
    if (wakeMessage != 0)
        startTimer (intervalMs);
}

StandaloneX11EventWake::~StandaloneX11EventWake()
{
    stopTimer();
}

bool StandaloneX11EventWake::wakeIfEventsWait()
{
    auto* display = toolkitDisplay();
    // The message goes to a window of the toolkit's (sent to no one's mask, the server hands it to
    // the window's maker); the toolkit ignores a message of a type it does not know.
    auto* peer = juce::ComponentPeer::getNumPeers() > 0 ? juce::ComponentPeer::getPeer (0) : nullptr;
    if (display == nullptr || peer == nullptr || wakeMessage == 0)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // What is already queued, without reading the socket: nothing the loop would not see.
    if (XEventsQueued (display, QueuedAlready) <= 0)
        return false;

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    event.xclient.message_type = (Atom) wakeMessage;
    event.xclient.format = 32;
    XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    XFlush (display);
    return true;
}

void StandaloneX11EventWake::timerCallback()
{
    wakeIfEventsWait();
}
} // namespace velmora::plugin
