#include "ui/widgets/ValueEditDialog.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::ui::test
{
namespace
{
// In a real window a click moves the keyboard focus before the global mouse listeners hear it. A click
// on another focusable field must still cancel the popup, not commit it through the focus loss; a
// click on the popup's own field keeps it open.
TEST (ValueEditDialogDisplay, AClickOnAnotherFieldCancelsInsteadOfCommitting)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display to open a window on";

    juce::Component content;
    content.setSize (400, 200);
    juce::Label anchor;
    anchor.setBounds (20, 20, 60, 20);
    content.addAndMakeVisible (anchor);
    juce::TextEditor otherField;
    otherField.setBounds (200, 120, 150, 30);
    content.addAndMakeVisible (otherField);

    content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    content.setVisible (true);
    content.toFront (true);
    pumpMessages (150);
    auto* peer = content.getPeer();
    ASSERT_NE (peer, nullptr);

    int commits = 0, cancels = 0;
    ValueEditDialog::showFor (anchor, "Value", "25%", [&] (const juce::String&) { ++commits; }, [&] { ++cancels; });
    juce::Component::SafePointer<ValueEditDialog> dialog (ValueEditDialog::getCurrent());
    ASSERT_NE (dialog, nullptr);
    pumpMessages (100);
    ASSERT_TRUE (dialog->isArmed());

    // Clicks land on the popup's own field first: it stays open and keeps the focus.
    SyntheticMouse::clickThroughPeer (*peer, dialog->getBounds().getCentre().toFloat());
    pumpMessages (30);
    EXPECT_EQ (commits + cancels, 0);
    ASSERT_NE (dialog, nullptr);
    snapshot (content, "open");

    // Then on the other field, which takes the keyboard focus.
    SyntheticMouse::clickThroughPeer (*peer, otherField.getBounds().getCentre().toFloat());
    pumpMessages (100);
    EXPECT_TRUE (otherField.hasKeyboardFocus (true)) << "the click moved the focus";
    EXPECT_EQ (commits, 0);
    EXPECT_EQ (cancels, 1);
    EXPECT_EQ (dialog, nullptr) << "deleted after closing";

    content.removeFromDesktop();
}
} // namespace
} // namespace velmora::ui::test
