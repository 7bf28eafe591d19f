#include "ui/kit/DragCursor.h"
#include "ui/soundeditor/PortamentoPanel.h"

#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
// Making the cursor and showing a panel that uses it in a window makes the window system's cursor; a
// cursor decoded from JUCE's embedded image would stop the sanitizer build here.
TEST (PortamentoPanelDisplay, OpensOnTheDesktopWithTheDragCursor)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display to open a window on";

    const auto cursor = dragCursor();
    EXPECT_NE (cursor, juce::MouseCursor (juce::MouseCursor::NormalCursor));

    juce::DocumentWindow window ("Velmora", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (false);
    window.setContentOwned (new PortamentoPanel(), false);
    window.setBounds (40, 40, 1000, 700);
    window.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    ASSERT_TRUE (window.isOnDesktop());

    juce::Component dragged;
    dragged.setMouseCursor (cursor);
    EXPECT_EQ (dragged.getMouseCursor(), cursor);
}
} // namespace
} // namespace velmora::ui::test
