#pragma once

#include "tests/support/X11Client.h"
#include "tests/ui/plugineditor/EditorFixture.h"
#include "tests/ui/support/DesktopMenus.h"
#include "tests/ui/support/Snapshot.h"

#include <memory>
#include <optional>

namespace velmora::ui::test
{
/** The standalone program's kind of window on the (virtual) screen: a real processor and its editor as
    the content of a document window at the top left, an X client of the test's own that clicks, types
    and reads the screen as a user's devices do, and Debian's twm where a test starts it. */
class DesktopWindowTest : public EditorTest
{
protected:
    void TearDown() override
    {
        if (window != nullptr)
            closeMenusAndLeaveDesktop (*window);
        window.reset();
        editor.reset();
        processor.reset();
        manager.reset();
        EditorTest::TearDown();
    }

    /** The messages and the editor's timer for about the time. */
    void settle (int milliseconds)
    {
        for (int i = 0; i < milliseconds / 20; ++i)
        {
            pumpMessages (20);
            editor->runTimerTick();
        }
    }

    /** Puts the editor in the window, in front; skips on a screen smaller than the window. */
    void showEditorInWindow()
    {
        window = std::make_unique<juce::DocumentWindow> ("Velmora", juce::Colours::black, juce::DocumentWindow::closeButton);
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);
        // A menu stays open only while a window of the program has the keyboard focus.
        window->toFront (true);
        settle (300);
        const auto screen = x.workArea();
        if (screen.width < window->getWidth() || screen.height < window->getHeight())
            GTEST_SKIP() << "the screen (" << screen.width << " x " << screen.height
                         << ") is smaller than the window: run on a 1920 x 1200 screen";
    }

    /** Where the window manager has put the top-level window on the screen: twm moves a new window down
        by its title bar without the program hearing of it, so clicks are aimed from this. */
    std::optional<velmora::test::x11::Client::Geometry> placed (juce::Component& topLevel)
    {
        const auto* peer = topLevel.getPeer();
        return peer != nullptr ? x.geometry ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle())
                               : std::nullopt;
    }

    /** A click at a point of the component where the window shows it on the screen. */
    void click (juce::Component& component, juce::Point<int> local, int button = 1)
    {
        auto& topLevel = *component.getTopLevelComponent();
        const auto inWindow = topLevel.getLocalPoint (&component, local);
        const auto onScreen = placed (topLevel);
        ASSERT_TRUE (onScreen.has_value());
        x.click (onScreen->x + inWindow.x, onScreen->y + inWindow.y, button);
    }
    void clickCentre (juce::Component& component, int button = 1)
    {
        click (component, component.getLocalBounds().getCentre(), button);
    }

    velmora::test::x11::Client x;
    std::unique_ptr<velmora::test::x11::WindowManager> manager;
    std::unique_ptr<plugin::VelmoraAudioProcessor> processor;
    std::unique_ptr<VelmoraAudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace velmora::ui::test
