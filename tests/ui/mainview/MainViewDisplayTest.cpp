/*
 * Opens the main view in a real desktop window and checks what depends on keyboard focus: which
 * component keeps its keys, when a held space plays or stops a region, and how presses and Escape
 * close the header menus. The window system delivers focus later, so the tests run the message
 * loop and wait for it before they send keys. The recorder counts the audition callbacks, while
 * the menus are judged by their visibility and the open state of their buttons.
 */
#include "tests/ui/mainview/MainViewInputFixture.h"
#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
/** The main view in a window of its own, so focus and isShowing are real. */
struct MainViewDisplay : MainViewInputTest
{
    void SetUp() override
    {
        // The skip returns from SetUp at once, so no window is opened and the test body does not
        // run.
        if (! hasDisplay())
            GTEST_SKIP() << "no display to open a window on";
        MainViewInputTest::SetUp();
        view->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        view->setVisible (true);
        pump();
    }
    // GoogleTest calls this after a skipped SetUp too, so it first checks that there is a window
    // to remove.
    void TearDown() override
    {
        if (view != nullptr && view->isOnDesktop())
            view->removeFromDesktop();
    }
    // Runs the message loop for 60 ms so that queued window and focus events are delivered.
    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (60); }
    /** The window system hands the focus over asynchronously: ask again until it arrived. */
    static bool focus (juce::Component& c)
    {
        // Tries up to 20 times, about 1.2 s in all. Focus on a child counts as well: asking for
        // the view while one of its fields has the focus returns true at once and moves nothing.
        for (int attempt = 0; attempt < 20 && ! c.hasKeyboardFocus (true); ++attempt)
        {
            c.grabKeyboardFocus();
            pump();
        }
        return c.hasKeyboardFocus (true);
    }
};

