#include "ui/header/KestrelleEditButton.h"
#include "ui/header/SfzHeaderCommandButton.h"
#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
/** A window holding one button at (20, 20), driven by mouse events handed to its peer, so the
    framework's own dispatch (enter, drag capture, exit after a release outside) reaches the button. */
class ButtonWindow
{
public:
    explicit ButtonWindow (HeaderButton& buttonToHost) : button (buttonToHost)
    {
        content.setSize (320, 120);
        content.addAndMakeVisible (button);
        button.setTopLeftPosition (20, 20);
        content.setOpaque (true);
        content.addToDesktop (0);
        content.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    ~ButtonWindow()
    {
        content.removeFromDesktop();
    }

    juce::ComponentPeer* peer() const { return content.getPeer(); }

    /** The pointer moves to a point of the button's own coordinates, with the left button held or not. */
    void moveTo (juce::Point<float> inButton, bool leftButtonDown)
    {
        const auto modifiers = leftButtonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)
                                              : juce::ModifierKeys();
        time += 20;
        peer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                  inButton + button.getPosition().toFloat(), modifiers,
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  time);
    }

private:
    struct Background : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (brevont::ui::Theme::topPanelBg); }
    };

    HeaderButton& button;
    Background content;
    juce::int64 time = juce::Time::currentTimeMillis();
};

void expectFrameworkDispatchClicksOnlyOnAReleaseInside (HeaderButton& button)
{
    ButtonWindow window (button);
    ASSERT_NE (window.peer(), nullptr);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    const auto inside = button.getLocalBounds().toFloat().getCentre();
    const juce::Point<float> outside{ inside.x, (float) button.getHeight() + 30.0f };

    window.moveTo (inside, false);
    EXPECT_TRUE (button.isHovered());
    window.moveTo (inside, true);
    EXPECT_TRUE (button.isPressed());
    window.moveTo (outside, true); // dragged out: the button keeps the mouse while it is held
    EXPECT_TRUE (button.isPressed());
    window.moveTo (outside, false); // released outside: no click, then the exit
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (button.isPressed());
    EXPECT_FALSE (button.isHovered());

    window.moveTo (inside, false);
    window.moveTo (inside, true);
    window.moveTo (inside + juce::Point<float> (3.0f, 1.0f), true); // a small slip stays inside
    window.moveTo (inside + juce::Point<float> (3.0f, 1.0f), false);
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (button.isHovered());

    window.moveTo (outside, false);
    EXPECT_FALSE (button.isHovered());
    EXPECT_EQ (clicks, 1);
}

TEST (SfzHeaderCommandButtonDisplay, FrameworkMouseDispatchClicksOnlyOnAReleaseInside)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display to open a window on";
    SfzHeaderCommandButton button ("File");
    button.setSize (90, 30);
    expectFrameworkDispatchClicksOnlyOnAReleaseInside (button);
}

TEST (KestrelleEditButtonDisplay, FrameworkMouseDispatchClicksOnlyOnAReleaseInside)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display to open a window on";
    KestrelleEditButton button;
    button.setSize (200, 40);
    expectFrameworkDispatchClicksOnlyOnAReleaseInside (button);
}
} // namespace
} // namespace velmora::ui::test
