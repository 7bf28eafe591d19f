/*
 * Drives the modal dialog through its confirmation, message, waiting and three-choice forms and
 * checks visibility, geometry, actions and painted pixels. Each test puts a dialog over a parent
 * of known size, shows a form, then clicks a button through the message queue or renders the
 * parent to an image. Layout and colour flags are set after the show call, because showing and
 * hiding reset flags, and a layout flag needs a following resized() to take effect. Expected
 * rectangles are exact pixels, so a change to the dialog's sizes, paddings or rounding has to be
 * carried into these numbers.
 */
#include "ui/dialogs/SfzConfirmDialog.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/Snapshot.h"
#include "ui/kit/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;
using Button = SfzConfirmDialog::DialogButton;

/** The dialog over an editor-sized parent, as the editor holds it. */
struct Fixture
{
    // The default width of 1500 is the one at which the dialog's scale is exactly 1, so tests that
    // use it can state unscaled pixel sizes.
    explicit Fixture (int width = 1500, int height = 900)
    {
        editor.setSize (width, height);
        // addChildComponent leaves the dialog hidden, unlike addAndMakeVisible, so a visible
        // dialog in a test is the result of a show call.
        editor.addChildComponent (dialog);
        // The dialog covers the whole parent from the origin, so its panel and button rectangles
        // are also parent coordinates and can be used directly on an image of the parent.
        dialog.setBounds (editor.getLocalBounds());
    }
    // Posts the click and then runs the message loop, so the button's action has finished before
    // the caller's next expectation. Without the pump, the checks would see the state from before
    // the click.
    void click (Button& b)
    {
        b.triggerClick(); // delivered through the message queue, as a real click's
        pumpMessages (20);
    }
    // Declared before the dialog so that it is destroyed after it: the child detaches from a
    // parent that still exists.
    juce::Component editor;
    SfzConfirmDialog dialog;
};

TEST (SfzConfirmDialog, ConfirmationWithAndWithoutCancel)
{
    Fixture f;
    // Collects the names of the actions that ran, in order, so that an action run twice or by the
    // wrong button shows up as well as a missing one.
    std::vector<std::string> ran;
    // An empty cancel text asks for a form with no cancel button. Only the length counts, as the
    // later case with three blanks shows.
    f.dialog.show ("Delete group", "Delete \"Pads\"?", "Delete", "", [&] { ran.push_back ("confirm"); });
    EXPECT_TRUE (f.dialog.isVisible());
    EXPECT_FALSE (f.dialog.getCancelButton().isVisible());
    EXPECT_FALSE (f.dialog.getSecondaryButton().isVisible());
    const auto panel = f.dialog.getPanelBounds();
    // The panel is centred: (1500 - 420) / 2 = 540 and (900 - 194) / 2 = 353.
    EXPECT_EQ (panel, juce::Rectangle<int> (540, 353, 420, 194));
    // The right edge is 824 + 112 = 936, which is 24 inside the panel's 960. The bottom is 495 +
    // 34 = 529, which is 18 above the panel's 547.
    EXPECT_EQ (f.dialog.getConfirmButton().getBounds(), juce::Rectangle<int> (824, 495, 112, 34)) << "at the right end";
    f.dialog.cancel(); // no cancel button: nothing happens
    EXPECT_TRUE (f.dialog.isVisible());
    EXPECT_TRUE (ran.empty());
    f.click (f.dialog.getConfirmButton());
    EXPECT_EQ (ran, (std::vector<std::string>{ "confirm" }));
    EXPECT_FALSE (f.dialog.isVisible());

    // A cancel text of blanks shows a blank cancel button left of confirm.
    f.dialog.show ("Replace", "Replace the file?", "Replace", "   ", [&] { ran.push_back ("replace"); });
    EXPECT_TRUE (f.dialog.getCancelButton().isVisible());
    EXPECT_EQ (f.dialog.getCancelButton().getButtonText(), "   ");
    // Cancel ends at 702 + 112 = 814, leaving a gap of 10 before confirm at 824.
    EXPECT_EQ (f.dialog.getCancelButton().getBounds(), juce::Rectangle<int> (702, 495, 112, 34));
    f.click (f.dialog.getCancelButton());
    EXPECT_FALSE (f.dialog.isVisible());
    EXPECT_EQ (ran.size(), 1u) << "cancel without an action runs nothing";

    // Compact: confirm 200, cancel 92, smaller panel and padding.
    f.dialog.show ("Save", "Save changes?", "Save", "Cancel", {});
    // Set after show() and followed by resized(), since writing the flag does not lay anything out
    // by itself.
    f.dialog.compactLayout = true;
    f.dialog.resized();
    EXPECT_EQ (f.dialog.getPanelBounds(), juce::Rectangle<int> (545, 373, 410, 154));
    EXPECT_EQ (f.dialog.getConfirmButton().getWidth(), 200);
    EXPECT_EQ (f.dialog.getCancelButton().getWidth(), 92);
    // The panel ends at 373 + 154 = 527 and the button at 514, so the compact bottom padding is 13
    // where the normal form has 18.
    EXPECT_EQ (f.dialog.getConfirmButton().getBounds().getBottom(), 373 + 154 - 13);
}

