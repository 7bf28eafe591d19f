/*
 * Drives the bank menu, a main panel with a submenu beside it, through its layout, simulated mouse
 * input and painting. A wrapper fills in the menu's public fields, turns every callback into a
 * line of text and then sizes the menu, which triggers the layout around the click position. Tests
 * read the panel bounds or hover state directly, or press at a point and compare the logged text.
 * Point constants shared by the mouse tests assume one particular layout, so menu size, click and
 * scale must match it.
 */
#include "ui/library/LibraryBankMenuDropdown.h"

#include "ui/kit/Theme.h"

#include "tests/ui/menus/MenuTestSupport.h"
#include "tests/ui/support/RepaintCounter.h"
#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::ui::test
{
namespace
{
using Menu = LibraryBankMenuDropdown;
using brevont::ui::Theme;

/** A menu the size of its area, with every callback writing what it was given into log. */
struct LoggedMenu
{
    // The callbacks installed on the menu capture the address of this struct, so an instance must
    // stay where it was built and not be copied.
    Menu menu;
    juce::StringArray log;

    LoggedMenu (int width, int height, juce::Point<int> click, juce::StringArray categories = { "Keys", "Pads" },
                float scale = 1.0f, bool canEdit = true)
    {
        menu.categoryNames = categories;
        menu.menuPosition = click;
        menu.uiScale = scale;
        menu.canEdit = canEdit;
        menu.onCategoryChosen = [this] (const juce::String& name) { log.add ("category " + name); };
        menu.onNewCategoryChosen = [this] (juce::Rectangle<int> r) { log.add ("new " + r.toString()); };
        menu.onOpenOnStartupChosen = [this] { log.add ("startup"); };
        menu.onShowLocationChosen = [this] { log.add ("show"); };
        menu.onEditAsTextChosen = [this] { log.add ("edit"); };
        menu.onProgramChangeChosen = [this] { log.add ("pc"); };
        menu.onDismissed = [this] { log.add ("dismissed"); };
        menu.onMoveChosen = [this] (int kind) { log.add ("move " + juce::String (kind)); };
        // Sizing comes last because it runs the layout, which needs the click, scale and
        // categories already in place. Changing those fields afterwards does not move the panels
        // by itself.
        menu.setBounds (0, 0, width, height);
    }

    // Returns what was logged since the last call, joined with a bar, and clears it. An empty
    // string therefore proves that no callback ran, and a second callback for one press would show
    // up too.
    juce::String take()
    {
        const auto text = log.joinIntoString ("|");
        log.clear();
        return text;
    }
};

//==============================================================================
struct LayoutCase
{
    // Names the case in failure messages.
    const char* description;
    int width, height;
    juce::Point<int> click;
    int numCategories;
    float scale;
    juce::Rectangle<int> main, sub;
};

TEST (LibraryBankMenuDropdown, ResizedPlacesBothPanelsAroundTheClick)
{
    // At scale 1: pad 6, gap 3, main 172 wide and 8 x 28 + 2 = 226 high, submenu 224 wide and
    // (n + 1) x 28 + 2 + 6 high (30 without categories, which have no separator gap).
    const LayoutCase cases[] = {
        { "opens right of the click", 800, 600, { 100, 50 }, 3, 1.0f, { 100, 50, 172, 226 }, { 275, 50, 224, 120 } },
        { "flips left near the right edge", 800, 600, { 500, 50 }, 3, 1.0f, { 98, 50, 172, 226 }, { 273, 50, 224, 120 } },
        { "exact fit stays right", 411, 600, { 6, 50 }, 3, 1.0f, { 6, 50, 172, 226 }, { 181, 50, 224, 120 } },
        { "clamped to the pad on the left", 450, 600, { 300, 50 }, 3, 1.0f, { 6, 50, 172, 226 }, { 181, 50, 224, 120 } },
        { "shifted up near the bottom", 800, 300, { 100, 200 }, 3, 1.0f, { 100, 68, 172, 226 }, { 275, 68, 224, 120 } },
        { "never above the pad", 800, 100, { 100, 50 }, 3, 1.0f, { 100, 6, 172, 226 }, { 275, 6, 224, 120 } },
        { "the taller submenu decides", 800, 400, { 100, 200 }, 10, 1.0f, { 100, 78, 172, 226 }, { 275, 78, 224, 316 } },
        { "no categories", 800, 600, { 100, 50 }, 0, 1.0f, { 100, 50, 172, 226 }, { 275, 50, 224, 30 } },
        { "scale 2", 1600, 1200, { 100, 50 }, 1, 2.0f, { 100, 50, 344, 452 }, { 450, 50, 448, 128 } },
        { "tiny scale keeps a pixel each", 800, 600, { 100, 50 }, 0, 0.01f, { 100, 50, 2, 10 }, { 103, 50, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        juce::StringArray names;
        for (int i = 0; i < c.numCategories; ++i)
            names.add ("Bank " + juce::String (i));

        LoggedMenu m (c.width, c.height, c.click, names, c.scale);
        EXPECT_EQ (m.menu.menuBounds, c.main) << c.description;
        EXPECT_EQ (m.menu.submenuBounds, c.sub) << c.description;
    }
}

TEST (LibraryBankMenuDropdown, NewCategoryRowSitsBelowTheSeparatorGap)
{
    LoggedMenu withNames (800, 600, { 100, 50 }, { "Keys", "Pads" });
    // The submenu starts at (275, 50) with a border of 1, so its rows start at (276, 51). Two
    // category rows take 56 and the separator gap 6, which puts this row at y 113.
    EXPECT_EQ (withNames.menu.getNewBankItemBounds(), juce::Rectangle<int> (276, 51 + 6 + 56, 222, 28));

    LoggedMenu without (800, 600, { 100, 50 }, {});
    // Without categories there is no separator, and the row moves up to the first position.
    EXPECT_EQ (without.menu.getNewBankItemBounds(), juce::Rectangle<int> (276, 51, 222, 28));
}

//==============================================================================
// Item k's centre is at (186, 51 + 28k + 14); the submenu's rows start at (276, 51), the new-category
// row at y 113 (two categories).
juce::Point<int> mainItem (int k) { return { 186, 51 + 28 * k + 14 }; }
const juce::Point<int> keysRow{ 380, 65 }, padsRow{ 380, 93 }, newRow{ 380, 127 };
// The borders are the one-pixel top edges at y 50, above the first row. The separator point lies
// in the gap from 107 to 113.
const juce::Point<int> mainBorder{ 186, 50 }, submenuBorder{ 380, 50 }, separator{ 380, 110 }, outside{ 700, 500 };

// Every press ends in one of three ways: an item's callback, a dismissal outside the visible
// panels, or nothing at all. Borders, the separator and items disabled by canEdit swallow the
// press, so the menu does not dismiss itself there.
TEST (LibraryBankMenuDropdown, MouseDownDispatch)
{
    struct Case
    {
        juce::Point<int> where;
        bool submenuOpen;
        const char* withEdit;
        const char* withoutEdit;
    };

    // The first text is expected when the menu may edit, the second when it may not. Only the
    // show-location item works in both. A press on a submenu row while the submenu is closed
    // counts as outside.
    const Case cases[] = {
        { mainItem (0), false, "", "" },
        { mainItem (1), false, "startup", "" },
        { mainItem (2), false, "show", "show" },
        { mainItem (3), false, "edit", "" },
        { mainItem (4), false, "pc", "" },
        { mainItem (5), false, "move 0", "" },
        { mainItem (6), false, "move 1", "" },
        { mainItem (7), false, "move 2", "" },
        { mainBorder, false, "", "" },
        { mainBorder, true, "", "" },
        { submenuBorder, true, "", "" },
        { separator, true, "", "" },
        { keysRow, true, "category Keys", "" },
        { padsRow, true, "category Pads", "" },
        // The row widened by 12 on both sides.
        { newRow, true, "new 264 113 246 28", "" },
        { keysRow, false, "dismissed", "dismissed" },
        { outside, true, "dismissed", "dismissed" },
        { outside, false, "dismissed", "dismissed" },
    };

    for (const auto& c : cases)
    {
        for (const bool canEdit : { true, false })
        {
            // A new menu for each press keeps hover and submenu state from leaking into the next
            // case.
            LoggedMenu m (800, 600, { 100, 50 }, { "Keys", "Pads" }, 1.0f, canEdit);
            // Set directly so that the press is tested without the hover handling that would
            // normally open the submenu.
            m.menu.submenuOpen = c.submenuOpen;
            pressAt (m.menu, c.where);
            EXPECT_EQ (m.take(), juce::String (canEdit ? c.withEdit : c.withoutEdit))
                << c.where.toString() << (c.submenuOpen ? " open" : " closed") << (canEdit ? " editable" : " factory");
        }
    }
}

TEST (LibraryBankMenuDropdown, ClickingAddToCategoryOpensTheSubmenuAndASecondClickKeepsItOpen)
{
    LoggedMenu m (800, 600, { 100, 50 });

    for (int click = 0; click < 2; ++click)
    {
        pressAt (m.menu, mainItem (0));
        // Checked after both presses: the second must not act as a toggle.
        EXPECT_TRUE (m.menu.submenuOpen);
        EXPECT_EQ (m.menu.hoveredItem, 0);
    }
    EXPECT_EQ (m.take(), "");

    LoggedMenu factory (800, 600, { 100, 50 }, { "Keys" }, 1.0f, false);
    // Without edit rights the first item is inactive, so pressing it leaves the submenu closed.
    pressAt (factory.menu, mainItem (0));
    EXPECT_FALSE (factory.menu.submenuOpen);
}

TEST (LibraryBankMenuDropdown, MouseMoveOpensAndClosesTheSubmenu)
{
    LoggedMenu m (800, 600, { 100, 50 });
    // Installed after the menu has its size, and the count is never reset here, so the expected
    // numbers are running totals.
    auto& repaints = RepaintCounter::install (m.menu);

    moveTo (m.menu, mainItem (0).x, mainItem (0).y);
    EXPECT_TRUE (m.menu.submenuOpen);
    EXPECT_EQ (m.menu.hoveredItem, 0);
    EXPECT_EQ (repaints.count, 1);

    moveTo (m.menu, mainItem (0).x + 5, mainItem (0).y); // same item: no repaint
    EXPECT_EQ (repaints.count, 1);

    moveTo (m.menu, padsRow.x, padsRow.y); // into the submenu: it stays open, no main item hovered
    EXPECT_TRUE (m.menu.submenuOpen);
    EXPECT_EQ (m.menu.hoveredItem, -1);
    EXPECT_EQ (m.menu.hoveredSubmenuItem, 1);
    // Leaving the main item and entering the submenu row changes two hover fields but causes just
    // one repaint.
    EXPECT_EQ (repaints.count, 2);

    moveTo (m.menu, outside.x, outside.y); // off the menu: the submenu keeps its state
    EXPECT_TRUE (m.menu.submenuOpen);
    EXPECT_EQ (m.menu.hoveredSubmenuItem, -1);

    moveTo (m.menu, mainItem (3).x, mainItem (3).y);
    EXPECT_FALSE (m.menu.submenuOpen);
    EXPECT_EQ (m.menu.hoveredItem, 3);

    moveTo (m.menu, padsRow.x, padsRow.y); // a closed submenu hovers nothing
    EXPECT_EQ (m.menu.hoveredSubmenuItem, -1);

    moveTo (m.menu, mainItem (0).x, mainItem (0).y);
    // Leaving the component closes the submenu, unlike a move to empty space inside it, which left
    // the submenu open above.
    leave (m.menu);
    EXPECT_FALSE (m.menu.submenuOpen);
    EXPECT_EQ (m.menu.hoveredItem, -1);

    LoggedMenu factory (800, 600, { 100, 50 }, { "Keys" }, 1.0f, false);
    moveTo (factory.menu, mainItem (0).x, mainItem (0).y);
    EXPECT_FALSE (factory.menu.submenuOpen);
    // The item still takes the hover without edit rights; only the opening is held back.
    EXPECT_EQ (factory.menu.hoveredItem, 0);
}

TEST (LibraryBankMenuDropdown, ProgramChangeItemReadsLearnOrForget)
{
    LoggedMenu m (800, 600, { 100, 50 });
    EXPECT_EQ (m.menu.getItemText (Menu::programChange), "Learn PC");
    // Set without any call to the menu: the text is worked out from the field when it is asked
    // for.
    m.menu.hasProgramChange = true;
    EXPECT_EQ (m.menu.getItemText (Menu::programChange), "Forget PC");
    pressAt (m.menu, mainItem (4));
    EXPECT_EQ (m.take(), "pc");
}

//==============================================================================
/** The menu over a plain backdrop, as the window shows it. */
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF2A2A2A)); }
};

