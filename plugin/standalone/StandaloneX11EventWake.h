#pragma once

#include <juce_events/juce_events.h>

namespace velmora::plugin
{
/** Hands the toolkit the X events its connection has already read but not yet handled.
    The toolkit's message loop handles its X events only when the connection's socket has bytes to
    read. A reply it waits for outside that handler (a repaint's completion, a pointer query, from a
    timer) makes Xlib read every event that came before the reply into its queue, where they wait unseen
    until the server next sends something: under a window manager the answer to a resize from outside
    can wait there for good, as nothing follows it. Every few milliseconds this looks at that queue, and
    while events wait in it sends one of the toolkit's own windows a message that means nothing, whose
    arrival wakes the loop, which then handles all that came before it.
    Owned by the standalone application; message thread; allocates nothing once started. */
class StandaloneX11EventWake final : private juce::Timer
{
public:
    StandaloneX11EventWake();
    ~StandaloneX11EventWake() override;

    /** Looks at the toolkit's queue now: true when events waited there and the loop was woken. */
    bool wakeIfEventsWait();

    /** How often the queue is looked at. */
    static constexpr int intervalMs = 20;

private:
    void timerCallback() override;

    unsigned long wakeMessage = 0; // the message's type, an X atom of the program's own
};
} // namespace velmora::plugin
