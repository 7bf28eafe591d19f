/*
 * Sends a group row mouse events, renames, toggles and sizes, then reads back its state, its
 * layout and the colours it paints. Each test builds its own rows, so nothing carries over from
 * one to the next. RowProbe hooks the row's callbacks and lists them in the order they fire, which
 * lets a test compare a whole gesture with one short string. Tests that write the row's fields
 * directly do so before the calls that lay out, restyle or paint it.
 */
#include "ui/groups/GroupItemComponent.h"
#include "ui/kit/GreyedAccent.h"
#include "ui/kit/Theme.h"

#include "tests/ui/groups/GroupsTestEvents.h"
#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

/** Records which of the row's callbacks fired. */
struct RowProbe
{
    // The lambdas keep the probe's address, so it has to stay in place while the row gets events.
    // Renames are not recorded; tests that need them set onNameChanged themselves.
    explicit RowProbe (GroupItemComponent& row)
    {
        row.onSelectRequested = [this] (const juce::MouseEvent&) { fired.add ("select"); };
        row.onContextMenuRequested = [this] (juce::Point<int>) { fired.add ("menu"); };
        row.onReorderDragStarted = [this] (const juce::MouseEvent&) { fired.add ("drag"); };
        row.onReorderDragEnded = [this] (const juce::MouseEvent&) { fired.add ("dragEnd"); };
        row.onEnabledChanged = [this] (bool on) { fired.add (on ? "on" : "off"); };
    }
    juce::StringArray fired;
};

TEST (GroupItemComponent, PressesReachTheCallbackOfTheirGesture)
{
    struct Case
    {
        const char* what;
        int mods;
        bool inSwitch;
        // The callbacks that should fire, joined by commas; empty when none may.
        const char* expected;
    };
    const Case cases[] = {
        { "plain", leftClick, false, "select" },
        { "shift", shiftClick, false, "select" },
        { "command starts a reorder", commandClick, false, "drag" },
        { "command+shift selects", commandShiftClick, false, "select" },
        { "right button", rightClick, false, "menu" },
        { "in the switch", leftClick, true, "" },
        { "right button in the switch", rightClick, true, "" },
        { "middle button", juce::ModifierKeys::middleButtonModifier, false, "" },
    };
    for (const auto& c : cases)
    {
        // A fresh row for each case, so a drag begun by one press cannot affect the next.
        GroupItemComponent row (3, "Kick");
        row.setSize (240, 48);
        RowProbe probe (row);
        // The position is the same in every case and only the pressed child differs, so the row
        // has to tell a switch press by its component and not by its coordinates.
        row.mouseDown (groupsMouseEvent (row, c.mods, { 10.0f, 10.0f }, c.inSwitch ? &row.getEnableSwitch() : nullptr));
        EXPECT_EQ (probe.fired.joinIntoString (","), juce::String (c.expected)) << c.what;
    }
}

TEST (GroupItemComponent, CommandClickSelectsWithoutAReorderHandlerAndADragEndsOnce)
{
    GroupItemComponent row (3, "Kick");
    row.setSize (240, 48);
    RowProbe probe (row);
    // Without this handler a command press falls back to a selection, and its release reports no
    // drag end because no drag began.
    row.onReorderDragStarted = nullptr;
    row.mouseDown (groupsMouseEvent (row, commandClick));
    row.mouseUp (groupsMouseEvent (row, 0));
    EXPECT_EQ (probe.fired.joinIntoString (","), "select");

    probe.fired.clear();
    row.onReorderDragStarted = [&probe] (const juce::MouseEvent&) { probe.fired.add ("drag"); };
    row.mouseDown (groupsMouseEvent (row, commandClick));
    EXPECT_TRUE (row.reorderDragActive);
    row.mouseUp (groupsMouseEvent (row, 0));
    // The second release finds the drag already over, so dragEnd is reported once.
    row.mouseUp (groupsMouseEvent (row, 0));
    EXPECT_FALSE (row.reorderDragActive);
    EXPECT_EQ (probe.fired.joinIntoString (","), "drag,dragEnd");
}

TEST (GroupItemComponent, ADragEndThatDestroysTheRowIsSafe)
{
    auto row = std::make_unique<GroupItemComponent> (3, "Kick");
    row->onReorderDragStarted = [] (const juce::MouseEvent&) {};
    // This deletes the row while its own mouseUp is still running, so the row has to finish with
    // its drag state before the call and read no member after it.
    row->onReorderDragEnded = [&row] (const juce::MouseEvent&) { row.reset(); };
    row->mouseDown (groupsMouseEvent (*row, commandClick));
    const auto up = groupsMouseEvent (*row, 0);
    row->mouseUp (up); // ASan reports a use after free here when the row touches itself afterwards
    EXPECT_EQ (row, nullptr);
}

