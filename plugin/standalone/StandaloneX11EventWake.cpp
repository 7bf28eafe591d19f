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

StandaloneX11EventWake::StandaloneX11EventWake (juce::Component& w) : juce::ComponentMovementWatcher (&w), window (w)
{
    if (auto* display = toolkitDisplay())
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        wakeMessage = XInternAtom (display, "_VELMORA_WAKE", False);
    }
    attach();
}

StandaloneX11EventWake::~StandaloneX11EventWake()
{
    if (peer != nullptr && juce::ComponentPeer::isValidPeer (peer))
        peer->removeVBlankListener (this);
}

void StandaloneX11EventWake::attach()
{
    auto* now = wakeMessage != 0 ? window.getPeer() : nullptr;
    if (now == peer)
        return;
    if (peer != nullptr && juce::ComponentPeer::isValidPeer (peer))
        peer->removeVBlankListener (this);
    peer = now;
    if (peer != nullptr)
        peer->addVBlankListener (this);
}

void StandaloneX11EventWake::componentPeerChanged()
{
    attach();
}

bool StandaloneX11EventWake::eventsWait() const
{
    auto* display = toolkitDisplay();
    if (display == nullptr || peer == nullptr || wakeMessage == 0 || ! juce::ComponentPeer::isValidPeer (peer))
        return false;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // What is already queued, without reading the socket: nothing the loop would not see.
    return XEventsQueued (display, QueuedAlready) > 0;
}

bool StandaloneX11EventWake::wakeIfEventsWait()
{
    if (! eventsWait())
        return false;

    // Sent to no one's mask, the server hands the message to the window's maker, the toolkit, which
    // ignores a message of a type it does not know.
    auto* display = toolkitDisplay();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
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

void StandaloneX11EventWake::onVBlank()
{
    // The frame's repaints come after this and may leave events waiting themselves (the wake's own
    // message among them, were it sent now): where events wait, the wake is sent once they are done.
    if (lookPending || ! eventsWait())
        return;
    lookPending = true;
    juce::WeakReference<StandaloneX11EventWake> self (this);
    juce::MessageManager::callAsync (
        [self]
        {
            if (self == nullptr)
                return;
            self->lookPending = false;
            self->wakeIfEventsWait();
        });
}
} // namespace velmora::plugin
