/*
 * Drives the main view's space-bar audition, its key handling and the painting of the library
 * frame, the dimmed groups column and the toasts. The input tests change the fixture's space flag,
 * let the view hear the key-state change, and count the start and stop callbacks in the recorder.
 * A started audition has to be matched by one stop, whether the key is released, the view is
 * hidden or the view is destroyed. The snapshot tests paint the view into an image and compare
 * single pixels with theme colours or with a second painting.
 */
#include "tests/ui/mainview/MainViewInputFixture.h"
#include "tests/ui/support/Snapshot.h"
#include "ui/kit/Theme.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
using View = MainView::ContentView;
using brevont::ui::Theme;

TEST_F (MainViewInputTest, HoldingSpaceAuditionsTheFocusedRegionOnceAndReleasingStopsItOnce)
{
    // The return value tells whether the view used the event. Only the change from up to down
    // counts, so a repeat while the audition runs returns false and starts nothing. The release
    // follows the same rule.
    EXPECT_TRUE (space (true));
    EXPECT_FALSE (space (true)); // key repeat
    EXPECT_FALSE (view->keyStateChanged (true)); // another key while space is held
    ASSERT_EQ (recorder->count ("onAuditionRegion"), 1);
    // The fixture's rows carry the indices 10, 11 and 12, and 11 is focused. The callback gets
    // that row's whole state, not just its number.
    EXPECT_EQ (recorder->last ("onAuditionRegion").argument<RegionEditState> (0).regionIndex, 11);
    EXPECT_EQ (view->getSelectedRegionIndex(), 11);
    EXPECT_TRUE (view->isRegionAuditionActive());

    EXPECT_TRUE (space (false));
    EXPECT_FALSE (space (false));
    EXPECT_EQ (recorder->count ("onStopAudition"), 1);
    EXPECT_FALSE (view->isRegionAuditionActive());

    EXPECT_TRUE (space (true)); // a new press, a new audition
    EXPECT_EQ (recorder->count ("onAuditionRegion"), 2);
}

TEST_F (MainViewInputTest, WithoutAFocusedRegionOrStartCallbackTheSpaceIsTakenSilently)
{
    auto& table = view->getEditorPanel().getRegionEditTable();
    // The press returns true so that the space does not travel on to other components, yet no
    // audition starts. The release therefore has nothing to stop and returns false.
    for (const auto focused : { -1, 42 }) // none, and one no row carries
    {
        table.selectionState.primaryRegionIndex = focused;
        EXPECT_TRUE (space (true));
        EXPECT_FALSE (space (false));
    }
    table.selectionState.primaryRegionIndex = 11;
    view->onAuditionRegion = nullptr;
    EXPECT_TRUE (space (true));
    EXPECT_FALSE (view->isRegionAuditionActive());
    // The selected region stays at -1, since only an audition that really starts moves it, as the
    // test above shows with 11.
    EXPECT_EQ (view->getSelectedRegionIndex(), -1);
    EXPECT_TRUE (recorder->getCalls().empty());
}

TEST_F (MainViewInputTest, AnAuditionStopsWhenTheViewIsHiddenOrDestroyed)
{
    // JUCE reports a visibility change only when the flag differs, so the view has to be visible
    // before hiding it can stop the audition.
    view->setVisible (true);
    space (true);
    view->setVisible (false);
    EXPECT_EQ (recorder->count ("onStopAudition"), 1);
    EXPECT_FALSE (view->isRegionAuditionActive());
    EXPECT_FALSE (space (false)) << "the release finds nothing left to stop";

    view->setVisible (true);
    space (true);
    int stops = 0;
    // The counter replaces the recorder's stop callback before the recorder is destroyed. The
    // view's destructor then calls the counter, and the single stop counted is the one made for
    // the second audition.
    view->onStopAudition = [&stops] { ++stops; };
    recorder.reset();
    view.reset();
    EXPECT_EQ (stops, 1);
}

TEST_F (MainViewInputTest, KeysTheViewKeepsAndThoseItPassesOn)
{
    const juce::KeyPress spaceKey (juce::KeyPress::spaceKey), letter ('a'), down (juce::KeyPress::downKey);
    // Space is used up by keyPressed even though the audition itself hangs on keyStateChanged.
    // Letters and arrows return false outside the library, so a parent can still handle them.
    EXPECT_TRUE (view->keyPressed (spaceKey));
    EXPECT_FALSE (view->keyPressed (letter));
    EXPECT_FALSE (view->keyPressed (down));

    // In the library the table sees the keys first: an arrow moves its selection.
    auto& table = view->getLibraryTable();
    for (int i = 0; i < 3; ++i)
    {
        LibraryPatchRow r;
        r.file = juce::File ("/library/Patch" + juce::String (i) + ".sfz");
        r.patchName = "Patch " + juce::String (i);
        table.rows.push_back (r);
    }
    // Marked as scanned before the library is shown, so that no scan starts and replaces the three
    // rows added by hand.
    table.lastScanSucceeded = true;
    view->setContentView (View::Library);
    table.rebuildVisibleRows();
    EXPECT_TRUE (view->keyPressed (down));
    EXPECT_EQ (table.getSelectedFiles().size(), 1);
    EXPECT_TRUE (view->keyPressed (spaceKey)); // not the table's, still kept
    EXPECT_FALSE (view->keyPressed (letter));
}

