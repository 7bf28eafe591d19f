// What the open window costs while the user does nothing, and the hover and click behaviour that used
// to poll for the pointer: nothing polls it (the desktop's pointer poll runs while any desktop-wide mouse
// listener is registered, a text field's caret blinks on a timer), tooltips still come after the delay
// from the window's own mouse events, and a click into a field still keeps the keyboard there.

#include "tests/ui/plugineditor/WindowedEditorFixture.h"
#include "tests/ui/support/DesktopPointerPoll.h"
#include "tests/ui/support/Snapshot.h"

#include <algorithm>
#include <vector>

namespace velmora::ui::test
{
namespace
{
class EditorIdleDisplay : public WindowedEditorTest
{
protected:
    void SetUp() override
    {
        WindowedEditorTest::SetUp();
        if (IsSkipped())
            return;
        peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        // Tooltips show only while the program is the one in front, as a user's click makes it.
        editor->toFront (true);
        for (int waited = 0; waited < 3000 && ! juce::Process::isForegroundProcess(); waited += 20)
            pumpMessages (20);
        ASSERT_TRUE (juce::Process::isForegroundProcess()) << "the window did not become the active one";
        const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
        if (! screen.contains (editor->localPointToGlobal (offTheWindow()).roundToInt()))
            GTEST_SKIP() << "the screen has no room beside the window: run on a 1920 x 1200 screen";
        pumpMessages (300);
    }

    /** Every caret in the window whose text field has no keyboard focus (its blink timer would run). */
    static std::vector<juce::Component*> caretsOfUnfocusedFields (juce::Component& parent)
    {
        std::vector<juce::Component*> found;
        for (auto* child : parent.getChildren())
        {
            if (auto* caret = dynamic_cast<juce::CaretComponent*> (child))
            {
                auto* field = caret->findParentComponentOfClass<juce::TextEditor>();
                if (field == nullptr || ! field->hasKeyboardFocus (false))
                    found.push_back (caret);
            }
            const auto inner = caretsOfUnfocusedFields (*child);
            found.insert (found.end(), inner.begin(), inner.end());
        }
        return found;
    }

    static juce::String tipOf (juce::Component* c)
    {
        auto* client = dynamic_cast<juce::TooltipClient*> (c);
        return client != nullptr ? client->getTooltip() : juce::String();
    }

    /** Showing components with a tooltip that are what the pointer finds at their centres. */
    std::vector<juce::Component*> controlsWithTips (juce::Component& parent)
    {
        std::vector<juce::Component*> found;
        for (auto* child : parent.getChildren())
        {
            if (child->isShowing() && tipOf (child).isNotEmpty()
                && editor->getComponentAt (centreOf (*child).roundToInt()) == child)
                found.push_back (child);
            const auto inner = controlsWithTips (*child);
            found.insert (found.end(), inner.begin(), inner.end());
        }
        return found;
    }

    juce::Point<float> centreOf (juce::Component& c)
    {
        return editor->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
    }

    /** A point of the window where the pointer finds no tooltip. */
    std::optional<juce::Point<float>> placeWithoutTip()
    {
        for (int y = 5; y < editor->getHeight(); y += 37)
            for (int x = 5; x < editor->getWidth(); x += 53)
                if (auto* c = editor->getComponentAt (x, y); c != nullptr && tipOf (c).isEmpty())
                    return juce::Point<float> ((float) x, (float) y);
        return std::nullopt;
    }

    /** A point of the screen right of and below the window. */
    juce::Point<float> offTheWindow() const
    {
        return { (float) editor->getWidth() + 40.0f, (float) editor->getHeight() + 40.0f };
    }

    /** The pointer to the point of the window (the desktop's pointer too, as a user's device moves it,
        so that the X server's own pointer events agree), as the window's peer hears it. */
    void pointTo (juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        juce::Desktop::setMousePosition (editor->localPointToGlobal (at).roundToInt());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        pumpMessages (10);
    }

    const juce::String& tipShown() { return editor->getTooltips().getTipShown(); }

    /** Pumps the messages until the tip shows (3 s at most: a loaded machine delivers timers late). */
    bool waitForTip (const juce::String& tip)
    {
        for (int waited = 0; waited < 3000 && tipShown() != tip; waited += 20)
            pumpMessages (20);
        return tipShown() == tip;
    }