TEST (SfzConfirmDialog, MessageWaitingAndChoiceForms)
{
    Fixture f;
    int confirms = 0, seconds = 0, cancels = 0;
    // This form is replaced while still open and without an answer, so its confirm action must be
    // dropped, not kept for the next form's button.
    f.dialog.show ("First", "Dropped", "OK", "Cancel", [&] { ++confirms; });
    f.dialog.showMessage ("Export finished", "Exported 12 samples.", "OK");
    EXPECT_FALSE (f.dialog.getCancelButton().isVisible());
    f.click (f.dialog.getConfirmButton());
    EXPECT_FALSE (f.dialog.isVisible());
    EXPECT_EQ (confirms, 0) << "the replaced action never runs; a message's button only hides";

    f.dialog.showWaiting ("Loading", "Waiting for held keys to be released...", "Cancel", [&] { ++cancels; });
    EXPECT_TRUE (f.dialog.waiting);
    EXPECT_FALSE (f.dialog.getConfirmButton().isVisible());
    EXPECT_TRUE (f.dialog.getCancelButton().isVisible());
    // With confirm hidden, cancel moves to the right end instead of keeping its place to the left
    // of it: 960 - 24 = 936.
    EXPECT_EQ (f.dialog.getCancelButton().getRight(), f.dialog.getPanelBounds().getRight() - 24);
    f.click (f.dialog.getCancelButton());
    EXPECT_EQ (cancels, 1);
    EXPECT_FALSE (f.dialog.isVisible());
    EXPECT_FALSE (f.dialog.waiting) << "hiding clears the flags";

    // The three labels come in the order confirm, secondary, cancel, and the two actions belong to
    // the first two. Cancel has no action here.
    f.dialog.showChoice ("Unsaved changes", "Save before closing?", "Save", "Discard", "Cancel", [&] { ++confirms; },
                         [&] { ++seconds; });
    auto& c = f.dialog.getConfirmButton();
    auto& s = f.dialog.getSecondaryButton();
    auto& x = f.dialog.getCancelButton();
    // The choice form fills from the right with cancel first, unlike the two-button form, where
    // confirm takes the right end. With widths of 96 and gaps of 10, the left edges are 840, 734
    // and 628.
    EXPECT_EQ (x.getBounds(), juce::Rectangle<int> (840, 495, 96, 34));
    EXPECT_EQ (s.getBounds(), juce::Rectangle<int> (734, 495, 96, 34));
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (628, 495, 96, 34));
    f.click (s);
    EXPECT_EQ (seconds, 1);
    EXPECT_EQ (confirms, 0);
    EXPECT_FALSE (f.dialog.isVisible());
}

// Guards the order inside the dialog's button handling: the old form has to be closed and its
// state cleared before the action runs. Hiding after the action would close the form that the
// action has just opened.
TEST (SfzConfirmDialog, AnActionMayShowTheDialogAgain)
{
    Fixture f;
    f.dialog.show ("Import", "Import now?", "Import", "Cancel", [&] {
        f.dialog.showMessage ("Import failed", "The file could not be read.", "OK");
    });
    // Marked on the first form only, to prove that the message shown from within the action does
    // not inherit the red button.
    f.dialog.getConfirmButton().destructive = true;
    f.click (f.dialog.getConfirmButton());
    EXPECT_TRUE (f.dialog.isVisible());
    EXPECT_EQ (f.dialog.getTitle(), "Import failed");
    EXPECT_FALSE (f.dialog.getConfirmButton().destructive) << "every show clears it";

    // The same re-entry by way of the cancel button, whose action replaces one waiting form with
    // another. The new title tells the second form from a first one that never closed.
    f.dialog.showWaiting ("Wait", "...", "Stop", [&] { f.dialog.showWaiting ("Wait again", "...", "Stop", {}); });
    f.click (f.dialog.getCancelButton());
    EXPECT_TRUE (f.dialog.isVisible());
    EXPECT_EQ (f.dialog.getTitle(), "Wait again");
}