TEST_F (MainViewDisplay, TheSearchFieldAndTheCategoryBoxKeepTheirKeys)
{
    const juce::KeyPress spaceKey (juce::KeyPress::spaceKey);
    view->getLibraryTable().lastScanSucceeded = true;
    view->setContentView (MainView::ContentView::Library);
    pump();

    struct Case
    {
        const char* name;
        juce::Component* focus;
        bool keyTaken, auditions;
    };
    // The view has to come first. After one of the fields, focus() would accept that focused child
    // and the view's row would test the field again.
    const Case cases[] = {
        { "view", view.get(), true, true },
        { "search field", &view->getLibrarySearchEditor(), false, false },
        // The category box keeps typed keys, yet a held space still plays the region.
        { "category box", &view->getLibraryCategoryBox(), false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (focus (*c.focus));
        // Drops the callbacks of the previous case, so the counts below belong to this one alone.
        recorder->clear();
        EXPECT_EQ (view->keyPressed (spaceKey), c.keyTaken);
        space (true);
        EXPECT_EQ (recorder->count ("onAuditionRegion"), c.auditions ? 1 : 0);
        space (false);
        // Where nothing was started, releasing space must not send a stop either, so both counts
        // follow the same flag.
        EXPECT_EQ (recorder->count ("onStopAudition"), c.auditions ? 1 : 0);
    }
}

TEST_F (MainViewDisplay, FocusLeavingTheViewWhileSpaceIsHeldStopsTheAudition)
{
    ASSERT_TRUE (focus (*view));
    ASSERT_TRUE (space (true));
    ASSERT_TRUE (view->isRegionAuditionActive());

    // Focus moving inside the view keeps it sounding.
    view->getLibrarySearchEditor().setVisible (true);
    focus (view->getLibrarySearchEditor());
    EXPECT_EQ (recorder->count ("onStopAudition"), 0);

    // Another window takes the focus: the key-up will never reach the view.
    juce::TextEditor other;
    // This editor is a window of its own and not a child of the view, so giving it the focus takes
    // the focus away from the view altogether.
    other.setSize (200, 30);
    other.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    other.setVisible (true);
    ASSERT_TRUE (focus (other));
    EXPECT_FALSE (view->hasKeyboardFocus (true));
    // Losing the focus sends the stop by itself, before any key-up.
    EXPECT_EQ (recorder->count ("onStopAudition"), 1);
    EXPECT_FALSE (view->isRegionAuditionActive());
    // The late key-up finds no audition running: it is not taken, and the stop count stays at 1.
    EXPECT_FALSE (space (false));
    EXPECT_EQ (recorder->count ("onStopAudition"), 1);
    other.removeFromDesktop();
}

TEST_F (MainViewDisplay, APressElsewhereClosesTheMenusAndOnTheMenusOrFileButtonsKeepsThemOpen)
{
    struct Case
    {
        const char* name;
        std::function<juce::Component&()> target;
        bool closes;
    };
    auto& v = *view;
    const Case cases[] = {
        { "cpu meter", [&]() -> juce::Component& { return v.getCpuMeter(); }, true },
        { "send fx button", [&]() -> juce::Component& { return v.getSendFxButton(); }, true },
        { "project name", [&]() -> juce::Component& { return v.getProjectNameHeader(); }, true },
        { "the view itself", [&]() -> juce::Component& { return v; }, true },
        { "file menu", [&]() -> juce::Component& { return v.getFileMenu(); }, false },
        { "previous", [&]() -> juce::Component& { return v.getPreviousFileButton(); }, false },
        { "next", [&]() -> juce::Component& { return v.getNextFileButton(); }, false },
        { "file button", [&]() -> juce::Component& { return v.getFileButton(); }, false },
        { "settings button", [&]() -> juce::Component& { return v.getSettingsButton(); }, false },
        { "library button", [&]() -> juce::Component& { return v.getLibraryButton(); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Calls the click handler directly, so no mouse press reaches the dismissal code before
        // the one under test.
        v.getFileButton().onClick();
        ASSERT_TRUE (v.getFileMenu().isVisible());
        const auto closed = v.dismissDropdownsForMouseEvent (pressOn (c.target()));
        EXPECT_EQ (closed, c.closes);
        EXPECT_EQ (v.getFileMenu().isVisible(), ! c.closes);
        // The button's open state has to follow the menu, or the button would still look open with
        // its menu gone.
        EXPECT_EQ (v.getFileButton().isOpen(), ! c.closes);
        // Rows that keep the menu open would leave it so for the next row, whose click has to
        // start from a closed menu.
        v.getFileMenu().setVisible (false);
        v.getFileButton().setOpen (false);
    }

    // The hidden Settings menu does not count as inside, even where its bounds are.
    v.getSettingsButton().onClick();
    // The bounds are read while the menu is open and outlast hiding it, which gives a point that
    // only the visibility check can rule out.
    const auto settingsArea = v.getSettingsMenu().getBounds();
    v.getSettingsMenu().setVisible (false);
    v.getFileButton().onClick();
    // A point 4 pixels inside the right edge of the Settings menu, at half its height. It must lie
    // outside the File menu, or the press would count as inside that one and keep it open.
    const auto where = juce::Point<int> (settingsArea.getRight() - 4, settingsArea.getCentreY()).toFloat();
    ASSERT_FALSE (v.getFileMenu().getBounds().toFloat().contains (where));
    EXPECT_FALSE (v.isMouseEventInsideComponent (pressOn (v, where), v.getSettingsMenu()));
    EXPECT_TRUE (v.dismissDropdownsForMouseEvent (pressOn (v, where)));
    EXPECT_FALSE (v.getFileMenu().isVisible());

    // Nothing open: a press changes nothing.
    EXPECT_FALSE (v.dismissDropdownsForMouseEvent (pressOn (v.getCpuMeter())));
}

TEST_F (MainViewDisplay, APressOnTheViewTakesTheFocusAndClosesTheMenus)
{
    view->getSettingsButton().onClick();
    // A component that is not showing cannot take the keyboard focus, so the search field is made
    // visible first.
    view->getLibrarySearchEditor().setVisible (true);
    ASSERT_TRUE (focus (view->getLibrarySearchEditor()));
    view->mouseDown (pressOn (*view, { 4.0f, 500.0f }));
    // Passing false asks for the view itself. With true the search field, a child that had the
    // focus before the press, would already satisfy the loop.
    for (int i = 0; i < 20 && ! view->hasKeyboardFocus (false); ++i)
        pump();
    EXPECT_TRUE (view->hasKeyboardFocus (false));
    EXPECT_FALSE (view->getSettingsMenu().isVisible());
    EXPECT_FALSE (view->getSettingsButton().isOpen());
}

TEST_F (MainViewDisplay, EscapeClosesTheFileAndTheSettingsMenu)
{
    auto& v = *view;
    struct Case
    {
        const char* name;
        SfzHeaderCommandButton& button;
        juce::Component& menu;
    };
    const Case cases[] = { { "file", v.getFileButton(), v.getFileMenu() }, { "settings", v.getSettingsButton(), v.getSettingsMenu() } };
    // Needs no reset between the rows, because Escape itself leaves the menu and its button
    // closed.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.button.onClick();
        ASSERT_TRUE (c.menu.isVisible());
        // The header buttons take no keyboard focus: it stays with the view a press gave it to.
        ASSERT_TRUE (focus (v));
        snapshot (v, std::string ("escape-") + c.name + "-open");

        // The key as the window system hands it over, to the focused component.
        ASSERT_NE (v.getPeer(), nullptr);
        // The peer offers the key to the focused component and then to its parents; true means
        // that one of them took it.
        EXPECT_TRUE (v.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_FALSE (c.menu.isVisible());
        EXPECT_FALSE (c.button.isOpen());
        snapshot (v, std::string ("escape-") + c.name + "-closed");

        // With no menu open Escape is not the view's.
        EXPECT_FALSE (v.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    }
}
} // namespace
} // namespace velmora::ui::test
