#include "ui/dialogs/Sf2PresetDialog.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SyntheticMouse.h"
#include "ui/kit/Theme.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;
using Mode = Sf2PresetDialog::Mode;

std::vector<sf2::PresetChoice> samplePresets()
{
    // File order; index = position among the file's preset headers.
    return { { 0, "Strings", 8, 48 },    { 1, "piano", 0, 0 },      { 2, "Organ", 0, 16 },
             { 3, "Standard Kit", 128, 0 }, { 4, "Bright Piano", 0, 0 }, { 5, "Choir", 8, 48 } };
}

std::vector<int> indices (const std::vector<sf2::PresetChoice>& presets)
{
    std::vector<int> out;
    for (const auto& p : presets)
        out.push_back (p.presetIndex);
    return out;
}

struct Fixture
{
    explicit Fixture (int width = 1500, int height = 900)
    {
        editor.setSize (width, height);
        editor.setVisible (true);
        editor.addChildComponent (dialog);
        dialog.setBounds (editor.getLocalBounds());
    }
    void showPresets()
    {
        dialog.showPresetChoices (juce::File ("/tmp/General User.sf2"), samplePresets(), [this] (int i) { chosen.push_back (i); });
    }
    juce::Component editor;
    Sf2PresetDialog dialog;
    std::vector<int> chosen;
};

TEST (Sf2PresetDialog, SortingIsStableCaseInsensitiveAndReversesTheWholeKey)
{
    struct Case
    {
        int column;
        bool ascending;
        std::vector<int> order;
    };
    const Case cases[] = {
        { 3, true, { 4, 1, 2, 5, 0, 3 } },  // bank, preset, name: "Bright Piano" < "piano"
        { 3, false, { 3, 0, 5, 2, 1, 4 } }, // all three keys reversed
        { 4, true, { 4, 1, 3, 2, 5, 0 } },  // preset, bank, name
        { 4, false, { 0, 5, 2, 3, 1, 4 } },
        { 2, true, { 0, 1, 2, 3, 4, 5 } }, // the name column does not sort
    };
    for (const auto& c : cases)
    {
        auto presets = samplePresets();
        sortPresetChoices (presets, c.column, c.ascending);
        EXPECT_EQ (indices (presets), c.order) << c.column << " " << c.ascending;
    }
    // Equal in all three keys (names differ only in case): file order kept both ways.
    std::vector<sf2::PresetChoice> twins{ { 0, "Pad", 1, 1 }, { 1, "PAD", 1, 1 }, { 2, "pad", 1, 1 } };
    sortPresetChoices (twins, 3, false);
    EXPECT_EQ (indices (twins), (std::vector<int>{ 0, 1, 2 }));
}

TEST (Sf2PresetDialog, PresetModeOpensSortedWithTheFirstRowSelected)
{
    Fixture f;
    f.showPresets();
    EXPECT_EQ (f.dialog.getMode(), Mode::preset);
    EXPECT_TRUE (f.dialog.isVisible());
    EXPECT_EQ (f.dialog.getTitle(), "Select SoundFont Preset");
    EXPECT_EQ (f.dialog.getSubtitle(), "General User.sf2");
    EXPECT_EQ (f.dialog.getLoadButton().getButtonText(), "Load");
    EXPECT_EQ (indices (f.dialog.getPresets()), (std::vector<int>{ 4, 1, 2, 5, 0, 3 }));
    EXPECT_EQ (f.dialog.getTable().getSelectedRow(), 0);
    EXPECT_TRUE (f.dialog.getLoadButton().isEnabled());
    auto& header = f.dialog.getTable().getHeader();
    EXPECT_EQ (header.getNumColumns (true), 3);
    EXPECT_EQ (header.getColumnName (2), "Preset Name");
    EXPECT_EQ (header.getSortColumnId(), 3);
    pumpMessages (20); // the header's own sort notification: same order
    EXPECT_EQ (indices (f.dialog.getPresets()), (std::vector<int>{ 4, 1, 2, 5, 0, 3 }));

    header.columnClicked (3, {}); // "Bank" again
    pumpMessages (20);
    EXPECT_FALSE (header.isSortedForwards());
    EXPECT_EQ (indices (f.dialog.getPresets()), (std::vector<int>{ 3, 0, 5, 2, 1, 4 }));
    EXPECT_EQ (f.dialog.getTable().getSelectedRow(), 0);

    header.columnClicked (2, {}); // "Preset Name": not sortable
    pumpMessages (20);
    EXPECT_EQ (header.getSortColumnId(), 3);
    EXPECT_EQ (indices (f.dialog.getPresets()), (std::vector<int>{ 3, 0, 5, 2, 1, 4 }));

    header.columnClicked (4, {});
    pumpMessages (20);
    EXPECT_EQ (indices (f.dialog.getPresets()), (std::vector<int>{ 4, 1, 3, 2, 5, 0 }));
}

