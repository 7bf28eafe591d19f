/*
 * Opens a real desktop window around a gradient panel and checks single pixels of what the default
 * look-and-feel and the panel draw together. The window is shown and the message loop run before
 * anything is sampled. The image shares the window's coordinates, so the title bar's area and the
 * content's bounds index it directly.
 */
#include "ui/kit/SFZLookAndFeel.h"
#include "ui/kit/SFZPanel.h"
#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

struct GradientPanel : SFZPanel
{
    GradientPanel()
    {
        title = "Sound editor";
        subtitle = "Group 1";
        useGradient = true;
    }
};

// A real window on the desktop: its peer opens, the look-and-feel draws its title bar, and the panel
// inside paints with the palette.
TEST (SFZPanelDisplay, WindowOnTheDesktopShowsAPanelUnderTheDarkTitleBar)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display to open a window on";
    ASSERT_NE (dynamic_cast<SFZLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    juce::DocumentWindow window ("Velmora", Theme::panelBg, juce::DocumentWindow::allButtons);
    window.setUsingNativeTitleBar (false);
    // The window takes ownership of the panel and deletes it; false keeps the window from resizing
    // to fit its content.
    window.setContentOwned (new GradientPanel(), false);
    window.setBounds (40, 40, 420, 340);
    window.setVisible (true);
    window.toFront (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);

    ASSERT_TRUE (window.isOnDesktop());
    ASSERT_NE (window.getPeer(), nullptr);

    const auto image = snapshot (window);
    const auto* content = window.getContentComponent();
    ASSERT_NE (content, nullptr);
    const auto bar = window.getTitleBarArea();
    EXPECT_EQ (hexArgb (argbAt (image, bar.getX() + 6, bar.getCentreY())), "0xFF141414") << "the title bar's fill";
    const auto bottom = content->getBottom() - 4;
    EXPECT_EQ (hexArgb (argbAt (image, content->getBounds().getCentreX(), bottom)),
               hexArgb (Theme::panelGradientBottom.getARGB()))
        << "the panel's gradient below its stop";

    const auto* close = window.getCloseButton();
    ASSERT_NE (close, nullptr);
    // The cast truncates instead of rounding: a bar 26 high gives 31.2, so a button 31 wide.
    EXPECT_EQ (close->getWidth(), (int) (bar.getHeight() * 1.2));
    EXPECT_EQ (close->getRight(), bar.getRight());
}
} // namespace
} // namespace velmora::ui::test
