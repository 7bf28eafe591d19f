#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::plugin
{
/** Hands the toolkit the X events its connection has already read but not yet handled.
    The toolkit's message loop handles its X events only when the connection's socket has bytes to
    read. A reply it waits for outside that handler (a repaint's completion, a pointer query) makes Xlib
    read every event that came before the reply into its queue, where they wait unseen until the server
    next sends something: under a window manager the answer to a resize from outside can wait there for
    good, as nothing follows it. At each of the window's display frames (the toolkit's own tick, which
    runs whenever the window exists, so this adds no wake-up of its own) this looks at that queue, and
    while events wait in it, once the frame's repaints are done, sends the window a message that means
    nothing, whose arrival wakes the loop, which then handles all that came before it.
    Owned by the standalone application beside the window it watches; message thread; allocates (one
    message to itself) only in a frame that finds events waiting. */
class StandaloneX11EventWake final : private juce::ComponentMovementWatcher,
                                     private juce::ComponentPeer::VBlankListener
{
public:
    explicit StandaloneX11EventWake (juce::Component& window);
    ~StandaloneX11EventWake() override;

    /** Looks at the toolkit's queue now: true when events waited there and the loop was woken. */
    bool wakeIfEventsWait();

private:
    bool eventsWait() const;
    void onVBlank() override;
    void componentPeerChanged() override;
    void componentMovedOrResized (bool, bool) override {}
    void componentVisibilityChanged() override {}
    /** Follows the window's peer (a new one when the window is put on the desktop again). */
    void attach();

    juce::Component& window;
    juce::ComponentPeer* peer = nullptr; // the one this listens to, checked before it is let go
    unsigned long wakeMessage = 0;       // the message's type, an X atom of the program's own
    bool lookPending = false;            // a wake is on its way to be sent after this frame's repaints

    JUCE_DECLARE_WEAK_REFERENCEABLE (StandaloneX11EventWake)
};
} // namespace velmora::plugin