TEST (LibraryBankMenuDropdown, SnapshotWithTheSubmenuOpen)
{
    Backdrop backdrop;
    backdrop.setSize (440, 250);
    // The menu does not belong to the backdrop, only sits in it. Being declared later, it is
    // destroyed first and detaches itself. At 440 wide the block fits to the right of x 10, which
    // puts the submenu at x 185.
    LoggedMenu m (440, 250, { 10, 10 }, { "Keys", "Pads", "Strings" });
    m.menu.isStartupPatch = true;
    m.menu.hasProgramChange = true;
    backdrop.addAndMakeVisible (m.menu);
    // The first move hovers nothing, as the submenu is still closed; the same move is repeated
    // once it is open.
    moveTo (m.menu, 290, 11 + 28 + 14); // hovers "Pads" once the submenu is open
    m.menu.submenuOpen = true;
    moveTo (m.menu, 290, 11 + 28 + 14);
    ASSERT_EQ (m.menu.hoveredSubmenuItem, 1);

    const auto image = snapshot (backdrop, "editable");

    // Panels: popup background at 0xF7 over the backdrop, black outline; separator in the outline colour.
    const auto panel = juce::Colour (0xFF2A2A2A).overlaidWith (Theme::popupPanelBg.withAlpha ((juce::uint8) 0xF7));
    EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (image, 15, 230)), panel)) << hexArgb (argbAt (image, 15, 230));
    EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (image, 190, 2)), juce::Colour (0xFF2A2A2A)));
    // Three rows of 28 below the border, then half of the 6-pixel gap: y 98.
    const auto separatorY = 10 + 1 + 3 * 28 + 3;
    EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (image, 300, separatorY)),
                              panel.overlaidWith (Theme::popupPanelOutline.withAlpha ((juce::uint8) 0xD1))))
        << hexArgb (argbAt (image, 300, separatorY));
    // The hovered submenu row carries the accent highlight.
    const auto highlight = juce::Colour (argbAt (image, 200, 11 + 28 + 14));
    // A green channel well above the red one tells the tinted row from the grey panel without
    // fixing the exact blend.
    EXPECT_GT (highlight.getGreen(), highlight.getRed() + 40) << hexArgb (highlight.getARGB());
    // The startup frame on "Open on Startup" (item 1), a teal line straddling y 42.
    const auto frameAt = [] (const juce::Image& shot) { return juce::Colour (argbAt (shot, 90, 11 + 28 + 3)); };
    EXPECT_GT (frameAt (image).getGreen(), panel.getGreen() + 40) << hexArgb (frameAt (image).getARGB());

    // A factory patch: items dimmed, only "Show location" bright; no submenu on hover.
    Backdrop factoryBackdrop;
    factoryBackdrop.setSize (440, 250);
    LoggedMenu factory (440, 250, { 10, 10 }, { "Keys" }, 1.0f, false);
    factoryBackdrop.addAndMakeVisible (factory.menu);
    moveTo (factory.menu, 60, 11 + 14);
    const auto factoryImage = snapshot (factoryBackdrop, "factory");
    EXPECT_FALSE (factory.menu.submenuOpen);
    // The same point as in the editable menu must now show the bare panel, since isStartupPatch
    // was not set here.
    EXPECT_TRUE (nearlyEqual (frameAt (factoryImage), panel)) << "no startup frame";
    EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (factoryImage, 300, separatorY)), juce::Colour (0xFF2A2A2A)))
        << "no submenu";
}
} // namespace
} // namespace velmora::ui::test
