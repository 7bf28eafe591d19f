// The window as a user meets it once a pop-up list or menu has closed: the X server's own pixels of the
// area the pop-up covered, before it opened and right after an item of it was chosen with a real click,
// and keys typed into a text field right after, under a window manager.

#include "tests/ui/plugineditor/DesktopWindowFixture.h"

namespace velmora::ui::test
{
namespace
{
using Pixels = velmora::test::x11::Client::Pixels;

class PopupRepaintDisplay : public DesktopWindowTest
{
protected:
    void SetUp() override
    {
        DesktopWindowTest::SetUp();
        if (! hasDisplay() || ! x.isConnected())
            GTEST_SKIP() << "no display";
        if (std::string (::testing::UnitTest::GetInstance()->current_test_info()->name()).find ("WindowManager") != std::string::npos)
        {
            manager = std::make_unique<velmora::test::x11::WindowManager>();
            VELMORA_REQUIRE_WINDOW_MANAGER (*manager);
        }
        processor = makePrepared (sampleRate, blockSize);
        writeSine ("sine.wav", 440.0);
        loadSfz (*processor, "<group> trigger=attack\n<region> sample=sine.wav lokey=0 hikey=127\n");
        editor = makeEditor (*processor);
        showEditorInWindow();
    }

    juce::Rectangle<int> openMenuBounds()
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c != nullptr && c->isVisible() && c->getName() == "menu")
                return c->getScreenBounds();
        return {};
    }

    static juce::Image toImage (const Pixels& pixels, juce::Rectangle<int> area)
    {
        juce::Image image (juce::Image::RGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);
        for (int row = 0; row < area.getHeight(); ++row)
            for (int column = 0; column < area.getWidth(); ++column)
                image.setPixelAt (column, row,
                                  juce::Colour ((juce::uint32) 0xFF000000 | pixels.at (area.getX() + column, area.getY() + row)));
        return image;
    }

    /** The pointer away from the window, so that no hover state changes what the panels show. */
    void pointerAway() { x.click (1915, 1195, 2); }

    /** Opens the pop-up, chooses the row (counted from the top of rowCount equal rows) with a click and
        compares the area it covered with the same area before it opened. */
    void checkAreaAfterChoosing (const std::string& name, const std::function<void()>& open, int row, int rowCount)
    {
        const auto screen = window->getScreenBounds();
        pointerAway();
        settle (200);
        const auto before = x.grab (screen.getX(), screen.getY(), screen.getWidth(), screen.getHeight());

        open();
        settle (300);
        const auto menu = openMenuBounds();
        ASSERT_FALSE (menu.isEmpty()) << name << ": no menu opened";
        const auto open_ = x.grab (screen.getX(), screen.getY(), screen.getWidth(), screen.getHeight());

        const auto rowHeight = menu.getHeight() / rowCount;
        x.click (menu.getCentreX(), menu.getY() + rowHeight * row + rowHeight / 2);
        pointerAway();
        settle (400);
        EXPECT_EQ (openMenuWindows(), 0) << name << ": the menu did not close";
        const auto after = x.grab (screen.getX(), screen.getY(), screen.getWidth(), screen.getHeight());

        const auto covered = (menu - screen.getPosition()).getIntersection (screen.withZeroOrigin());
        saveSnapshot (toImage (open_, covered), name + "_open");
        saveSnapshot (toImage (after, covered), name + "_closed");
        int worst = 0;
        juce::Point<int> at;
        for (int y = covered.getY(); y < covered.getBottom(); ++y)
            for (int column = covered.getX(); column < covered.getRight(); ++column)
            {
                const auto p = before.at (column, y), q = after.at (column, y);
                for (const int shift : { 0, 8, 16 })
                    if (const auto d = std::abs ((int) ((p >> shift) & 255) - (int) ((q >> shift) & 255)); d > worst)
                    {
                        worst = d;
                        at = { column, y };
                    }
            }
        // A menu's image left behind differs by far more than the few levels a box edge's hover fade
        // changes.
        EXPECT_LE (worst, 16) << name << ": the area under the closed menu still differs at " << at.toString();
    }