TEST (GroupItemComponent, RenameTrimsFallsBackToTheDefaultNameAndHonoursAVeto)
{
    struct Case
    {
        const char* typed;
        bool accept;
        const char* stored;
        // The new name handed to onNameChanged, which is asked even when it then refuses.
        const char* reported;
    };
    const Case cases[] = {
        { "  Snare Top  ", true, "Snare Top", "Snare Top" },
        { "   ", true, "Group 7", "Group 7" },
        { "", true, "Group 7", "Group 7" },
        { "Hat", false, "Kick", "Hat" },
    };
    for (const auto& c : cases)
    {
        // The number 7 supplies the default name, so three spaces and an empty text both become
        // "Group 7".
        GroupItemComponent row (7, "Kick");
        juce::StringArray asked;
        row.onNameChanged = [&] (const juce::String& oldName, const juce::String& newName)
        {
            asked.add (oldName + ">" + newName);
            // False refuses the rename: the callback hears of "Hat", but groupName and the label
            // both end up as "Kick".
            return c.accept;
        };
        // The synchronous notification makes the label report the change before setText returns,
        // so the checks below already see the result.
        row.getNameLabel().setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (row.groupName, juce::String (c.stored)) << c.typed;
        EXPECT_EQ (row.getNameLabel().getText(), juce::String (c.stored)) << c.typed;
        EXPECT_EQ (asked.joinIntoString ("|"), "Kick>" + juce::String (c.reported)) << c.typed;
    }
}

TEST (GroupItemComponent, SetGroupNameTrimsAndFiresNothing)
{
    GroupItemComponent row (4, "  ");
    EXPECT_EQ (row.groupName, "Group 4");
    bool asked = false;
    // The assignment records the call and also returns true, so a call would be accepted as well
    // as noticed.
    row.onNameChanged = [&] (const juce::String&, const juce::String&) { return asked = true; };
    row.setGroupName ("  Tom ");
    EXPECT_EQ (row.getNameLabel().getText(), "Tom");
    EXPECT_FALSE (asked);
}

TEST (GroupItemComponent, TwoTogglesGiveTwoReportsAndTheStartingState)
{
    GroupItemComponent row (1, "Kick");
    RowProbe probe (row);
    row.getEnableSwitch().triggerClick();
    // triggerClick only posts the click, so the message loop has to run, here for 20 ms, before
    // the row can change.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (row.enabled);
    row.getEnableSwitch().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (row.enabled);
    EXPECT_TRUE (row.getEnableSwitch().getToggleState());
    EXPECT_EQ (probe.fired.joinIntoString (","), "off,on");
}

TEST (GroupItemComponent, TheBadgeShowsOnGroupRowsWithAPositionAndNarrowsTheLabel)
{
    struct Case
    {
        bool lane;
        RoundRobinKind kind;
        int position;
        bool badge;
    };
    // A badge needs three things together: a row that is not a lane, a kind other than none, and a
    // position above 0.
    const Case cases[] = {
        { false, RoundRobinKind::sequential, 3, true },  { false, RoundRobinKind::random, 1, true },
        { false, RoundRobinKind::none, 3, false },       { false, RoundRobinKind::sequential, 0, false },
        { true, RoundRobinKind::sequential, 3, false },
    };
    for (const float scale : { 1.0f, 1.5f })
        for (const auto& c : cases)
        {
            GroupItemComponent row (1, "Kick");
            // These are set before setSize, because the layout decides from them whether to keep
            // room for the badge.
            row.isLane = c.lane;
            row.roundRobinKind = c.kind;
            row.roundRobinPosition = c.position;
            row.setUiScale (scale);
            row.setSize (300, 48);
            EXPECT_EQ (row.showsBadge(), c.badge);

            // pad, switch slot and label insets at this scale, half away from zero
            const auto r = [scale] (double n) { return std::max (1, (int) std::lround (n * scale)); };
            const auto indent = 1; // a level-0 row still indents by one pixel
            // With a badge at scale 1 this is 300 - 16 - 1 - 28 - 46 = 209, and the label gets 209
            // - 8 - 4 = 197. At 1.5 it is 300 - 24 - 1 - 42 - 69 = 164, and the label gets 164 -
            // 12 - 6 = 146; the indent stays at 1.
            const auto room = 300 - 2 * r (8) - indent - r (28) - (c.badge ? r (46) : 0);
            EXPECT_EQ (row.getNameLabel().getWidth(), room - r (8) - 2 * r (2)) << scale;
            EXPECT_EQ (row.getNameLabel().getX(), r (8) + indent + r (2)) << scale;
            if (c.badge)
            {
                // The badge slot lies directly left of the switch, 46 pixels wide at scale 1 and
                // 69 at 1.5.
                EXPECT_EQ (row.getBadgeBounds().getX(), row.getEnableSwitch().getX() - r (46));
            }
        }
}

