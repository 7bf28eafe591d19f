/*
 * Checks where the main view puts its children and which of them it shows. The fixed rectangles
 * hold for the starting size at scale 1; other tests resize the view or call its layout directly
 * after changing what is visible. The last test builds a new view for each combination of content,
 * effect page and mode, and compares the modulation panel, the overlay over the groups column and
 * the Kestrelle button with a table of expected results.
 */
#include "tests/ui/mainview/MainViewComponentFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::ui::test
{
namespace
{
using Rect = juce::Rectangle<int>;
using View = MainView::ContentView;
using Fx = MainView::FxViewMode;

TEST_F (MainViewComponentTest, ResizedPlacesTheLibraryRowKestrelleAndGroupsColumn)
{
    auto& v = *view;
    // The editor and the right column share the height 833. The column splits it into 412 for the
    // groups, a gap of 8 and 413 for modulation, so a change to one of these numbers has to be
    // carried into the others.
    const std::pair<const char*, std::pair<juce::Component*, Rect>> expected[] = {
        { "library table", { &v.getLibraryTable(), { 16, 215, 1237, 775 } } },
        { "close on load", { &v.getCloseOnLoadButton(), { 1121, 174, 132, 28 } } },
        { "one click", { &v.getOneClickLoadButton(), { 985, 174, 132, 28 } } },
        { "refresh", { &v.getLibraryRefreshButton(), { 889, 174, 92, 28 } } },
        { "kestrelle", { &v.getKestrelleEditButton(), { 117, 173, 258, 34 } } }, // ends under the Group FX square
        { "search", { &v.getLibrarySearchEditor(), { 637, 174, 240, 28 } } },
        { "category", { &v.getLibraryCategoryBox(), { 449, 174, 170, 28 } } },
        { "groups", { &v.getGroupsPanel(), { 1269, 165, 223, 412 } } },
        { "modulation", { &v.getEditorPanel().getModulationPanel(), { 1269, 585, 223, 413 } } },
        { "editor", { &v.getEditorPanel(), { 8, 165, 1253, 833 } } },
        { "microtuning", { &v.getMicrotuningEditor(), { 8, 165, 1253, 833 } } },
        { "header", { &v.getHeaderPanel(), { 8, 8, 738, 149 } } },
        { "group settings", { &v.getGroupSettingsPanel(), { 754, 8, 738, 149 } } },
        { "cpu meter", { &v.getCpuMeter(), { 373, 8, 48, 129 } } },
        { "group fx", { &v.getGroupFxButton(), { 305, 8, 62, 62 } } }, // 6 px clear of the CPU meter
        { "logo", { &v.getLogoImage(), { 8, 8, 52, 52 } } },
        { "pitch bend up", { &v.getPitchBendUpControl(), { 174, 109, 54, 28 } } },
    };
    for (const auto& [name, entry] : expected)
        EXPECT_EQ (entry.first->getBounds(), entry.second) << name;
    // The overlay has to cover the groups panel exactly, since it stands in front of it to catch
    // clicks.
    EXPECT_EQ (v.getGroupsInteractionOverlay().getBounds(), v.getGroupsPanel().getBounds());
    EXPECT_EQ (v.getLogoImage().getImage().getWidth(), 52) << "the logo is drawn for its size";
    EXPECT_EQ (v.getVolumeLabel().getFont().getHeight(), 14.0f);
}

TEST_F (MainViewComponentTest, OpenDropdownsFollowTheirButtons)
{
    auto& file = view->getFileMenu();
    auto& settings = view->getSettingsMenu();
    EXPECT_TRUE (file.getBounds().isEmpty()) << "a hidden menu is not placed";
    file.setVisible (true);
    settings.setVisible (true);
    // Showing a menu does not change the view's size, so the layout is run by hand to place both
    // menus.
    MainViewTestAccess::resized (*view);
    EXPECT_EQ (file.getBounds(), Rect (507, 94, 305, FileMenuDropdown::getPreferredHeight (1.0f)));
    EXPECT_EQ (settings.getBounds(), Rect (624, 145, 283, SettingsMenuDropdown::getPreferredHeight (1.0f)));

    // At scale 1.5 each of the five single pixels is 2.
    view->setSize (2250, 1509);
    // At scale 1 the width 305 is 300 plus five single pixels. At 1.5 the 300 becomes 450 and each
    // single pixel rounds up to 2, which makes 460; the settings menu goes from 278 + 5 to 417 +
    // 10.
    EXPECT_EQ (file.getWidth(), 450 + 10);
    EXPECT_EQ (settings.getWidth(), 417 + 10);
}

TEST_F (MainViewComponentTest, ToastKeepsAPixelInANarrowView)
{
    // The toast is shown before the view shrinks, so the resize has to lay it out in a width of
    // only 10.
    view->showToast ("Hello", false);
    view->setSize (10, 300);
    EXPECT_EQ (view->getToast().getWidth(), 1);
    EXPECT_EQ (view->getToast().getX(), 5);
}

/** Which of the three children resized shows for one state of the view. */
struct VisibilityCase
{
    const char* name;
    View content;
    Fx fx;
    // These flags set up the case, together with the content and effect page above; the three on
    // the next line are the expected results.
    bool drums, import, regionTable, portamento;
    bool modulation, overlay, kestrelle;
};

TEST_F (MainViewComponentTest, ModulationOverlayAndKestrelleFollowWhatIsShown)
{
    const VisibilityCase cases[] = {
        // name                content        fx           drums  import table  porta   mod    overlay kestrelle
        { "editor main",       View::Editor,  Fx::main,     false, false, false, false, true,  false, true },
        { "editor drums",      View::Editor,  Fx::main,     true,  false, false, false, false, false, true },
        { "region table",      View::Editor,  Fx::main,     false, false, true,  false, false, false, true },
        { "portamento",        View::Editor,  Fx::main,     false, false, false, true,  false, false, false },
        { "send fx",           View::Editor,  Fx::sendFx,   false, false, false, false, false, true,  false },
        { "group fx",          View::Editor,  Fx::groupFx,  false, false, false, false, false, false, false },
        { "master fx",         View::Editor,  Fx::masterFx, false, false, false, false, false, true,  false },
        { "scales",            View::Scales,  Fx::main,     false, false, false, false, false, true,  false },
        { "library",           View::Library, Fx::main,     false, false, false, false, false, true,  true },
        { "library importing", View::Library, Fx::main,     false, true,  false, false, false, false, true },
    };
    for (const auto& c : cases)
    {
        // A new view for each case keeps the drum mode, gear toggle or portamento editor of one
        // case from leaking into the next.
        view = std::make_unique<MainView>();
        auto& v = *view;
        auto& editor = v.getEditorPanel();
        MainViewTestAccess::libraryImportActive (v) = c.import;
        if (c.drums)
            state().setDrumModeActive (true);
        if (c.regionTable)
        {
            // The toggle is set silently and onClick is then called by hand, so the handler runs
            // once and already sees the new state.
            editor.getGearButton().setToggleState (true, juce::dontSendNotification);
            editor.getGearButton().onClick();
        }
        if (c.portamento)
            editor.setPortamentoEditorVisible (true);
        if (c.fx != Fx::main)
            v.setEditorFxViewMode (c.fx);
        v.setContentView (c.content);
        // The view keeps its size here, so the layout is run directly to bring the children into
        // line with the new state.
        MainViewTestAccess::resized (v);

        auto& modulation = editor.getModulationPanel();
        EXPECT_EQ (modulation.isVisible(), c.modulation) << c.name;
        // A hidden modulation panel gives up its space: its bounds are empty, and the groups panel
        // grows from 412 to the column's full 833.
        if (! c.modulation)
        {
            EXPECT_TRUE (modulation.getBounds().isEmpty()) << c.name;
            EXPECT_EQ (v.getGroupsPanel().getBounds(), Rect (1269, 165, 223, 833)) << c.name;
        }
        auto& overlay = v.getGroupsInteractionOverlay();
        EXPECT_EQ (overlay.isVisible(), c.overlay) << c.name;
        // The overlay may take clicks only while it is shown, or the groups panel beneath would
        // stop responding.
        EXPECT_EQ (takesClicks (overlay), c.overlay) << c.name;
        // The last child is the one in front. When the Kestrelle button is visible too it sits
        // above the overlay, so the overlay is expected one place further back.
        if (c.overlay)
            EXPECT_EQ (v.getIndexOfChildComponent (&overlay), v.getNumChildComponents() - 1 - (c.kestrelle ? 1 : 0))
                << c.name << ": the overlay comes to the front";
        EXPECT_EQ (v.getKestrelleEditButton().isVisible(), c.kestrelle) << c.name;
    }
}
} // namespace
} // namespace velmora::ui::test
