/*
 * Drives a FileMenuDropdown through simulated pointer moves, exits and presses, and checks its
 * layout, hover state, close delay, callbacks and painting. The tests build a sized, visible menu
 * with makeMenu and take their target points from the menu's own item bounds, so only the geometry
 * test depends on literal row positions. Hovering is stateful: a submenu row can be hit only after
 * its parent row has been hovered, so tests hover the parent first. The close-delay test also runs
 * the JUCE message loop and reads real time, so it needs a working MessageManager.
 */
#include "ui/menus/FileMenuDropdown.h"

#include "tests/ui/menus/MenuTestSupport.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SnapshotSheet.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace velmora::ui::test
{
namespace
{
using Item = FileMenuDropdown::Item;

// Defaults give an unscaled menu with Convert enabled and toTone false. The size has to hold both
// panels exactly: at scale 1 the width is 300 + 5 = 305, the 152 of the main panel plus the 153 of
// a submenu. At 0.5 it is 150 + 5 = 155, or 77 + 78, because std::max keeps the border unit at 1
// when the scale would round it away.
std::unique_ptr<FileMenuDropdown> makeMenu (float scale = 1.0f, bool convertEnabled = true, bool toTone = false)
{
    auto menu = std::make_unique<FileMenuDropdown>();
    menu->setUiScale (scale);
    menu->prepareToShow (convertEnabled, toTone);
    menu->setVisible (true); // as the owner shows it
    // The owner's figure: room for the main panel and a submenu side by side.
    menu->setSize (juce::roundToInt (300.0f * scale) + 5 * std::max (1, juce::roundToInt (scale)),
                   FileMenuDropdown::getPreferredHeight (scale));
    return menu;
}

// Works for rows of closed submenus too, since the bounds do not depend on what is open.
// Item::none has empty bounds, so it gives no usable point.
juce::Point<int> centreOf (const FileMenuDropdown& menu, Item item)
{
    return menu.getItemBounds (item).getCentre();
}

// Only moves the pointer to the row's centre. Whether the row becomes hovered is up to the menu: a
// row of a closed submenu or a disabled Convert is not hit.
void hoverItem (FileMenuDropdown& menu, Item item)
{
    const auto c = centreOf (menu, item);
    moveTo (menu, c.x, c.y);
}

TEST (FileMenuDropdown, GeometryAtScaleOneAndHalf)
{
    const auto menu = makeMenu (1.0f);
    // The tallest layout is the open Import submenu, not the main panel: four main rows above
    // Import plus its seven rows, three gaps and two borders, 11 * 28 + 3 * 7 + 2 = 331.
    EXPECT_EQ (FileMenuDropdown::getPreferredHeight (1.0f), 331);
    // Seven rows of 28, three gaps of 7 and a border of 1 on each side: 196 + 21 + 2 = 219 high,
    // 150 + 2 = 152 wide.
    EXPECT_EQ (menu->getMainPanelBounds(), juce::Rectangle<int> (0, 0, 152, 219));
    // Each step is 28, or 35 where a separator gap follows the row: 1 + 28 + 7 = 36, then 71, then
    // 71 + 28 = 99 with no gap.
    const int rowYs[] = { 1, 36, 71, 99, 134, 162, 190 };
    for (size_t r = 0; r < FileMenuDropdown::getMainItems().size(); ++r)
    {
        EXPECT_EQ (menu->getItemBounds (FileMenuDropdown::getMainItems()[r]), juce::Rectangle<int> (1, rowYs[r], 150, 28));
        EXPECT_EQ (menu->getMainRowForItem (FileMenuDropdown::getMainItems()[r]), (int) r);
    }
    // Submenu rows have no main row index, so callers must expect -1 for them.
    EXPECT_EQ (menu->getMainRowForItem (Item::newTone), -1);
    // Each line sits 3 into its 7-pixel gap: the first row ends at 29, so the first separator is
    // at 32.
    EXPECT_EQ (menu->getSeparatorYs(), (std::vector<int>{ 32, 67, 130 }));
    // Inset by 8 from both ends of the rows, which span 1 to 151.
    EXPECT_EQ (menu->getSeparatorXRange(), juce::Range<int> (9, 143));
    EXPECT_EQ (menu->getNewSubmenuPanelBounds(), juce::Rectangle<int> (152, 0, 153, 58));
    // A submenu panel starts one border above its parent row so that its first row lines up with
    // it: the parent is at 134, the panel at 133. Seven rows and two borders make 7 * 28 + 2 =
    // 198.
    EXPECT_EQ (menu->getImportSubmenuPanelBounds(), juce::Rectangle<int> (152, 133, 153, 198));
    EXPECT_EQ (menu->getConvertSubmenuPanelBounds(), juce::Rectangle<int> (152, 161, 153, 30));
    // The Convert row starts at x 153, one pixel further right than the rows of the New and Import
    // submenus.
    EXPECT_EQ (menu->getItemBounds (Item::convertTarget), juce::Rectangle<int> (153, 162, 150, 28));
    EXPECT_EQ (menu->getItemBounds (Item::newTone), juce::Rectangle<int> (152, 1, 150, 28));
    EXPECT_EQ (menu->getItemBounds (Item::newDrums), juce::Rectangle<int> (152, 29, 150, 28));
    EXPECT_EQ (menu->getItemBounds (Item::importSoundFont), juce::Rectangle<int> (152, 134, 150, 28));
    EXPECT_EQ (menu->getItemBounds (Item::importYamahaX8u), juce::Rectangle<int> (152, 302, 150, 28));
    EXPECT_EQ (menu->getImportSubmenuPanelBounds().getBottom(), FileMenuDropdown::getPreferredHeight (1.0f));
    EXPECT_TRUE (menu->getItemBounds (Item::none).isEmpty());

    // At 0.5: border S(1) = 1, rows 14, gaps S(7) = 4 (3.5 rounds away from zero), width 75, S(0) still 1.
    const auto half = makeMenu (0.5f);
    EXPECT_EQ (half->getMainPanelBounds(), juce::Rectangle<int> (0, 0, 77, 7 * 14 + 3 * 4 + 2));
    const int halfYs[] = { 1, 19, 37, 51, 69, 83, 97 };
    for (size_t r = 0; r < FileMenuDropdown::getMainItems().size(); ++r)
        EXPECT_EQ (half->getItemBounds (FileMenuDropdown::getMainItems()[r]), juce::Rectangle<int> (1, halfYs[r], 75, 14));
    EXPECT_EQ (half->getSeparatorYs(), (std::vector<int>{ 17, 35, 67 }));
    EXPECT_EQ (half->getSeparatorXRange(), juce::Range<int> (5, 72));
    EXPECT_EQ (half->getNewSubmenuPanelBounds(), juce::Rectangle<int> (77, 0, 78, 30));
    // The same alignment at half scale: the parent row is at 69, the panel at 68, and 7 * 14 + 2 =
    // 100 brings its bottom to 168, the preferred height checked below.
    EXPECT_EQ (half->getImportSubmenuPanelBounds(), juce::Rectangle<int> (77, 68, 78, 100));
    EXPECT_EQ (half->getItemBounds (Item::convertTarget), juce::Rectangle<int> (78, 83, 75, 14));
    EXPECT_EQ (FileMenuDropdown::getPreferredHeight (0.5f), 11 * 14 + 3 * 4 + 2);
    EXPECT_EQ (FileMenuDropdown::getPreferredHeight (0.01f), 11 + 3 + 2) << "every size stays at least 1";
}

TEST (FileMenuDropdown, SubmenuRowsAreHitOnlyWhileTheirSubmenuIsOpen)
{
    auto menu = makeMenu();
    // The point is (227, 15). It stays fixed for the whole test, so the changing results come only
    // from which submenu is open.
    const auto tone = centreOf (*menu, Item::newTone);
    EXPECT_EQ (menu->getItemAt (tone), Item::none) << "closed submenu";
    hoverItem (*menu, Item::newInstrument);
    EXPECT_EQ (menu->getItemAt (tone), Item::newTone);
    hoverItem (*menu, Item::newDrums);
    EXPECT_EQ (menu->getHoveredItem(), Item::newDrums);
    hoverItem (*menu, Item::load);
    EXPECT_EQ (menu->getHoveredItem(), Item::load) << "another main row switches at once";
    // Moving to another main row replaces the open submenu directly; the close delay is not
    // involved.
    EXPECT_FALSE (menu->isCloseTimerRunning());
    EXPECT_EQ (menu->getItemAt (tone), Item::none);

    hoverItem (*menu, Item::importInstrument);
    for (auto item : FileMenuDropdown::getImportItems())
        EXPECT_EQ (menu->getItemAt (centreOf (*menu, item)), item);
    // The point lies above the Import panel, which starts at y 133, and the New submenu is closed,
    // so nothing is there to hit.
    EXPECT_EQ (menu->getItemAt (tone), Item::none);
}

TEST (FileMenuDropdown, ImportGapCorridorKeepsTheSubmenuOpen)
{
    auto menu = makeMenu();
    hoverItem (*menu, Item::importInstrument);
    // The Import row and the first row of its submenu share this centre, 134 + 14 = 148, so a
    // straight move to the right ends on importSoundFont.
    const auto y = centreOf (*menu, Item::importInstrument).y;
    // From the row's right end across the one-pixel gap (x 151) into the panel.
    for (int x = 140; x <= 200; ++x)
    {
        moveTo (*menu, x, y);
        const auto hovered = menu->getHoveredItem();
        EXPECT_TRUE (hovered == Item::importInstrument || hovered == Item::importSoundFont) << "x " << x;
        EXPECT_FALSE (menu->isCloseTimerRunning()) << "x " << x;
    }
    // Inside the corridor's slack, below the Import panel's last row: still Import.
    moveTo (*menu, 200, menu->getImportSubmenuPanelBounds().getBottom() + 1);
    EXPECT_EQ (menu->getHoveredItem(), Item::importInstrument);
    EXPECT_FALSE (menu->isCloseTimerRunning());
    // Past the slack: the close delay starts, the submenu stays open meanwhile.
    moveTo (*menu, 305 + 3, y); // the corridor's right end
    EXPECT_TRUE (menu->isCloseTimerRunning());
    EXPECT_EQ (menu->getHoveredItem(), Item::importInstrument);
}

TEST (FileMenuDropdown, CloseDelayIsNotRestartedAndEndsWithTheTimer)
{
    auto menu = makeMenu();
    hoverItem (*menu, Item::newInstrument);
    hoverItem (*menu, Item::newTone);
    // The pointer leaves from a submenu row, which is what starts the delay; leaving from a plain
    // main row clears the hover at once, as checked at the end.
    leave (*menu);
    ASSERT_TRUE (menu->isCloseTimerRunning());
    EXPECT_EQ (menu->getHoveredItem(), Item::newTone) << "open while the delay runs";

    // Back onto a submenu row within the delay: stays open, timer stopped.
    hoverItem (*menu, Item::newDrums);
    EXPECT_FALSE (menu->isCloseTimerRunning());

    // Into empty space (below the New panel, right of the main panel): the delay starts once; a second
    // move and an exit while it runs do not restart it.
    // The delay is timed from the move that starts it, not from when the loop below begins.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    moveTo (*menu, 250, 150);
    ASSERT_TRUE (menu->isCloseTimerRunning());
    // Taken after the first move has started the delay, so that any further start shows up as a
    // difference.
    const auto starts = menu->getCloseDelayStarts();
    moveTo (*menu, 260, 150);
    leave (*menu);
    EXPECT_EQ (menu->getCloseDelayStarts(), starts) << "the delay was restarted";
    EXPECT_EQ (menu->getHoveredItem(), Item::newDrums);
    // The running message loop ends it.
    while (menu->getHoveredItem() != Item::none && juce::Time::getMillisecondCounterHiRes() - start < 2000.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // If the submenu never closes, the loop gives up after 2000 ms and this check fails instead of
    // the test hanging.
    EXPECT_EQ (menu->getHoveredItem(), Item::none);
    // A lower bound only, since a busy machine may dispatch the timer late. It catches a delay
    // that ends too early.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 90.0);
    EXPECT_FALSE (menu->isCloseTimerRunning());

    // Stepped directly: a callback that comes before the delay is over waits again; one after it closes
    // the submenu.
    hoverItem (*menu, Item::importInstrument);
    leave (*menu);
    // No message loop runs in this part, so the timer cannot fire by itself and the direct calls
    // decide when the callback happens.
    menu->timerCallback();
    EXPECT_EQ (menu->getHoveredItem(), Item::importInstrument) << "closed before the delay was over";
    EXPECT_TRUE (menu->isCloseTimerRunning());
    // Sleeping dispatches no messages, so the submenu is still open afterwards and only the next
    // direct call can close it. The extra 5 ms puts that call clearly past the delay.
    juce::Thread::sleep (menu_panel::closeDelayMs + 5);
    menu->timerCallback();
    EXPECT_EQ (menu->getHoveredItem(), Item::none);
    EXPECT_FALSE (menu->isCloseTimerRunning());
    EXPECT_EQ (menu->getItemAt (centreOf (*menu, Item::importKorg)), Item::none);

    // Leaving from a plain row hovers nothing at once.
    hoverItem (*menu, Item::saveAs);
    leave (*menu);
    EXPECT_EQ (menu->getHoveredItem(), Item::none);
    EXPECT_FALSE (menu->isCloseTimerRunning());
}

TEST (FileMenuDropdown, ClicksFireOnlyTheirOwnCommand)
{
    auto menu = makeMenu (1.0f, true, true);
    std::map<std::string, int> fired;
    // The returned callback holds its own copy of the name, because the parameter is gone once
    // count returns. The map is held by reference, so all callbacks add to the same tally.
    const auto count = [&fired] (std::string name) { return [&fired, name] { ++fired[name]; }; };
    menu->onNewTone = count ("tone");
    menu->onNewDrums = count ("drums");
    menu->onLoad = count ("load");
    menu->onImportSoundFont = count ("sf2");
    menu->onImportExs = count ("exs");
    menu->onImportKorg = count ("korg");
    menu->onImportDecentSampler = count ("decent");
    menu->onImportKontakt = count ("nki");
    menu->onImportYamahaX7u = count ("x7u");
    menu->onImportYamahaX8u = count ("x8u");
    menu->onConvert = count ("convert");
    menu->onSave = count ("save");
    menu->onSaveAs = count ("saveAs");
    menu->onExport = count ("export");

    // `open` is the parent row to hover first, or none for a main row; `row` is the one pressed.
    // Parent rows appear with nullptr because pressing them runs no command.
    struct Case
    {
        Item open, row;
        const char* fires; // nullptr: nothing
    };
    const Case cases[] = {
        { Item::none, Item::newInstrument, nullptr }, { Item::newInstrument, Item::newTone, "tone" },
        { Item::newInstrument, Item::newDrums, "drums" }, { Item::none, Item::load, "load" },
        { Item::none, Item::importInstrument, nullptr }, { Item::importInstrument, Item::importSoundFont, "sf2" },
        { Item::importInstrument, Item::importExs, "exs" }, { Item::importInstrument, Item::importKorg, "korg" },
        { Item::importInstrument, Item::importDecentSampler, "decent" },
        { Item::importInstrument, Item::importKontakt, "nki" }, { Item::importInstrument, Item::importYamahaX7u, "x7u" },
        { Item::importInstrument, Item::importYamahaX8u, "x8u" }, { Item::none, Item::convertMode, nullptr },
        { Item::convertMode, Item::convertTarget, "convert" }, { Item::none, Item::save, "save" },
        { Item::none, Item::saveAs, "saveAs" }, { Item::none, Item::exportInstrument, "export" },
    };
    for (const auto& c : cases)
    {
        // Clearing removes the keys and not just the counts, so the comparison with a one-entry
        // map below also rules out any other command having fired.
        fired.clear();
        menu->prepareToShow (true, true);
        if (c.open != Item::none)
            hoverItem (*menu, c.open);
        // In the submenu cases this is the parent row, not the row about to be pressed. The press
        // must therefore find its command from the click position and leave the hover as it was.
        const auto hoveredBefore = menu->getHoveredItem();
        pressAt (*menu, centreOf (*menu, c.row));
        if (c.fires == nullptr)
            EXPECT_TRUE (fired.empty()) << FileMenuDropdown::getLabel (c.row, true);
        else
            EXPECT_EQ (fired, (std::map<std::string, int>{ { c.fires, 1 } })) << FileMenuDropdown::getLabel (c.row, true);
        EXPECT_EQ (menu->getHoveredItem(), hoveredBefore) << "a click changes no state";
        EXPECT_TRUE (menu->isVisible()) << "never hides itself";
    }
    fired.clear();
    // This point lies within the bounds of importYamahaX8u (x 152 to 302, y 302 to 330). It counts
    // as empty only because the last case left no submenu open.
    pressAt (*menu, { 250, 320 }); // empty space
    EXPECT_TRUE (fired.empty());
    menu->onLoad = nullptr;
    pressAt (*menu, centreOf (*menu, Item::load)); // an empty callback is inert
    EXPECT_TRUE (fired.empty());
}

TEST (FileMenuDropdown, DisabledConvertIsNotHitAndDisabledSaveIsInert)
{
    auto menu = makeMenu (1.0f, false, false);
    int converts = 0, saves = 0;
    menu->onConvert = [&] { ++converts; };
    menu->onSave = [&] { ++saves; };
    const auto convert = centreOf (*menu, Item::convertMode);
    // Disabled Convert and disabled Save behave differently: Convert is not hit at all, so its
    // submenu cannot open, while Save can still be hovered but neither fires nor lights up.
    EXPECT_EQ (menu->getItemAt (convert), Item::none);
    hoverItem (*menu, Item::convertMode);
    EXPECT_EQ (menu->getHoveredItem(), Item::none) << "a pointer on disabled Convert hovers nothing";
    moveTo (*menu, 200, convert.y); // where its submenu row would be
    EXPECT_EQ (menu->getHoveredItem(), Item::none);
    EXPECT_FALSE (menu->isCloseTimerRunning());
    // Pressing where the submenu row would be must do nothing, as the submenu was never opened.
    pressAt (*menu, menu->getItemBounds (Item::convertTarget).getCentre());
    EXPECT_EQ (converts, 0);

    menu->setSaveEnabled (false);
    hoverItem (*menu, Item::save);
    EXPECT_EQ (menu->getHoveredItem(), Item::save) << "still hovered";
    pressAt (*menu, centreOf (*menu, Item::save));
    EXPECT_EQ (saves, 0);

    // Never highlighted: its body pixel matches the unhovered row's.
    const auto body = menu->getItemBounds (Item::save).reduced (6, 4).getTopRight() + juce::Point<int> (-2, 1);
    const auto hovered = paintSnapshot (*menu).getPixelAt (body.x, body.y);
    // Takes the pointer off Save, so the second image shows the row unhovered at the same pixel.
    hoverItem (*menu, Item::load);
    const auto plain = paintSnapshot (*menu).getPixelAt (body.x, body.y);
    EXPECT_EQ (hovered, plain);
    // Enabled again, the hovered Save shows its highlight.
    menu->setSaveEnabled (true);
    hoverItem (*menu, Item::save);
    EXPECT_NE (paintSnapshot (*menu).getPixelAt (body.x, body.y), plain);
}

// The flag names the mode to convert to, so true gives "To Tone". A label such as that of
// importExs is fixed text.
TEST (FileMenuDropdown, ConvertLabelFollowsTheTargetMode)
{
    EXPECT_EQ (FileMenuDropdown::getLabel (Item::convertTarget, true), "To Tone");
    EXPECT_EQ (FileMenuDropdown::getLabel (Item::convertTarget, false), "To Drums");
    EXPECT_EQ (FileMenuDropdown::getLabel (Item::importExs, false), "Logic EXS");
}

TEST (FileMenuDropdown, Snapshots)
{
    struct Case
    {
        const char* name;
        float scale;
        bool convertEnabled, toTone, saveEnabled;
        // `open` is hovered before `hovered`, because a submenu row is not hit until its parent
        // has opened the submenu. With none, the first step is skipped.
        Item open, hovered;
    };
    const Case cases[] = {
        { "closed_hover_load", 1.0f, true, false, true, Item::none, Item::load },
        { "new_open", 1.0f, true, false, true, Item::newInstrument, Item::newDrums },
        { "import_open", 1.0f, true, false, true, Item::importInstrument, Item::importKontakt },
        { "convert_open_to_tone", 1.0f, true, true, true, Item::convertMode, Item::convertTarget },
        { "disabled_save_convert", 1.0f, false, false, false, Item::none, Item::save },
        { "import_open_scale_0625", 0.625f, true, false, true, Item::importInstrument, Item::importSoundFont },
        { "new_open_scale_2", 2.0f, true, false, true, Item::newInstrument, Item::newTone },
    };
    for (const auto& c : cases)
    {
        auto menu = makeMenu (c.scale, c.convertEnabled, c.toTone);
        menu->setSaveEnabled (c.saveEnabled);
        if (c.open != Item::none)
            hoverItem (*menu, c.open);
        hoverItem (*menu, c.hovered);
        const auto image = snapshot (*menu, c.name);
        // For import_open the pixel is (304, 330), the very corner of the Import panel's bounds,
        // so this also requires that corner to stay unpainted. In new_open it lies well below the
        // New panel.
        EXPECT_EQ (image.getPixelAt (menu->getWidth() - 1, menu->getHeight() - 1).getAlpha(), 0)
            << c.name << ": outside the panels stays transparent";
    }
}
} // namespace
} // namespace velmora::ui::test