/** The library view's frame on the content area and the dimming over the groups column. */
TEST_F (MainViewComponentTest, SnapshotsOfTheLibraryFrameAndTheDimmedGroupsColumn)
{
    loadEightGroups();
    view->getLibraryTable().lastScanSucceeded = true;
    view->setContentView (View::Library);
    const auto library = snapshot (*view, "library_frame");
    const juce::Rectangle<int> frame (8, 165, 1253, 833);
    EXPECT_EQ (MainViewLayout::calculate (view->getLocalBounds(), view->getUiScale()).content, frame);
    const auto frameColour = juce::Colour (0xFF050505);
    EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (library, frame.getX(), frame.getCentreY())), frameColour, 1));
    // getRight() and getBottom() lie one past the frame, so the last painted column is at 8 + 1253
    // - 1 = 1260.
    EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (library, frame.getRight() - 1, frame.getCentreY())), frameColour, 1));
    EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (library, frame.getCentreX(), frame.getBottom() - 1)), frameColour, 1));
    // The rounded corner leaves the canvas outside it.
    EXPECT_EQ (hexArgb (argbAt (library, frame.getX(), frame.getY())), hexArgb (Theme::mainCanvasBg.getARGB()));

    // The groups column under the overlay is darkened by black at 0x66 over what the panel drew: the
    // same view with the overlay taken away shows the undimmed colours.
    auto& overlay = view->getGroupsInteractionOverlay();
    ASSERT_TRUE (overlay.isVisible());
    const auto area = overlay.getBounds();
    // The overlay is hidden only for the second painting and then shown again. Both images come
    // from the same view state, which leaves the overlay as their only difference.
    overlay.setVisible (false);
    const auto open = paintSnapshot (*view);
    overlay.setVisible (true);
    for (const auto p : { area.getCentre(), area.getTopLeft() + juce::Point<int> (40, 40), area.getBottomRight() - juce::Point<int> (30, 30) })
    {
        SCOPED_TRACE (p.toString());
        const auto dimmed = juce::Colour (argbAt (library, p.x, p.y));
        // 0x66 is 102, and 102 / 255 = 0.4, so a channel of 200 should come out as 120. The
        // tolerance of 2 below absorbs rounding in the blend.
        const auto expected = juce::Colour (argbAt (open, p.x, p.y)).interpolatedWith (juce::Colours::black, (float) 0x66 / 255.0f);
        EXPECT_TRUE (nearlyEqual (dimmed, expected, 2)) << hexArgb (dimmed.getARGB()) << " " << hexArgb (expected.getARGB());
    }
    // Outside the column nothing is dimmed.
    const auto outside = area.getTopLeft() - juce::Point<int> (12, 0);
    EXPECT_EQ (hexArgb (argbAt (library, outside.x, outside.y + 200)), hexArgb (argbAt (open, outside.x, outside.y + 200)));
}

TEST_F (MainViewComponentTest, SnapshotsOfANormalAndAnErrorToast)
{
    loadEightGroups();
    for (const auto& [error, name, text] : { std::tuple{ false, "toast", "Program Change learned: Ch 1 / Bank 0 / Program 5" },
                                             std::tuple{ true, "error_toast", "Could not save defaults." } })
    {
        SCOPED_TRACE (name);
        view->showToast (text, error);
        const auto image = snapshot (*view, name);
        const auto b = view->getToast().getBounds();
        // This point lies near the top edge, above the text row, so it shows the toast's fill and
        // not a letter.
        const auto inside = juce::Colour (argbAt (image, b.getX() + 20, b.getY() + 4));
        EXPECT_TRUE (nearlyEqual (inside, Theme::popupPanelBg, 12)) << hexArgb (inside.getARGB());
        const auto edge = juce::Colour (argbAt (image, b.getCentreX(), b.getY() + 1));
        const auto outline = error ? Theme::destructiveText : Theme::accentPrimary;
        // Only the hue is compared, on JUCE's scale from 0 to 1, so the outline may be blended
        // with what lies beneath it and still be told apart as normal or error.
        EXPECT_LT (std::abs (edge.getHue() - outline.getHue()), 0.05f) << hexArgb (edge.getARGB());
        // Text is drawn in the middle row.
        int lit = 0;
        // Counts bright pixels along one row and leaves out 10 px at each end, which keeps the
        // outline out of the count.
        for (int x = b.getX() + 10; x < b.getRight() - 10; ++x)
            lit += juce::Colour (argbAt (image, x, b.getCentreY())).getBrightness() > 0.5f ? 1 : 0;
        EXPECT_GT (lit, 10);
    }
}
} // namespace
} // namespace velmora::ui::test
