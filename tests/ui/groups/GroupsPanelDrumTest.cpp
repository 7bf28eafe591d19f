/*
 * Tests the panel's drum mode: note and layer selection, send levels, the note menu, layout and
 * painting. The fixture switches drum mode on and points four change callbacks at one shared
 * counter, so a test can prove that setters stay silent. Most checks set state through the panel
 * and read it back from its keyboard, layer strip and send controls. The last test compares pixels
 * painted before and during a held key.
 */
#include "ui/kit/Theme.h"

#include "tests/ui/groups/GroupsPanelFixture.h"
#include "tests/ui/support/Snapshot.h"

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

struct GroupsPanelDrum : GroupsPanelFixture
{
    // Shared by the four callbacks below; a single call of one of them makes it non-zero.
    int fired = 0;

    GroupsPanelDrum()
    {
        panel.setDrumModeActive (true);
        panel.onDrumNoteSelected = [this] (int) { ++fired; };
        panel.onDrumNotesSelected = [this] (int, const std::vector<int>&) { ++fired; };
        panel.onDrumLayerSelected = [this] (int) { ++fired; };
        panel.onDrumSendLevelChanged = [this] (int, float) { ++fired; };
    }
};

TEST_F (GroupsPanelDrum, NoteSettersClampSkipRepeatsAndFireNothing)
{
    struct Case
    {
        std::vector<int> notes;
        int focus;
        std::vector<int> selected;
        int focused;
    };
    // 200 and -4 are clamped to 127 and 0, the second 36 is dropped and the rest is sorted, giving
    // {0,36,127}. Focus 50 is not among them, so it falls to 127. An empty list selects the focus
    // note itself.
    for (const auto& c : { Case { { 200, 36, 36, -4 }, 50, { 0, 36, 127 }, 127 }, Case { {}, 38, { 38 }, 38 },
                           Case { { 40, 38 }, 38, { 38, 40 }, 38 } })
    {
        // Notification is asked for on purpose: the count at the end must be 0 even so.
        panel.setSelectedDrumNotes (c.notes, c.focus, juce::sendNotification);
        EXPECT_EQ (panel.getDrumKeyboard().getSelectedNotes(), c.selected);
        EXPECT_EQ (panel.getDrumKeyboard().getFocusNote(), c.focused);
        EXPECT_EQ (panel.getDrumKeyboard().getSelection().getAnchorNote(), c.focused);
    }

    panel.getLayerStrip().setLayerNames ({ "a", "b", "c" });
    // Three names make 0 to 2 valid. The repeated 2 and the 7 are dropped, but unlike notes the
    // layers keep the order given. Focus 5 is not selected, so it becomes 2.
    panel.setSelectedDrumLayers ({ 2, 0, 2, 7 }, 5);
    EXPECT_EQ (panel.getLayerStrip().selectedLayers, (std::vector<int> { 2, 0 }));
    EXPECT_EQ (panel.getLayerStrip().focusedLayer, 2);
    // Once the only index is dropped, nothing is selected and the focus is -1.
    panel.setSelectedDrumLayers ({ 9 }, -1);
    EXPECT_TRUE (panel.getLayerStrip().selectedLayers.empty());
    EXPECT_EQ (panel.getLayerStrip().focusedLayer, -1);

    // Levels are limited to 0..1 and the text is rounded to whole percent, so 0.004 (0.4%) shows
    // as "0%".
    panel.setDrumSendLevels ({ 0.25f, -1.0f, 2.0f, 0.004f }, juce::sendNotification);
    const char* shown[] = { "25%", "0%", "100%", "0%" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (panel.getSendControl (i).getValueText(), shown[i]) << i;
    EXPECT_FLOAT_EQ (panel.getSendControl (2).getValue(), 1.0f);
    EXPECT_EQ (fired, 0);
}

TEST_F (GroupsPanelDrum, SendTextsFormatAndParse)
{
    // Half a percent rounds up.
    EXPECT_EQ (GroupsPanel::formatSendLevel (0.005f), "1%");
    EXPECT_EQ (GroupsPanel::formatSendLevel (0.5f), "50%");
    struct Case
    {
        const char* text;
        std::optional<float> level;
    };
    // Spaces and repeated percent signs are ignored and the number is taken as percent, then
    // limited: "250" gives 1 and "-3" gives 0. Text without a number gives nullopt, which differs
    // from a level of 0.
    for (const auto& c : { Case { "35 %", 0.35f }, Case { "250", 1.0f }, Case { " 12.5%% ", 0.125f }, Case { "-3", 0.0f },
                           Case { "%", std::nullopt }, Case { "", std::nullopt }, Case { "abc", std::nullopt } })
    {
        const auto got = GroupsPanel::parseSendLevel (c.text);
        // Must be ASSERT: it leaves the test before an empty expected level could be dereferenced
        // below.
        ASSERT_EQ (got.has_value(), c.level.has_value()) << c.text;
        if (got)
            EXPECT_FLOAT_EQ (*got, *c.level) << c.text;
    }
}

TEST_F (GroupsPanelDrum, TheNoteMenuNamesTheSelectionAndActsOnTheClickedNote)
{
    bool canPaste = false;
    // Captured by reference, so a later change of canPaste shows in the next menu that is built.
    panel.canPasteDrumNotes = [&] { return canPaste; };
    std::vector<std::pair<int, int>> calls; // (item, note)
    panel.onCopyDrumNotes = [&] (int n) { calls.emplace_back (1, n); };
    panel.onPasteDrumNotes = [&] (int n) { calls.emplace_back (2, n); };
    panel.onImportNote = [&] (int n) { calls.emplace_back (3, n); };
    panel.onCopyDrumNoteSettings = [&] (int n) { calls.emplace_back (4, n); };
    panel.onPasteDrumNoteSettings = [&] (int n) { calls.emplace_back (5, n); };

    // Builds a new menu on each call and lists its items in display order, so the result reflects
    // the selection and canPaste at that moment.
    const auto items = [this]
    {
        std::vector<std::tuple<int, juce::String, bool>> out;
        auto menu = panel.createDrumNoteMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            out.emplace_back (it.getItem().itemID, it.getItem().text, it.getItem().isEnabled);
        return out;
    };
    panel.setSelectedDrumNotes ({ 36 }, 36, juce::dontSendNotification);
    using Item = std::tuple<int, juce::String, bool>;
    // Item ids do not follow the display order: Import Note is shown last but has id 3. Both paste
    // items are disabled while canPaste is false.
    EXPECT_EQ (items(), (std::vector<Item> { { 1, "Copy Note", true }, { 2, "Paste Note", false }, { 4, "Copy Settings", true },
                                             { 5, "Paste Settings", false }, { 3, "Import Note", true } }));
    panel.setSelectedDrumNotes ({ 36, 38 }, 36, juce::dontSendNotification);
    canPaste = true;
    EXPECT_EQ (std::get<1> (items()[0]), "Copy Notes");
    EXPECT_TRUE (std::get<2> (items()[1]));

    // Note 42 is outside the selection {36,38}, which shows that actions go to the clicked note.
    // Result 0, which JUCE gives for a dismissed menu, and the unknown 9 call nothing.
    for (int result : { 1, 2, 3, 4, 5, 0, 9 })
        panel.handleDrumNoteMenuResult (42, result);
    EXPECT_EQ (calls, (std::vector<std::pair<int, int>> { { 1, 42 }, { 2, 42 }, { 3, 42 }, { 4, 42 }, { 5, 42 } }));

    // The menu's x is the given x minus 176 times the scale, kept 4 px inside the window: 500 -
    // 176 = 324, and 500 - 264 = 236 at scale 1.5. For 1000 the limit is 900 - 4 - 176 = 720.
    const juce::Rectangle<int> window (100, 0, 800, 600);
    EXPECT_EQ (GroupsPanel::drumNoteMenuX (150, window, 1.0f), 104); // near the left edge
    EXPECT_EQ (GroupsPanel::drumNoteMenuX (500, window, 1.0f), 324);
    EXPECT_EQ (GroupsPanel::drumNoteMenuX (1000, window, 1.0f), 100 + 4 + 792 - 176);
    EXPECT_EQ (GroupsPanel::drumNoteMenuX (500, window, 1.5f), 236);
}

TEST_F (GroupsPanelDrum, LayoutPutsTheKeyboardRightTheStripBesideAndSendsBottomLeft)
{
    // The 128 MIDI notes include 75 white keys, so a height of 750 gives 10 px for each.
    EXPECT_FLOAT_EQ (GroupsPanel::drumKeyWidthFor (750), 10.0f);
    panel.setSize (300, 800);
    EXPECT_EQ (panel.getTitle(), "Notes");
    // The row list gives up its space in drum mode; an empty viewport stands for hidden rows.
    EXPECT_TRUE (panel.getViewport().getBounds().isEmpty());
    const auto& k = panel.getDrumKeyboard();
    EXPECT_EQ (k.getWidth(), 92);
    EXPECT_EQ (k.getRight(), 300 - 8);
    EXPECT_FLOAT_EQ (k.getKeyWidth(), GroupsPanel::drumKeyWidthFor (k.getHeight()));
    const auto& strip = panel.getLayerStrip();
    EXPECT_EQ (strip.getWidth(), 115);
    // The keyboard starts at 300 - 8 - 92 = 200, which leaves 188 px between the margins. The 115
    // px strip is centred there, at 8 + 73 / 2 = 44 in whole pixels.
    const auto free = k.getX() - 4 - 8;
    EXPECT_EQ (strip.getX(), 8 + (free - 115) / 2);
    // The label ends 30 px above its control's bottom: a gap of 2 and a control height of 28.
    EXPECT_EQ (panel.getSendLabel (3).getBottom() + 2 + 28 + 6, panel.getSendControl (3).getBottom() + 6);
    EXPECT_EQ (panel.getSendControl (3).getBottom(), k.getBottom() - 6);
    EXPECT_EQ (panel.getSendControl (0).getX(), 8 + 8 + 2);
    EXPECT_EQ (panel.getSendControl (0).getWidth(), 74);
    EXPECT_EQ (panel.getSendLabel (0).getText(), "Send FX 1");

    // The switch lays the panel out again by itself, without a resize.
    panel.setDrumModeActive (false);
    EXPECT_EQ (panel.getTitle(), "Groups");
    EXPECT_TRUE (k.getBounds().isEmpty());
    EXPECT_FALSE (panel.getViewport().getBounds().isEmpty());
}

TEST_F (GroupsPanelDrum, DrumModeNeverStartsAToneReorder)
{
    // The fixture starts in drum mode, so it is left to add the rows and entered again before the
    // gesture.
    panel.setDrumModeActive (false);
    addGroupRow ("A");
    addGroupRow ("B");
    panel.setDrumModeActive (true);
    row (0).mouseDown (groupsMouseEvent (row (0), commandClick));
    // Y 90 lies well beyond the 48 px row, so the pointer has clearly moved away from where it was
    // pressed.
    row (0).mouseDrag (groupsMouseEvent (row (0), commandClick, { 5.0f, 90.0f }));
    EXPECT_FALSE (panel.isToneReorderDragging());
    row (0).mouseUp (groupsMouseEvent (row (0), commandClick));
}

TEST_F (GroupsPanelDrum, SnapshotShowsKeysAHeldKeyTheStripAndSends)
{
    panel.setSize (300, 760);
    panel.getLayerStrip().setLayerNames ({ "Kick Soft", "Kick Hard Long Sample Name", "Sub" });
    panel.setSelectedDrumLayers ({ 0 }, 0);
    panel.setDrumSendLevels ({ 0.25f, 0.0f, 0.6f, 1.0f }, juce::dontSendNotification);
    panel.setSelectedDrumNotes ({ 36 }, 36, juce::dontSendNotification);
    auto& keyboard = panel.getDrumKeyboard();
    keyboard.setAvailableNotes ({ 36, 38, 40, 42 });
    // Painted before the key goes down, so that the same key can be compared with an unheld one
    // later.
    const auto before = paintSnapshot (panel);

    // A key held from outside the panel (a MIDI note) shows the key-down overlay.
    const auto held = 38; // an available white key, not selected
    auto& state = panel.getDrumKeyboardState();
    state.noteOn (1, held, 1.0f);
    keyboard.resized(); // the component polls the state on a timer; a repaint picks it up here
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    const auto image = snapshot (panel, "drums");

    const auto keyArea = keyboard.getRectangleForKey (held);
    // Key rectangles are in the keyboard's coordinates while the image covers the panel, so points
    // are converted before pixels are read.
    const auto centre = panel.getLocalPoint (&keyboard, keyArea.getCentre()).toInt();
    // Key 40 is also white and available but neither selected nor held, so it gives the plain key
    // colour.
    const auto plain = panel.getLocalPoint (&keyboard, keyboard.getRectangleForKey (40).getCentre()).toInt();
    const auto white = juce::Colour (argbAt (image, plain.x, plain.y));
    EXPECT_EQ (argbAt (before, centre.x, centre.y), argbAt (image, plain.x, plain.y));
    EXPECT_TRUE (nearlyEqual (white, juce::Colour (0xFFE6E6E0), 3)) << hexArgb (white.getARGB());
    const auto down = juce::Colour (argbAt (image, centre.x, centre.y));
    // The overlay is the accent at alpha 0x5C, about 36%, over the plain key colour.
    const auto wantDown = juce::Colour (0xFFE6E6E0).overlaidWith (Theme::accentGroup.withAlpha ((juce::uint8) 0x5C));
    EXPECT_TRUE (nearlyEqual (down, wantDown, 4)) << hexArgb (down.getARGB()) << " want " << hexArgb (wantDown.getARGB());

    auto& strip = panel.getLayerStrip();
    // Layer 0 is selected, so the first chip must show the brightened accent just below its top
    // edge.
    const auto chip = strip.getReorderBounds()[0];
    const auto chipTop = panel.getLocalPoint (&strip, juce::Point<int> (chip.getCentreX(), chip.getY() + 2));
    EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (image, chipTop.x, chipTop.y)), Theme::accentGroup.brighter (0.12f), 6));
    EXPECT_EQ (panel.getSendControl (0).getValueText(), "25%");
    // Uses the same channel as the noteOn, so the key does not stay down in the state.
    state.noteOff (1, held, 0.0f);
}
} // namespace
} // namespace velmora::ui::test