// The scale is the width divided by 1500, held between 0.75 and 1.5. The panel's size follows that
// scale until the parent becomes too small for it.
TEST (SfzConfirmDialog, ScaleFollowsTheWidthWithinLimitsAndThePanelHeightIsCapped)
{
    struct Case
    {
        int width;
        float scale;
        int panelWidth, panelHeight;
    };
    // For 1800 the scale is 1.2, so the panel is 420 * 1.2 = 504 wide and 194 * 1.2 = 232.8,
    // rounded to 233, high. For 1000 the quotient 0.667 is raised to 0.75, which gives 315 by
    // 145.5, rounded to 146.
    const Case cases[] = {
        { 1000, 0.75f, 315, 146 }, { 1125, 0.75f, 315, 146 }, { 1500, 1.0f, 420, 194 },
        { 1800, 1.2f, 504, 233 },  { 2250, 1.5f, 630, 291 },  { 3000, 1.5f, 630, 291 },
        { 300, 0.75f, 300 - 30, 146 }, // narrower than the panel: W - R(40)
    };
    for (const auto& c : cases)
    {
        // A height of 1000 is far above the tallest panel in the table, 291, so the height cap
        // plays no part in these cases.
        Fixture f (c.width, 1000);
        f.dialog.showMessage ("Title", "Message", "OK");
        SCOPED_TRACE (c.width);
        EXPECT_FLOAT_EQ (f.dialog.getScale(), c.scale);
        EXPECT_EQ (f.dialog.getPanelBounds().getWidth(), c.panelWidth);
        EXPECT_EQ (f.dialog.getPanelBounds().getHeight(), c.panelHeight);
    }

    // Only 200 pixels high, so the thirty repeated sentences need more room than the panel may
    // take and the cap decides the height.
    Fixture low (1500, 200);
    low.dialog.showMessage ("Title", juce::String::repeatedString ("A long line of text. ", 30), "OK");
    EXPECT_EQ (low.dialog.getPanelBounds().getHeight(), 200 - 60);
    low.dialog.longMessage = true;
    low.dialog.resized();
    // The long form widens the panel to 760 but keeps the capped height of 140. Centring gives x =
    // (1500 - 760) / 2 = 370 and y = (200 - 140) / 2 = 30.
    EXPECT_EQ (low.dialog.getPanelBounds(), juce::Rectangle<int> (370, 30, 760, 140));
    EXPECT_TRUE (low.dialog.getPanelBounds().contains (low.dialog.getMessageArea()));
    // Nothing of the message is drawn below the panel.
    const auto image = paintSnapshot (low.editor);
    // The panel ends at 170, so row 173 is sampled, clear of the outline. Text running over would
    // make some pixel differ from the first one in the row.
    const auto below = low.dialog.getPanelBounds().getBottom() + 3;
    for (int x = 0; x < image.getWidth(); x += 3)
        ASSERT_EQ (image.getPixelAt (x, below), image.getPixelAt (0, below)) << x;
}

// Accepts light, nearly neutral pixels. The limit of 24 between red and green keeps this test and
// isDestructiveText from ever matching the same pixel, since that one needs a difference above 70.
bool isText (juce::Colour c)
{
    return c.getBrightness() > 0.45f && std::abs (c.getRed() - c.getGreen()) < 24;
}

bool isDestructiveText (juce::Colour c)
{
    return c.getRed() > 120 && c.getRed() > c.getGreen() + 70;
}

// The alpha is forced to opaque first, so the comparison with the accent depends on the colour
// channels alone. The tolerance of 40 leaves room for blended edge pixels.
bool isTealOutline (juce::Colour c)
{
    return nearlyEqual (c.withAlpha ((juce::uint8) 0xFF), Theme::accentPrimary, 40);
}

