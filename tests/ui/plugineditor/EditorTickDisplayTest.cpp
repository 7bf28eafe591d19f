// The editor's tick in a real window: at the window's display frames, and on its own timer where there
// are none (no window yet, or the window gone without a word).

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/Snapshot.h"
#include "ui/plugineditor/EditorTick.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
TEST (EditorTickDisplay, TicksAtItsIntervalAtTheWindowsFramesOrOnItsOwnTimer)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    juce::Component window;
    window.setSize (200, 100);
    int ticks = 0;
    EditorTick tick (window, 33, [&ticks] { ++ticks; });
    // About thirty ticks a second either way (a loaded machine's timers come late, never early).
    const auto ticksInASecond = [&]
    {
        ticks = 0;
        pumpMessages (1000);
        return ticks;
    };

    tick.start();
    EXPECT_FALSE (tick.isDrivenByFramesForTest());
    const auto withoutAWindow = ticksInASecond();
    EXPECT_GE (withoutAWindow, 15);
    EXPECT_LE (withoutAWindow, 32);

    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    tick.followWindow(); // as the editor does when its parents change
    pumpMessages (200);
    EXPECT_TRUE (tick.isDrivenByFramesForTest());
    const auto atFrames = ticksInASecond();
    EXPECT_GE (atFrames, 15);
    EXPECT_LE (atFrames, 32);
    EXPECT_TRUE (tick.isDrivenByFramesForTest());

    // The window goes without the component hearing of it: the own timer takes the ticks back.
    window.removeFromDesktop();
    pumpMessages (EditorTick::watchMs + 300);
    EXPECT_FALSE (tick.isDrivenByFramesForTest());
    EXPECT_GE (ticksInASecond(), 15);

    tick.stop();
    EXPECT_EQ (ticksInASecond(), 0);
}
} // namespace
} // namespace velmora::ui::test
