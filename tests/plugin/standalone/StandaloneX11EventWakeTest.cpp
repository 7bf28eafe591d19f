// The standalone program's wake for the X events the toolkit has read but not handled: a resize from
// outside that a reply the toolkit waited for outside its event handler left in its queue is heard.

#include "plugin/standalone/StandaloneX11EventWake.h"
#include "tests/support/X11Client.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>


namespace velmora::plugin
{
namespace
{
class StandaloneX11EventWakeDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! x.isConnected())
            GTEST_SKIP() << "needs a display: the test command runs the display tests under xvfb-run";
        window.setSize (300, 200);
        window.addToDesktop (0);
        window.setVisible (true);
        pump (300);
    }

    static void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    /** Resizes the window from outside (the test's connection waits until the server has done it),
        then has the toolkit ask the server something outside its event handler, as its repaints and
        pointer queries do from timers: the resize's event comes in before the answer and is read into
        the toolkit's queue, and nothing is left on its socket to wake its loop. */
    void resizeFromOutsideAndLeaveItsEventQueued (int width, int height)
    {
        x.resize ((unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle(), width, height);
        juce::Desktop::getMousePosition();
    }

    /** Once the loop has handled all (a repaint may leave its completion waiting a moment), the wake
        finds nothing waiting and sends nothing. */
    static bool settlesToNothingWaiting (StandaloneX11EventWake& wake)
    {
        for (int look = 0; look < 10; ++look, pump (50))
            if (! wake.wakeIfEventsWait())
                return true;
        return false;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    test::x11::Client x;
    juce::Component window;
};

// Without the wake the toolkit would not hear of these resizes until something else came from the
// server (on a quiet display, never): its loop sleeps on a socket with nothing left to read.
TEST_F (StandaloneX11EventWakeDisplay, AResizeLeftInTheToolkitsQueueIsHeard)
{
    StandaloneX11EventWake wake (window);
    EXPECT_TRUE (settlesToNothingWaiting (wake));

    // Looked at at once: the event waits in the queue, the wake says so and the loop hears it.
    resizeFromOutsideAndLeaveItsEventQueued (360, 240);
    EXPECT_TRUE (wake.wakeIfEventsWait()) << "the resize's event did not wait in the toolkit's queue";
    pump (200);
    EXPECT_EQ (window.getWidth(), 360);
    EXPECT_EQ (window.getHeight(), 240);
    EXPECT_TRUE (settlesToNothingWaiting (wake));

    // Left to the wake's own looks at the window's display frames, as in the program.
    resizeFromOutsideAndLeaveItsEventQueued (420, 260);
    pump (300);
    EXPECT_EQ (window.getWidth(), 420);
    EXPECT_EQ (window.getHeight(), 260);
}
} // namespace
} // namespace velmora::plugin