TEST (SfzConfirmDialog, EachFormDrawsItsPanelTextsAndOnlyItsButtons)
{
    // The three button flags state exactly which buttons must be visible, and destructive says
    // whether red may appear anywhere in the image.
    struct Case
    {
        const char* name;
        int width, height;
        std::function<void (SfzConfirmDialog&)> show;
        bool confirm, secondary, cancel, destructive;
    };
    const Case cases[] = {
        { "confirm_destructive", 1500, 500,
          [] (SfzConfirmDialog& d) {
              d.show ("Delete group", "Delete the group \"Strings Legato\" and its 24 regions?", "Delete", "Cancel", [] {});
              d.getConfirmButton().destructive = true;
          },
          true, false, true, true },
        { "message", 1500, 500,
          [] (SfzConfirmDialog& d) { d.showMessage ("Export finished", "The instrument and 128 samples were written.", "OK"); },
          true, false, false, false },
        { "waiting", 1500, 500,
          [] (SfzConfirmDialog& d) { d.showWaiting ("Loading", "Release the held keys to load the instrument.", "Cancel", [] {}); },
          false, false, true, false },
        { "choice", 1500, 500,
          [] (SfzConfirmDialog& d) {
              d.showChoice ("Unsaved changes", "Save the changes to \"Piano.sfz\" before loading another instrument?",
                            "Save", "Don't Save", "Cancel", [] {}, [] {});
          },
          true, true, true, false },
        { "compact_scale_075", 1000, 400,
          [] (SfzConfirmDialog& d) {
              d.show ("Save", "Save changes?", "Save and Continue", "Cancel", [] {});
              d.compactLayout = true;
              d.resized();
          },
          true, false, true, false },
        { "long_message_scale_15", 2400, 900,
          [] (SfzConfirmDialog& d) {
              d.showMessage ("Import warnings", juce::String::repeatedString ("Region 12: unsupported opcode \"xfin_lokey\" was ignored.\n", 14), "OK");
              d.longMessage = true;
              d.resized();
          },
          true, false, false, false },
    };
    // Each case gets a new fixture, so flags and texts from one form cannot reach the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f (c.width, c.height);
        c.show (f.dialog);
        const auto image = snapshot (f.editor, c.name);
        const auto panel = f.dialog.getPanelBounds();
        const auto message = f.dialog.getMessageArea();
        // The title's area is derived as the strip between the panel's top and the message's top,
        // with the message's left edge and width.
        const auto title = juce::Rectangle<int> (message.getX(), panel.getY(), message.getWidth(), message.getY() - panel.getY());

        // Only the four leftmost columns are counted. A panel 194 high needs more than 97 teal
        // pixels there, which a few stray accent pixels cannot supply.
        EXPECT_GT (countPixels (image, panel.withWidth (4), isTealOutline), panel.getHeight() / 2) << "the panel's outline";
        EXPECT_GT (countPixels (image, title, isText), 20) << "the title";
        EXPECT_GT (countPixels (image, message, isText), 20) << "the message";

        juce::Array<juce::Rectangle<int>> shown;
        const std::pair<Button*, bool> buttons[] = { { &f.dialog.getConfirmButton(), c.confirm },
                                                     { &f.dialog.getSecondaryButton(), c.secondary },
                                                     { &f.dialog.getCancelButton(), c.cancel } };
        for (const auto& [button, isShown] : buttons)
        {
            SCOPED_TRACE (button->getButtonText());
            ASSERT_EQ (button->isVisible(), isShown);
            if (isShown)
            {
                EXPECT_TRUE (panel.contains (button->getBounds()));
                // A destructive label is red and fails isText, so either colour counts as a label.
                EXPECT_GT (countPixels (image, button->getBounds(),
                                        [] (juce::Colour p) { return isText (p) || isDestructiveText (p); }),
                           10)
                    << "its label";
                // Remembered for the check below: a hidden button may still hold bounds that
                // overlap a visible one, whose label would then be counted by mistake.
                shown.add (button->getBounds());
            }
        }
        // A hidden button leaves no label where it stood.
        for (const auto& [button, isShown] : buttons)
            if (! isShown && ! button->getBounds().isEmpty() &&
                std::none_of (shown.begin(), shown.end(), [&] (auto r) { return r.intersects (button->getBounds()); }))
                EXPECT_EQ (countPixels (image, button->getBounds(), isText), 0) << button->getButtonText();

        // Counted over the whole image, so red in the title, the message or another button also
        // fails a form that is not destructive.
        const auto red = countPixels (image, image.getBounds(), isDestructiveText);
        if (c.destructive)
            EXPECT_GT (countPixels (image, f.dialog.getConfirmButton().getBounds(), isDestructiveText), 10);
        else
            EXPECT_EQ (red, 0) << "only a destructive action is drawn red";
    }
}
} // namespace
} // namespace velmora::ui::test
