/*
 * Drives an integer box with synthetic mouse and key events and checks the value it ends on
 * together with the changes it reports. An IntegerBox hosts the control in a plain window
 * component and collects the onValueChange calls in order. Values set in code are not expected in
 * that list; drags, double clicks and typed entries are, provided the value really changes. Typed
 * entry goes through ValueEditDialog, and messages are pumped after its keys.
 */
#include "ui/groups/IntegerDragControl.h"

#include "ui/widgets/ValueEditDialog.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmora::ui::test
{
namespace
{
// The window is declared before the box, so the box is destroyed first, while its parent still
// exists. The change list belongs to this struct and can be read after the box is gone.
struct IntegerBox
{
    juce::Component window;
    std::unique_ptr<IntegerDragControl> box = std::make_unique<IntegerDragControl>();
    std::vector<int> changes;
    SyntheticMouse mouse;

    IntegerBox()
    {
        window.setSize (200, 400);
        box->setBounds (20, 200, 88, 28);
        window.addAndMakeVisible (*box);
        box->onValueChange = [this] (int v) { changes.push_back (v); };
    }

    // A test may end with the entry dialog still open. It is dismissed here, and messages are
    // pumped, while the box and the window still exist.
    ~IntegerBox()
    {
        if (auto* dialog = ValueEditDialog::getCurrent())
            dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        pumpMessages();
    }

    // Path values are offsets from the press point at y 10, not from the previous move: { -5, -10
    // } visits y 5 and y 0. Going up raises the number. The path must not be empty, as the release
    // reads its last entry.
    void drag (std::vector<int> path, int mods = 0)
    {
        mouse.press (*box, { 10, 10 }, mods);
        for (auto dy : path)
            mouse.drag ({ 10, 10.0f + (float) dy });
        mouse.release ({ 10, 10.0f + (float) path.back() });
    }

    // If no dialog opens, ASSERT_NE leaves only this helper and the calling test carries on.
    void type (const juce::String& text)
    {
        mouse.click (*box, { 10, 10 }, SyntheticMouse::right);
        auto* dialog = ValueEditDialog::getCurrent();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getEditor().getText(), juce::String (box->getValue()));
        dialog->getEditor().setText (text, false);
        dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages();
    }
};

TEST (IntegerDragControl, DragCountsFivePixelStepsAndFourteenWithShift)
{
    // Pixels are divided by 5, or by 14 with shift, and the rest is dropped: 13 / 14 gives no
    // step, 14 / 14 gives one, from 3 to 4. Down 20 pixels is 4 steps, and 3 - 4 = -1 is held at
    // the minimum, 1.
    const struct
    {
        int start;
        std::vector<int> path;
        int mods;
        std::vector<int> expected;
    } cases[] = {
        { 3, { -12 }, 0, { 5 } },               // 12 / 5 truncates to 2 steps
        { 3, { -4 }, 0, {} },                   // less than a step
        { 3, { -13 }, SyntheticMouse::shift, {} },
        { 3, { -14 }, SyntheticMouse::shift, { 4 } },
        { 3, { 20 }, 0, { 1 } },                // down to the minimum, then no further reports
        { 3, { 20, 30 }, 0, { 1 } },
        { 3, { -5, -10, -5 }, 0, { 4, 5, 4 } }, // measured from the press each time
    };
    for (const auto& c : cases)
    {
        IntegerBox f;
        f.box->setValue (c.start);
        f.drag (c.path, c.mods);
        EXPECT_EQ (f.changes, c.expected) << c.start << " / " << c.path.front();
    }
}

TEST (IntegerDragControl, DragNearTheTopStaysAtTheLargestInt)
{
    IntegerBox f;
    f.box->setValue (2147483640);
    // The start is 7 below the largest int, while the moves ask for 20 and then 38 steps, so a
    // plain int sum would overflow. Both moves end at the limit, hence a single report.
    f.drag ({ -100, -190 });
    EXPECT_EQ (f.box->getValue(), 2147483647);
    EXPECT_EQ (f.changes, (std::vector<int> { 2147483647 }));
}

TEST (IntegerDragControl, DoubleClickGoesToTheMinimumAndReportsOnlyAChange)
{
    IntegerBox f;
    // A new box already stands at its minimum, so there is nothing to report.
    f.mouse.doubleClick (*f.box, { 10, 10 });
    EXPECT_TRUE (f.changes.empty());
    f.box->setValue (9);
    f.mouse.doubleClick (*f.box, { 10, 10 });
    EXPECT_EQ (f.changes, (std::vector<int> { 1 }));

    // A range that lies below zero ends at its maximum.
    f.box->setRange (-10, -3);
    // The 1 left by the double click lies above the new range and is pulled to its nearer end.
    EXPECT_EQ (f.box->getValue(), -3);
}

TEST (IntegerDragControl, TypedEntrySaturatesAndIgnoresTextWithoutDigits)
{
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        { "12ab", 12 }, { "   ", 3 }, { "abc", 3 }, { "99999999999", 2147483647 }, { "-5", 1 }, { " 7 ", 7 },
    };
    for (const auto& c : cases)
    {
        IntegerBox f;
        f.box->setValue (3);
        f.type (c.text);
        EXPECT_EQ (f.box->getValue(), c.expected) << c.text;
        // An expected 3 means the text left the starting value alone, so nothing may be reported.
        EXPECT_EQ (f.changes.size(), c.expected == 3 ? 0u : 1u) << c.text;
    }
}

TEST (IntegerDragControl, DisabledOrGoneIgnoresTheUser)
{
    IntegerBox f;
    f.box->setValue (4);
    // Disabling the parent is enough: a JUCE component counts as enabled only while its parents
    // are too.
    f.window.setEnabled (false);
    f.drag ({ -50 });
    f.mouse.doubleClick (*f.box, { 10, 10 });
    EXPECT_TRUE (f.changes.empty());
    f.window.setEnabled (true);

    f.mouse.click (*f.box, { 10, 10 }, SyntheticMouse::right);
    auto* dialog = ValueEditDialog::getCurrent();
    ASSERT_NE (dialog, nullptr);
    dialog->getEditor().setText ("20", false);
    f.box.reset(); // the popup outlives the box: its commit does nothing
    if (auto* still = ValueEditDialog::getCurrent())
        still->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_TRUE (f.changes.empty());
}

TEST (IntegerDragControl, MixedShowsMulUntilTheValueIsSet)
{
    IntegerBox f;
    f.box->setValue (5);
    f.box->setShowsMixed (true);
    EXPECT_EQ (f.box->getShownText(), "MUL");
    // The number stays 5, yet setting it must still clear the mixed state.
    f.box->setValue (5);
    EXPECT_EQ (f.box->getShownText(), "5");
    f.box->setShowsMixed (true);
    f.mouse.doubleClick (*f.box, { 10, 10 }); // a user change clears it too
    EXPECT_FALSE (f.box->showsMixed());
    EXPECT_EQ (f.changes, (std::vector<int> { 1 }));
}
} // namespace
} // namespace velmora::ui::test
