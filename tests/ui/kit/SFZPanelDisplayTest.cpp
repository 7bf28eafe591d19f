#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

struct Canvas : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (Theme::panelBg); }
};

// A real window on the desktop: its peer opens, and it paints its content with the palette.
TEST (SFZPanelDisplay, WindowOnTheDesktopPaintsItsContent)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display to open a window on";

    juce::DocumentWindow window ("Velmora", Theme::panelBg, juce::DocumentWindow::allButtons);
    window.setUsingNativeTitleBar (false);
    window.setContentOwned (new Canvas(), false);
    window.setBounds (40, 40, 420, 340);
    window.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    ASSERT_TRUE (window.isOnDesktop());
    ASSERT_NE (window.getPeer(), nullptr);

    const auto image = snapshot (window);
    const auto* content = window.getContentComponent();
    ASSERT_NE (content, nullptr);
    const auto centre = content->getBounds().getCentre();
    EXPECT_EQ (hexArgb (argbAt (image, centre.x, centre.y)), hexArgb (Theme::panelBg.getARGB()));
}
} // namespace
} // namespace velmora::ui::test
