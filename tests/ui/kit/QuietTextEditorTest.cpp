/*
 * Compares QuietTextEditor with the toolkit's plain text editor on two side effects: the
 * desktop-wide pointer poll and the caret component. The field must never start the poll, and must
 * own a caret only between focusGained and focusLost, which the test calls directly instead of
 * moving real focus.
 */
#include "ui/kit/QuietTextEditor.h"

#include "tests/ui/support/DesktopPointerPoll.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
// Searches all levels, because the caret need not be a direct child of the field.
int caretsIn (juce::Component& parent)
{
    int found = 0;
    for (auto* child : parent.getChildren())
        found += (dynamic_cast<juce::CaretComponent*> (child) != nullptr ? 1 : 0) + caretsIn (*child);
    return found;
}

TEST (QuietTextEditor, LeavesTheDesktopPointerPollAloneAndHasACaretOnlyWhileFocused)
{
    // A poll already running would make the later checks meaningless, so the test stops here.
    ASSERT_FALSE (desktopPollsThePointer()) << "a desktop-wide mouse listener was left registered";
    {
        // The toolkit's own field starts the poll for as long as it exists, and keeps a caret.
        juce::TextEditor plain;
        EXPECT_TRUE (desktopPollsThePointer());
        EXPECT_EQ (caretsIn (plain), 1);
    }
    EXPECT_FALSE (desktopPollsThePointer());

    QuietTextEditor field;
    field.setSize (200, 24);
    field.setText ("strings");
    // Set while no caret component exists; the insertion below shows that the position outlives
    // it.
    field.setCaretPosition (3);
    EXPECT_FALSE (desktopPollsThePointer());
    EXPECT_EQ (caretsIn (field), 0) << "a field without the focus blinks a caret";

    field.focusGained (juce::Component::focusChangedByMouseClick);
    EXPECT_EQ (caretsIn (field), 1) << "the focused field shows no caret";
    field.insertTextAtCaret ("!");
    EXPECT_EQ (field.getText(), "str!ings") << "the caret is where it was put";
    field.focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_EQ (caretsIn (field), 0);
    EXPECT_FALSE (desktopPollsThePointer());
}
} // namespace
} // namespace velmora::ui::test
