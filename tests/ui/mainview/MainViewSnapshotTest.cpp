#include "tests/ui/mainview/MainViewComponentFixture.h"
#include "tests/ui/support/Snapshot.h"
#include "ui/kit/Theme.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

/** The frame colour, within the last bit a fractional edge leaves after blending. */
bool isFrame (juce::uint32 argb)
{
    return nearlyEqual (juce::Colour (argb), juce::Colour (0xFF050505), 1);
}

/** The whole window with eight groups, at the design size and at two thirds of it: the canvas in the
    margins, the header's gradient, and each panel's outline on its layout rectangle. */
TEST_F (MainViewComponentTest, SnapshotsShowCanvasHeaderGradientAndPanelOutlines)
{
    loadEightGroups();
    for (const auto& [w, h, name] : { std::tuple{ 1500, 1006, "design" }, std::tuple{ 1000, 671, "two_thirds" } })
    {
        SCOPED_TRACE (name);
        view->setSize (w, h);
        const auto image = snapshot (*view, name);
        ASSERT_EQ (image.getWidth(), w);
        const auto layout = MainViewLayout::calculate (view->getLocalBounds(), view->getUiScale());

        // Nothing is left unpainted: the canvas is filled around the panels, into their corners.
        int clear = 0;
        for (int y = 0; y < h; y += 3)
            for (int x = 0; x < w; x += 3)
                clear += (argbAt (image, x, y) >> 24) != 0xFF ? 1 : 0;
        EXPECT_EQ (clear, 0);
        for (auto r : { layout.header, layout.groupSettings, layout.content, layout.groups })
            EXPECT_EQ (hexArgb (argbAt (image, r.getX(), r.getY())), hexArgb (Theme::mainCanvasBg.getARGB()))
                << "the corner of " << r.toString();

        // The canvas between and around the panels.
        const auto canvas = Theme::mainCanvasBg.getARGB();
        EXPECT_EQ (hexArgb (argbAt (image, 2, h / 2)), hexArgb (canvas));
        EXPECT_EQ (hexArgb (argbAt (image, layout.header.getRight() + layout.header.getX() / 2, 40)), hexArgb (canvas));
        EXPECT_EQ (hexArgb (argbAt (image, layout.content.getRight() + 2, h / 2)), hexArgb (canvas));

        // Every panel frame is drawn on its rectangle's edge, in the frame colour.
        for (auto r : { layout.header, layout.groupSettings, layout.content })
        {
            EXPECT_TRUE (isFrame (argbAt (image, r.getX(), r.getCentreY()))) << r.toString();
            EXPECT_TRUE (isFrame (argbAt (image, r.getRight() - 1, r.getCentreY()))) << r.toString();
            EXPECT_TRUE (isFrame (argbAt (image, r.getCentreX(), r.getBottom() - 1))) << r.toString();
        }
        const auto groups = view->getGroupsPanel().getBoundsInParent();
        EXPECT_TRUE (isFrame (argbAt (image, groups.getRight() - 1, groups.getCentreY())));

        // The header's gradient runs from its top colour into the panel colour, so its upper part is
        // lighter than its lower part; free header space keeps the band's colours.
        const auto header = layout.header;
        const auto x = header.getX() + layout.pitchBendLabel.getRight() + 4;
        const auto top = juce::Colour (argbAt (image, x, header.getY() + 3));
        const auto low = juce::Colour (argbAt (image, x, header.getBottom() - 3));
        EXPECT_GT (top.getBrightness(), low.getBrightness());
        EXPECT_TRUE (nearlyEqual (low, Theme::topPanelBg, 1)) << hexArgb (low.getARGB());
        EXPECT_TRUE (nearlyEqual (top, Theme::topPanelGradientTop, 1)) << hexArgb (top.getARGB());
    }
}
/** The header band alone at its own size, and the library view with its header row. */
TEST_F (MainViewComponentTest, SnapshotsOfTheHeaderAndTheLibraryView)
{
    loadEightGroups();
    const auto header = snapshot (view->getHeaderPanel(), "header");
    EXPECT_EQ (header.getWidth(), 738);

    view->setContentView (MainView::ContentView::Library);
    const auto library = snapshot (*view, "library");
    // The library's header row sits over the content area, the groups column is covered.
    EXPECT_TRUE (view->getLibrarySearchEditor().isVisible());
    EXPECT_TRUE (view->getGroupsInteractionOverlay().isVisible());
    EXPECT_FALSE (view->getEditorPanel().isVisible());
    EXPECT_EQ (hexArgb (argbAt (library, 2, 500)), hexArgb (Theme::mainCanvasBg.getARGB()));
}

/** The scales view, and each header menu open over the editor and the library, at the design size
    and at two thirds of it. */
TEST_F (MainViewComponentTest, SnapshotsOfTheScalesViewAndTheOpenMenus)
{
    loadEightGroups();
    for (const auto& [w, h] : { std::pair (1500, 1006), std::pair (1000, 671) })
    {
        view->setSize (w, h);
        const auto size = std::to_string (w);
        view->setContentView (MainView::ContentView::Scales);
        snapshot (*view, "scales_" + size);
        EXPECT_TRUE (view->getMicrotuningEditor().isVisible()) << size;

        for (const auto content : { MainView::ContentView::Editor, MainView::ContentView::Library })
        {
            view->setContentView (content);
            const auto where = std::string (content == MainView::ContentView::Editor ? "editor_" : "library_") + size;
            const std::pair<juce::Component*, SfzHeaderCommandButton*> menus[] = {
                { &view->getFileMenu(), &view->getFileButton() }, { &view->getSettingsMenu(), &view->getSettingsButton() }
            };
            for (const auto& [menu, button] : menus)
            {
                button->onClick(); // opens it as a click does
                ASSERT_TRUE (menu->isVisible());
                const auto name = std::string (menu == &view->getFileMenu() ? "file_menu_" : "settings_menu_") + where;
                snapshot (*view, name);
                // The open menu shows whole inside the window, above everything it covers.
                EXPECT_TRUE (view->getLocalBounds().contains (menu->getBounds())) << name;
                EXPECT_EQ (view->getIndexOfChildComponent (menu), view->getNumChildComponents() - 1) << name;
                button->onClick();
                EXPECT_FALSE (menu->isVisible()) << name;
            }
        }
    }
}
} // namespace
} // namespace velmora::ui::test
