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
TEST (ValueEditDialog, CompactPlacementBesideTheAnchorStaysInsideTheWindow)
{
    struct Case
    {
        juce::Rectangle<int> anchor;
        bool fromBounds;
        int windowWidth, windowHeight;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        { { 100, 50, 60, 20 }, false, 1000, 700, { 164, 47, 76, 26 } }, // right of the anchor
        { { 900, 50, 60, 20 }, false, 1000, 700, { 820, 47, 76, 26 } }, // no room on the right: left
        { { 2, 2, 4, 4 }, false, 60, 60, { 6, 6, 76, 26 } },            // neither side: the margin
        { { 100, 50, 300, 20 }, true, 1000, 700, { 404, 47, 220, 26 } }, // wide bounds: at most 220
        { { 100, 50, 100, 20 }, true, 1000, 700, { 204, 47, 100, 26 } },
        { { 100, 50, 40, 20 }, true, 1000, 700, { 144, 47, 76, 26 } },   // at least 76
        { { 100, 680, 60, 20 }, false, 1000, 700, { 164, 668, 76, 26 } }, // low anchor: lifted
        // A window smaller than the field: x and y would be negative.
        { { 10, 5, 10, 10 }, false, 30, 20, { 0, 6, 76, 26 } },
        { { 10, 15, 10, 10 }, false, 30, 20, { 0, 0, 76, 26 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ValueEditDialog::compactPlacement (c.anchor, c.fromBounds, c.windowWidth, c.windowHeight), c.expected)
            << c.anchor.toString() << " in " << c.windowWidth << " x " << c.windowHeight;
}

/** A window-like top-level component with an anchor in it, and the outcomes of the popups it opens. */
struct ValueEditDialogPopup : ::testing::Test
{
    ValueEditDialogPopup()
    {
        window->setSize (1000, 700);
        window->addAndMakeVisible (holder);
        holder.setBounds (50, 40, 400, 300);
        holder.addAndMakeVisible (anchor);
        anchor.setBounds (50, 10, 60, 20);
        window->addAndMakeVisible (elsewhere);
        elsewhere.setBounds (600, 400, 100, 40);
    }

    ~ValueEditDialogPopup() override
    {
        if (auto* open = ValueEditDialog::getCurrent())
            delete open;
        pumpMessages (10);
    }

    ValueEditDialog* open (const juce::String& initial, ValueEditDialog::Validator validator = {},
                           juce::Rectangle<int> bounds = {})
    {
        ValueEditDialog::showFor (
            anchor, "Move to", initial, [this] (const juce::String& t) { commits.push_back (t); },
            [this] { ++cancels; }, bounds, std::move (validator));
        return ValueEditDialog::getCurrent();
    }

    static void press (ValueEditDialog& dialog, int key, int mods = 0)
    {
        dialog.keyPressed (juce::KeyPress (key, juce::ModifierKeys (mods), 0));
    }

    std::unique_ptr<juce::Component> window = std::make_unique<juce::Component>();
    juce::Component holder, anchor, elsewhere;
    std::vector<juce::String> commits;
    int cancels = 0;
    SyntheticMouse mouse;
};

TEST_F (ValueEditDialogPopup, CompactFormSitsBesideTheAnchorInTheTopLevelComponent)
{
    auto* dialog = open ("25%");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getParentComponent(), window.get());
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (164, 47, 76, 26)); // anchor at (100, 50) in the window
    EXPECT_EQ (dialog->getEditor().getBounds(), juce::Rectangle<int> (1, 1, 74, 24));
    EXPECT_FALSE (dialog->getTitleLabel().isVisible());
    EXPECT_FALSE (dialog->isArmed());
    pumpMessages();
    EXPECT_TRUE (dialog->isArmed());
    EXPECT_TRUE (dialog->isListeningForOutsideClicks());
    snapshot (*dialog);
}