    juce::ComponentPeer* peer = nullptr;
};

TEST_F (EditorIdleDisplay, NothingPollsThePointerOrBlinksWhileTheWindowIsLeftAlone)
{
    const auto expectQuiet = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        EXPECT_FALSE (desktopPollsThePointer()) << "a desktop-wide mouse listener is registered";
        EXPECT_TRUE (caretsOfUnfocusedFields (*editor).empty()) << "a field without the focus keeps a caret";
        EXPECT_FALSE (editor->getTooltips().isWaitingForTest());
        for (auto* child : editor->getChildren())
            EXPECT_EQ (dynamic_cast<juce::TooltipWindow*> (child), nullptr) << "the toolkit's tooltip window polls";
    };
    expectQuiet ("shown");

    // The user looks at the library, types a search and goes back to the groups: once the pointer has
    // gone, nothing is left running.
    view().getLibraryButton().onClick();
    pumpMessages (300);
    auto& search = view().getLibrarySearchEditor();
    ASSERT_TRUE (search.isShowing());
    const auto field = centreOf (search);
    pointTo (field);
    pointTo (field, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    pointTo (field);
    ASSERT_TRUE (search.hasKeyboardFocus (false)) << "the click did not focus the field";
    peer->handleKeyPress (juce::KeyPress ('p', 0, 'p'));
    pumpMessages (50);
    EXPECT_EQ (search.getText(), "p");
    EXPECT_FALSE (desktopPollsThePointer()) << "typing into a field";

    const auto elsewhere = placeWithoutTip();
    ASSERT_TRUE (elsewhere.has_value());
    pointTo (*elsewhere);
    pointTo (*elsewhere, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    pointTo (*elsewhere);
    view().getLibraryButton().onClick();
    pointTo (offTheWindow());
    pumpMessages (1200); // the focus keeper's hold has ended
    expectQuiet ("after a search and clicks");
}

TEST_F (EditorIdleDisplay, ATooltipShowsAfterThePointerRestsOnAControlAndGoesWithIt)
{
    // Two controls with tips, the first a button (pressed below and let go elsewhere, so that it does
    // nothing), and a place without a tip.
    const auto controls = controlsWithTips (*editor);
    const auto button = std::find_if (controls.begin(), controls.end(),
                                      [] (juce::Component* c) { return dynamic_cast<juce::Button*> (c) != nullptr; });
    ASSERT_NE (button, controls.end()) << "the window shows no button with a tooltip";
    auto* first = *button;
    const auto other = std::find_if (controls.begin(), controls.end(), [first] (juce::Component* c) { return c != first; });
    ASSERT_NE (other, controls.end()) << "the window shows only one control with a tooltip";
    auto* second = *other;
    const auto bare = placeWithoutTip();
    ASSERT_TRUE (bare.has_value());
    const auto firstAt = centreOf (*first), secondAt = centreOf (*second);
    const auto& tips = editor->getTooltips();

    // Resting on a control: nothing at first, its tip after the delay, and then nothing runs.
    pointTo (*bare);
    pointTo (firstAt);
    pumpMessages (300);
    EXPECT_EQ (tipShown(), "") << "the tip came before the delay";
    EXPECT_TRUE (waitForTip (tipOf (first)));
    EXPECT_TRUE (tips.isVisible());
    EXPECT_TRUE (editor->getLocalBounds().contains (tips.getBounds()));
    EXPECT_LT (tips.getBounds().toFloat().getCentre().getDistanceFrom (firstAt), 200.0f) << "the tip is by the pointer";
    EXPECT_FALSE (tips.isWaitingForTest()) << "nothing runs while the tip shows";
    EXPECT_FALSE (desktopPollsThePointer());
    saveSnapshot (paintSnapshot (*editor), "tip_shown");

    // The pointer moves on to another control and back: each tip follows at once.
    pointTo (secondAt);
    EXPECT_EQ (tipShown(), tipOf (second));
    pointTo (firstAt);
    EXPECT_EQ (tipShown(), tipOf (first));

    // A press puts it away; resting on the control again, the tip comes after the delay.
    pointTo (firstAt, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (tipShown(), "");
    pointTo (*bare, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    pointTo (*bare);
    pumpMessages (600);
    pointTo (firstAt);
    EXPECT_TRUE (waitForTip (tipOf (first))) << "no tip after a press";

    // Off every tip, and off the window: gone, and nothing waits.
    pointTo (*bare);
    EXPECT_EQ (tipShown(), "");
    pointTo (firstAt);
    pointTo (offTheWindow());
    pumpMessages (1000);
    EXPECT_EQ (tipShown(), "");
    EXPECT_FALSE (tips.isVisible());
    EXPECT_FALSE (tips.isWaitingForTest());
}
} // namespace
} // namespace velmora::ui::test