TEST (Sf2PresetDialog, LoadReturnDoubleClickEscapeAndCancel)
{
    Fixture f;
    f.showPresets();
    f.dialog.getTable().deselectAllRows();
    EXPECT_FALSE (f.dialog.getLoadButton().isEnabled());
    EXPECT_TRUE (f.dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (f.chosen.empty());
    EXPECT_TRUE (f.dialog.isVisible()) << "nothing selected: stays open";

    f.dialog.getTable().selectRow (1);
    EXPECT_TRUE (f.dialog.getLoadButton().isEnabled());
    EXPECT_FALSE (f.dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)))
        << "Shift-Return is passed on";
    EXPECT_FALSE (f.dialog.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (f.dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (f.chosen, (std::vector<int>{ 1 })) << "row 1 after sorting is \"piano\", index 1";
    EXPECT_FALSE (f.dialog.isVisible());
    EXPECT_EQ (f.dialog.getMode(), Mode::none);
    EXPECT_TRUE (f.dialog.getPresets().empty());

    f.chosen.clear();
    f.showPresets();
    SyntheticMouse mouse;
    f.dialog.cellDoubleClicked (4, 2, mouse.event (f.dialog, {}));
    EXPECT_EQ (f.chosen, (std::vector<int>{ 0 })) << "row 4 is \"Strings\"";

    f.chosen.clear();
    f.showPresets();
    EXPECT_TRUE (f.dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (f.dialog.isVisible());
    f.showPresets();
    f.dialog.getCancelButton().triggerClick();
    pumpMessages (20);
    EXPECT_FALSE (f.dialog.isVisible());
    f.dialog.confirmSelection(); // hidden: no action is left
    EXPECT_TRUE (f.chosen.empty());

    f.showPresets();
    f.dialog.getLoadButton().triggerClick();
    pumpMessages (20);
    EXPECT_EQ (f.chosen, (std::vector<int>{ 4 }));
}

TEST (Sf2PresetDialog, GroupModeHeightsAndChoice)
{
    struct Case
    {
        int names, width, panelHeight;
    };
    const Case cases[] = { { 2, 1500, 248 }, { 10, 1500, 364 }, { 0, 1500, 220 }, { 2, 3000, 372 } };
    for (const auto& c : cases)
    {
        Fixture f (c.width, 900);
        juce::StringArray names;
        for (int i = 0; i < c.names; ++i)
            names.add ("Group " + juce::String (i + 1));
        juce::String chosen;
        f.dialog.showGroupChoices (juce::File ("/tmp/Kit.sfz"), names, [&] (const juce::String& n) { chosen = n; });
        SCOPED_TRACE (c.names);
        EXPECT_EQ (f.dialog.getPanelBounds().getHeight(), c.panelHeight);
        EXPECT_EQ (f.dialog.getTitle(), "Select Group to Import");
        EXPECT_EQ (f.dialog.getSubtitle(), "Kit");
        EXPECT_EQ (f.dialog.getLoadButton().getButtonText(), "Import");
        EXPECT_EQ (f.dialog.getTable().getHeader().getNumColumns (true), 1);
        EXPECT_EQ (f.dialog.getLoadButton().isEnabled(), c.names > 0);
        if (c.names == 10)
        {
            const auto& table = f.dialog.getTable();
            EXPECT_GT (c.names * table.getRowHeight(), table.getHeight() - table.getHeaderHeight()) << "the table scrolls";
            f.dialog.getTable().selectRow (7);
            f.dialog.sortOrderChanged (3, true); // no sorting in group mode
            EXPECT_EQ (f.dialog.getTable().getSelectedRow(), 7);
            f.dialog.confirmSelection();
            EXPECT_EQ (chosen, "Group 8");
            EXPECT_FALSE (f.dialog.isVisible());
        }
    }
}

TEST (Sf2PresetDialog, NoteModeOpensOnTheFirstNoteAndImportsTheSelection)
{
    Fixture f;
    std::optional<std::vector<int>> chosen;
    f.dialog.showNoteChoices (juce::File ("/tmp/Drums.sfz"), { 36, 38, 42, 300 }, [&] (const std::vector<int>& n) { chosen = n; });
    EXPECT_EQ (f.dialog.getMode(), Mode::note);
    EXPECT_EQ (f.dialog.getTitle(), "Select Notes to Import");
    EXPECT_STREQ (Sf2PresetDialog::noteHint, "Select a range: click the first note, then Shift-click the last note.");
    EXPECT_TRUE (f.dialog.getNoteKeyboard().isVisible());
    EXPECT_FALSE (f.dialog.getTable().isVisible());
    EXPECT_EQ (f.dialog.getNoteKeyboard().getSelectedNotes(), (std::vector<int>{ 36 }));
    EXPECT_TRUE (f.dialog.getNoteKeyboard().isNoteAvailable (42));
    EXPECT_FALSE (f.dialog.getNoteKeyboard().isNoteAvailable (37));
    EXPECT_TRUE (f.dialog.getLoadButton().isEnabled());
    EXPECT_EQ (f.dialog.getNumRows(), 0);
    const auto keyboard = f.dialog.getNoteKeyboard().getBounds();
    EXPECT_EQ (keyboard.getHeight(), 100 - 8);
    EXPECT_FLOAT_EQ (f.dialog.getNoteKeyboard().getKeyWidth(), (float) keyboard.getWidth() / 75.0f);
    EXPECT_TRUE (f.dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (chosen.has_value());
    EXPECT_EQ (*chosen, (std::vector<int>{ 36 }));
    EXPECT_FALSE (f.dialog.isVisible());
    EXPECT_FALSE (f.dialog.getNoteKeyboard().isVisible());
}

TEST (Sf2PresetDialog, HitTestCatchesTheWholeEditorOnlyInPresetMode)
{
    Fixture f;
    const auto outside = juce::Point<int> (5, 5);
    f.showPresets();
    EXPECT_TRUE (f.dialog.hitTest (outside.x, outside.y));
    EXPECT_EQ (f.editor.getComponentAt (outside), &f.dialog);

    f.dialog.showGroupChoices (juce::File ("/tmp/Kit.sfz"), { "A", "B" }, [] (const juce::String&) {});
    EXPECT_FALSE (f.dialog.hitTest (outside.x, outside.y));
    EXPECT_EQ (f.editor.getComponentAt (outside), &f.editor) << "the click reaches the editor";
    const auto centre = f.dialog.getPanelBounds().getCentre();
    EXPECT_TRUE (f.dialog.hitTest (centre.x, centre.y));

    f.dialog.showNoteChoices (juce::File ("/tmp/Kit.sfz"), { 36 }, [] (const std::vector<int>&) {});
    EXPECT_FALSE (f.dialog.hitTest (outside.x, outside.y));
    EXPECT_TRUE (f.dialog.hitTest (f.dialog.getPanelBounds().getX() + 2, f.dialog.getPanelBounds().getY() + 2));
}

TEST (Sf2PresetDialog, ASecondShowReplacesTheWaitingAction)
{
    Fixture f;
    std::vector<std::string> ran;
    f.dialog.showGroupChoices (juce::File ("/tmp/Old.sfz"), { "Old group" },
                               [&] (const juce::String& n) { ran.push_back ("group " + n.toStdString()); });
    // A second import started from the editor beneath (group mode lets clicks through) shows again.
    f.dialog.showNoteChoices (juce::File ("/tmp/New.sfz"), { 40 },
                              [&] (const std::vector<int>& n) { ran.push_back ("notes " + std::to_string (n.front())); });
    f.dialog.confirmSelection();
    EXPECT_EQ (ran, (std::vector<std::string>{ "notes 40" }));
    f.dialog.confirmSelection();
    EXPECT_EQ (ran.size(), 1u) << "the replaced action never runs";

    // An action that opens the dialog again leaves it open with the new content.
    f.dialog.showPresetChoices (juce::File ("/tmp/A.sf2"), samplePresets(), [&] (int) {
        f.dialog.showGroupChoices (juce::File ("/tmp/B.sfz"), { "B" }, [] (const juce::String&) {});
    });
    f.dialog.confirmSelection();
    EXPECT_TRUE (f.dialog.isVisible());
    EXPECT_EQ (f.dialog.getMode(), Mode::group);
}

bool isText (juce::Colour c)
{
    return c.getBrightness() > 0.45f && std::abs (c.getRed() - c.getGreen()) < 24;
}

TEST (Sf2PresetDialog, EachModeDrawsItsAccentItsRowsAndTheSelection)
{
    struct Case
    {
        const char* name;
        int width, height;
        Mode mode;
    };
    const Case cases[] = {
        { "preset", 1500, 900, Mode::preset },   { "group", 1500, 600, Mode::group },
        { "note", 1500, 500, Mode::note },       { "preset_scale_075", 1000, 700, Mode::preset },
        { "group_scale_15", 2250, 800, Mode::group }, { "note_scale_075", 1000, 400, Mode::note },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f (c.width, c.height);
        int selectedRow = 0;
        if (c.mode == Mode::preset)
        {
            auto presets = samplePresets();
            presets.push_back ({ 6, juce::String::repeatedString ("A preset name far too long for its column ", 4), 1, 2 });
            f.dialog.showPresetChoices (juce::File ("/tmp/General User GS v1.471.sf2"), presets, [] (int) {});
            selectedRow = 2;
            f.dialog.getTable().selectRow (selectedRow);
        }
        else if (c.mode == Mode::group)
            f.dialog.showGroupChoices (juce::File ("/tmp/Orchestral Kit.sfz"), { "Strings", "Brass", "Timpani" },
                                       [] (const juce::String&) {});
        else
        {
            f.dialog.showNoteChoices (juce::File ("/tmp/Drums.sfz"), { 36, 38, 40, 42, 44, 46, 49, 51 },
                                      [] (const std::vector<int>&) {});
        }
        const auto image = snapshot (f.editor, c.name);
        const auto panel = f.dialog.getPanelBounds();
        const auto accent = c.mode == Mode::preset ? Theme::accentPrimary : Theme::accentGroup;

        EXPECT_GT (countPixels (image, panel.withWidth (4),
                                [&] (juce::Colour p) { return nearlyEqual (p.withAlpha ((juce::uint8) 0xFF), accent, 40); }),
                   panel.getHeight() / 2)
            << "the panel's outline in the mode's accent";
        EXPECT_GT (countPixels (image, panel.withHeight (panel.getHeight() / 4), isText), 40) << "the title";
        for (auto* button : { &f.dialog.getLoadButton(), &f.dialog.getCancelButton() })
            EXPECT_GT (countPixels (image, f.editor.getLocalArea (&f.dialog, button->getBounds()), isText), 10)
                << button->getButtonText();

        if (c.mode == Mode::note)
        {
            auto& keyboard = f.dialog.getNoteKeyboard();
            ASSERT_TRUE (keyboard.isVisible());
            EXPECT_FALSE (f.dialog.getTable().isVisible());
            // The notes the instrument has are drawn bright, the others dimmed, the chosen one in the accent.
            const auto keyColour = [&] (int note)
            {
                const auto key = keyboard.getRectangleForKey (note).toNearestInt();
                const auto at = f.editor.getLocalPoint (&keyboard, juce::Point<int> (key.getCentreX(), key.getBottom() - key.getHeight() / 8));
                return image.getPixelAt (at.x, at.y).withAlpha ((juce::uint8) 0xFF);
            };
            EXPECT_GT (keyColour (40).getBrightness(), 0.8f) << "E2, a note of the instrument";
            EXPECT_LT (keyColour (60).getBrightness(), 0.6f) << "C4, not in the instrument";
            EXPECT_TRUE (nearlyEqual (keyColour (36), accent, 40)) << "C2, chosen: " << hexArgb (keyColour (36).getARGB());
            continue;
        }

        auto& table = f.dialog.getTable();
        ASSERT_TRUE (table.isVisible());
        EXPECT_FALSE (f.dialog.getNoteKeyboard().isVisible());
        const auto tableArea = f.editor.getLocalArea (&f.dialog, table.getBounds());
        const auto selectedBg = Theme::dialogPanelBg.overlaidWith (accent.withAlpha ((juce::uint8) 0x52));
        int rowsSeen = 0;
        for (int row = 0; row < f.dialog.getNumRows(); ++row)
        {
            const auto bounds = f.editor.getLocalArea (&table, table.getRowPosition (row, true));
            if (! tableArea.contains (bounds))
                continue;
            SCOPED_TRACE (row);
            ++rowsSeen;
            EXPECT_GT (countPixels (image, bounds, isText), 10) << "the row's text";
            const auto background = image.getPixelAt (bounds.getX() + 2, bounds.getCentreY()).withAlpha ((juce::uint8) 0xFF);
            if (row == selectedRow)
                EXPECT_TRUE (nearlyEqual (background, selectedBg, 10)) << hexArgb (background.getARGB());
            else
                EXPECT_TRUE (nearlyEqual (background, juce::Colour (0xFF141414), 8) ||
                             nearlyEqual (background, juce::Colour (0xFF1A1A1A), 8))
                    << hexArgb (background.getARGB());
        }
        EXPECT_GE (rowsSeen, 3);
    }
}
} // namespace
} // namespace velmora::ui::test