TEST_F (ValueEditDialogPopup, CommitsTheTrimmedTextOnReturnAndDeletesItselfLater)
{
    auto* dialog = open ("1");
    dialog->getEditor().setText ("  42 \t", false);
    juce::Component::SafePointer<ValueEditDialog> safe (dialog);

    press (*dialog, juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE (commits.empty()) << "Shift+Return is not a commit";

    press (*dialog, juce::KeyPress::returnKey);
    ASSERT_EQ (commits, std::vector<juce::String> { "42" });
    EXPECT_TRUE (dialog->isClosing());
    EXPECT_EQ (ValueEditDialog::getCurrent(), nullptr);

    press (*dialog, juce::KeyPress::escapeKey);
    EXPECT_EQ (cancels, 0) << "a closing popup runs no further callback";
    ASSERT_NE (safe, nullptr);
    pumpMessages();
    EXPECT_EQ (safe, nullptr);
}

TEST_F (ValueEditDialogPopup, EscapeAndTheCancelButtonCancelOnce)
{
    auto* dialog = open ("1");
    press (*dialog, juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier);
    EXPECT_EQ (cancels, 0);
    press (*dialog, juce::KeyPress::escapeKey);
    press (*dialog, juce::KeyPress::escapeKey);
    EXPECT_EQ (cancels, 1);
    EXPECT_TRUE (commits.empty());
}

TEST_F (ValueEditDialogPopup, NumericFormRejectsWhatTheValidatorRefusesAndStaysOpen)
{
    auto* dialog = open ("7", [] (const juce::String& t) { return t.getIntValue() <= 16; });
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (360, 290, 280, 120));
    EXPECT_TRUE (dialog->getTitleLabel().isVisible());
    EXPECT_EQ (dialog->getTitleLabel().getText(), "Move to");
    EXPECT_EQ (dialog->getTitleLabel().getBounds(), juce::Rectangle<int> (12, 12, 256, 24));
    EXPECT_EQ (dialog->getEditor().getBounds(), juce::Rectangle<int> (12, 40, 256, 28));
    EXPECT_EQ (dialog->getCancelButton().getBounds(), juce::Rectangle<int> (12, 78, 120, 30));
    EXPECT_EQ (dialog->getMoveButton().getBounds(), juce::Rectangle<int> (140, 78, 128, 30));
    pumpMessages();

    // Letters and a tenth digit cannot be typed.
    auto& editor = dialog->getEditor();
    editor.setText ({}, false);
    editor.insertTextAtCaret ("12a34567890");
    EXPECT_EQ (editor.getText(), "123456789");

    editor.setText ("99", false);
    dialog->getMoveButton().triggerClick();
    pumpMessages();
    EXPECT_TRUE (commits.empty());
    EXPECT_EQ (cancels, 0);
    EXPECT_FALSE (dialog->isClosing());
    EXPECT_EQ (ValueEditDialog::getCurrent(), dialog);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), juce::Colour (ValueEditDialog::rejectedOutline));
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 2));

    // Focus loss never commits the numeric form.
    editor.onFocusLost();
    EXPECT_TRUE (commits.empty());
    snapshot (*dialog, "rejected");

    editor.setText ("12", false);
    dialog->getMoveButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (commits, std::vector<juce::String> { "12" });
}

TEST_F (ValueEditDialogPopup, ASecondPopupCancelsTheFirstOnce)
{
    auto* first = open ("1");
    juce::Component::SafePointer<ValueEditDialog> firstSafe (first);
    auto* second = open ("2");
    EXPECT_NE (first, second);
    EXPECT_EQ (cancels, 1);
    EXPECT_TRUE (first->isClosing());
    EXPECT_EQ (ValueEditDialog::getCurrent(), second);
    pumpMessages();
    EXPECT_EQ (firstSafe, nullptr);
    EXPECT_EQ (cancels, 1);
    press (*second, juce::KeyPress::returnKey);
    EXPECT_EQ (commits, std::vector<juce::String> { "2" });
    EXPECT_EQ (cancels, 1);
}

TEST_F (ValueEditDialogPopup, OutsideClicksCountOnlyOnceArmedAndAlwaysCancel)
{
    auto* dialog = open ("0.5");

    // The click that opened the popup arrives before the posted focus step: not yet listening.
    EXPECT_FALSE (dialog->isListeningForOutsideClicks());
    dialog->getEditor().onFocusLost();
    EXPECT_TRUE (commits.empty()) << "not armed yet";
    pumpMessages();
    ASSERT_TRUE (dialog->isArmed());

    // A click on the popup itself keeps it open.
    dialog->mouseDown (mouse.event (dialog->getEditor(), { 5, 5 }, SyntheticMouse::left));
    EXPECT_EQ (cancels, 0);

    // A click elsewhere moves the focus (focus lost while the button is down) before the global listener
    // hears it: it still cancels and does not commit.
    mouse.press (elsewhere, { 10, 10 });
    dialog->getEditor().onFocusLost();
    dialog->mouseDown (mouse.event (elsewhere, { 10, 10 }, SyntheticMouse::left));
    mouse.release ({ 10, 10 });
    EXPECT_TRUE (commits.empty());
    EXPECT_EQ (cancels, 1);
    EXPECT_FALSE (dialog->isListeningForOutsideClicks());
}

TEST_F (ValueEditDialogPopup, FocusMovedWithoutAClickCommitsTheCompactForm)
{
    auto* dialog = open ("0.5");
    pumpMessages();
    dialog->getEditor().setText ("0.75 ", false);
    dialog->getEditor().onFocusLost();
    EXPECT_EQ (commits, std::vector<juce::String> { "0.75" });
}

TEST_F (ValueEditDialogPopup, DeletingTheWindowClosesThePopupWithoutCallbacks)
{
    open ("1");
    juce::Component::SafePointer<ValueEditDialog> safe (ValueEditDialog::getCurrent());
    window.reset();
    EXPECT_EQ (safe, nullptr);
    EXPECT_EQ (ValueEditDialog::getCurrent(), nullptr);
    pumpMessages(); // the posted focus step finds nothing
    EXPECT_EQ (cancels, 0);
    EXPECT_TRUE (commits.empty());
}
} // namespace
} // namespace velmora::ui::test