TEST (GroupItemComponent, ScaleIsLimitedAndTheEditorIndentKeepsTwoPixels)
{
    GroupItemComponent row (1, "Kick");
    row.setUiScale (0.25f);
    EXPECT_FLOAT_EQ (row.uiScale, 0.5f);
    row.setUiScale (9.0f);
    EXPECT_FLOAT_EQ (row.uiScale, 2.0f);
    // Back to the lowest scale, where the minimum of two pixels for the editor indent matters.
    row.setUiScale (0.25f);
    row.setSize (200, 48);
    row.getNameLabel().showEditor();
    // A label has an editor only while it is being edited, so showEditor comes first and the
    // pointer is of use only until hideEditor.
    auto* editor = row.getNameLabel().getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getLeftIndent(), 2);
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xEB181818));
    EXPECT_EQ (editor->findColour (juce::TextEditor::focusedOutlineColourId),
               Theme::accentGroup.withAlpha ((juce::uint8) 0x94));
    // A press inside the open editor selects nothing.
    bool selected = false;
    row.onSelectRequested = [&] (const juce::MouseEvent&) { selected = true; };
    row.mouseDown (groupsMouseEvent (row, leftClick, { 10.0f, 10.0f }, editor));
    EXPECT_FALSE (selected);
    // True throws the editor's text away, so closing it does not rename the row.
    row.getNameLabel().hideEditor (true);
}

TEST (GroupItemComponent, EightStatesPaintTheirGradientAndTextColour)
{
    // Two pixels below the top centre (under the frame and its rim) the gradient's top colour shows (the frame only touches the edge rows).
    for (const bool selected : { false, true })
        for (const bool enabled : { true, false })
            for (const bool lane : { false, true })
            {
                GroupItemComponent row (1, juce::String (selected ? "Selected" : "Plain") + (enabled ? "" : " off")
                                               + (lane ? " lane" : " group"));
                row.selected = selected;
                row.enabled = enabled;
                row.isLane = lane;
                // The fields above were written directly, so the switch and the label colours are
                // brought into line with them before the row is painted.
                row.setEnabledSwitchState (enabled);
                row.updateLabelStyle();
                row.setSize (260, 48);
                const auto image = snapshot (row, juce::String (selected ? "selected" : "plain").toStdString()
                                                      + (enabled ? "_on" : "_off") + (lane ? "_lane" : "_group"));
                // The order is selected, lane, enabled, unlike the nesting of the loops, and
                // swapped bools would still compile.
                const auto [top, bottom] = GroupItemComponent::gradientColours (selected, lane, enabled);
                EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (image, 130, 2)), top, 4))
                    << hexArgb (argbAt (image, 130, 2)) << " want " << hexArgb (top.getARGB());

                const auto text = row.getNameLabel().findColour (juce::Label::textColourId);
                // Off comes first and gives one grey whatever else holds. Among enabled rows
                // selected is asked before lane, so a selected lane gets 0xFA and not 0xAD.
                const auto want = ! enabled ? juce::Colour (0xFF4D4D4D)
                                            : Theme::interfaceText.withAlpha ((juce::uint8) (selected ? 0xFA : lane ? 0xAD : 0xD6));
                EXPECT_EQ (text, want);
            }
    // The rule itself: the selected top is the group accent brightened; off rows are greyed and darkened.
    EXPECT_EQ (GroupItemComponent::gradientColours (true, false, true).first, Theme::accentGroup.brighter (0.12f));
    // The order of the steps matters: the accent is brightened, then greyed, then darkened.
    EXPECT_EQ (GroupItemComponent::gradientColours (true, false, false).first,
               brevont::ui::greyedAccent (Theme::accentGroup.brighter (0.12f)).darker (0.34f));
    EXPECT_EQ (GroupItemComponent::gradientColours (false, true, true).second, juce::Colour (0xFF0E0E0E));
}
TEST (GroupItemComponent, TheSwitchIsNamedForScreenReaders)
{
    // A button without a title of its own is announced by its text, which is its name.
    GroupItemComponent row (3, "Kick");
    // A JUCE button stores its component name and its text separately, and changing one leaves the
    // other as it was, so both are checked.
    EXPECT_EQ (row.getEnableSwitch().getName(), "Group on off");
    EXPECT_EQ (row.getEnableSwitch().getButtonText(), "Group on off");
}

} // namespace
} // namespace velmora::ui::test