    /** The library panel with its search field and category list; false when it did not show. */
    bool showLibrary()
    {
        editor->getMainView().getLibraryButton().onClick();
        settle (300);
        return editor->getMainView().getLibrarySearchEditor().isShowing();
    }

};

TEST_F (PopupRepaintDisplay, AreaUnderAMenuShowsThePanelAgainOnceAnItemIsChosen)
{
    auto& view = editor->getMainView();

    // The trigger list with its chosen item chosen again.
    auto& trigger = view.getGroupSettingsPanel().triggerField.comboBox;
    checkAreaAfterChoosing ("trigger", [&] { trigger.showPopup(); }, trigger.getSelectedItemIndex(), trigger.getNumItems());

    // A group row's menu: its first item copies the group, which shows nothing.
    auto& rows = view.getGroupsPanel().getGroupItems();
    ASSERT_FALSE (rows.empty());
    checkAreaAfterChoosing (
        "group_row",
        [&]
        {
            auto& row = *rows.front();
            row.onContextMenuRequested (row.localPointToGlobal (juce::Point<int> (20, row.getHeight() / 2)));
        },
        0, 12);

    // An FX slot's effect list, its effect chosen again.
    view.getSendFxButton().onClick();
    settle (100);
    auto& effect = view.getEditorPanel().getFxRackPanel().getSlot (0).getEffectBox();
    checkAreaAfterChoosing ("fx_effect", [&] { effect.showPopup(); }, effect.getSelectedItemIndex(), effect.getNumItems());
}
TEST_F (PopupRepaintDisplay, KeysTypedRightAfterAMenuClosesReachTheTextFieldUnderAWindowManager)
{
    ASSERT_TRUE (showLibrary());
    auto& search = editor->getMainView().getLibrarySearchEditor();
    auto& category = editor->getMainView().getLibraryCategoryBox();

    // The category list opened and an item of it picked with clicks (the window manager gives the
    // keyboard to the window under the pointer), then a click into the search field and the keys at once.
    clickCentre (category);
    settle (300);
    const auto menu = openMenuBounds();
    ASSERT_FALSE (menu.isEmpty());
    x.click (menu.getCentreX(), menu.getY() + menu.getHeight() / (2 * juce::jmax (1, category.getNumItems())));
    clickCentre (search);
    x.type ("strings");
    settle (400);
    EXPECT_EQ (search.getText(), "strings") << "keys typed right after the menu closed were lost";
    saveSnapshot (paintSnapshot (*editor), "typed");
}
// The same order of events made certain, without a window manager: the window loses the keyboard to a
// menu, a field is clicked, and only then does the window hear that it is active again.
TEST_F (PopupRepaintDisplay, AFieldClickedBeforeTheWindowHearsItIsActiveKeepsTheKeys)
{
    ASSERT_TRUE (showLibrary());
    auto& search = editor->getMainView().getLibrarySearchEditor();
    auto& category = editor->getMainView().getLibraryCategoryBox();
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);

    category.setWantsKeyboardFocus (true);
    category.grabKeyboardFocus();
    ASSERT_TRUE (category.hasKeyboardFocus (false));
    peer->handleFocusLoss(); // a menu's window takes the keyboard
    clickCentre (search);
    settle (100);
    peer->handleFocusGain(); // the late activation
    x.type ("brass");
    settle (300);
    EXPECT_EQ (search.getText(), "brass");
    EXPECT_TRUE (search.hasKeyboardFocus (false));

    // What the window would have handed the focus back to takes it again as before.
    settle (1200);
    EXPECT_TRUE (category.getWantsKeyboardFocus());
}
} // namespace
} // namespace velmora::ui::test
