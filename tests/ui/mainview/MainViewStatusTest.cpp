/*
 * Checks the assembled main view: messages, load progress, view buttons, menus, library settings
 * and the current file. The tests call the view's methods or a button's onClick directly and then
 * read the state of the child components. Messages are tested against real time, so a few tests
 * run the message loop or sleep for some milliseconds. References to children belong to the view
 * they were taken from and must be fetched again after a test replaces it.
 */
#include "tests/ui/mainview/MainViewComponentFixture.h"
#include "tests/ui/support/DesktopPointerPoll.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <atomic>

namespace velmora::ui::test
{
namespace
{
using View = MainView::ContentView;
using Fx = MainView::FxViewMode;

TEST_F (MainViewComponentTest, ToastIsCentredAndSizedForItsFormAndTheWidth)
{
    struct Case
    {
        int width;
        bool error;
        juce::Rectangle<int> expected;
    };
    // At width 1500 the scale is 1 and the view is 1006 high, so a notice of 540 by 42 starts at
    // (1500 - 540) / 2 = 480 and (1006 - 42) / 2 = 482. At width 200 the error is narrowed to 188,
    // which leaves 6 on both sides, but its height of 60 is still half of the full 120, so the
    // scale does not shrink in step with so small a width.
    const Case cases[] = {
        { 1500, false, { 480, 482, 540, 42 } },
        { 1500, true, { 270, 443, 960, 120 } },
        { 750, false, { 240, 241, 270, 21 } }, // the scale halves
        { 200, true, { 6, 443, 188, 60 } },    // never wider than the view less its margin
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // The height follows the width in the ratio 1500 to 1006, except in the narrow case, which
        // takes a tall view of 946 so that the message has room.
        view->setSize (c.width, c.width == 200 ? 946 : c.width * 1006 / 1500);
        view->showToast ("Saved", c.error);
        EXPECT_EQ (view->getToast().getBounds(), c.expected);
        EXPECT_EQ (view->getToast().isTimerRunningForTest(), ! c.error) << "an error waits for the next click";
        if (! c.error)
            EXPECT_EQ (view->getToast().getTimerIntervalForTest(), 2200);
    }
}

TEST_F (MainViewComponentTest, ANewToastReplacesTheShownOneAndRestartsItsTime)
{
    auto& toast = view->getToast();
    view->showToast ("Saved", false);
    // Much shorter than the 2200 ms of a notice, so the first toast is still up when the second
    // arrives.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
    view->showToast ("Could not save defaults.", true);
    EXPECT_TRUE (toast.isVisible());
    EXPECT_EQ (toast.getMessage(), "Could not save defaults.");
    EXPECT_TRUE (toast.isLargeForm());
    // The timer of the replaced notice has to be stopped; left running, it would hide the error
    // early.
    EXPECT_FALSE (toast.isTimerRunningForTest());
    // The way back matters as well: a notice after an error must drop the large form and start its
    // timer again.
    view->showToast ("Program Change learned: 1 / 0 / 5", false);
    EXPECT_FALSE (toast.isLargeForm());
    EXPECT_EQ (toast.getTimerIntervalForTest(), 2200);
}

TEST_F (MainViewComponentTest, AnErrorStaysUntilItIsClickedOrTheNextClickAnywhere)
{
    // Before, an error left after 3.5 s, often before it was read.
    auto& toast = view->getToast();
    SyntheticMouse mouse;
    // Created before the message is shown, so it carries an earlier time; this is the press whose
    // action will lead to the error.
    const auto earlier = mouse.event (*view, { 10.0f, 10.0f }, 0, view.get());
    // Keeps the time of the press and the time of the showing apart; event times count in
    // milliseconds.
    juce::Thread::sleep (5);

    view->showToast ("Could not save: the disk is full.", true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (toast.isVisible());
    EXPECT_FALSE (toast.isTimerRunningForTest());
    bool clicksItself = false, clicksChildren = false;
    toast.getInterceptsMouseClicks (clicksItself, clicksChildren);
    // The toast must take clicks on itself, or the press that should close it would go to whatever
    // lies beneath.
    EXPECT_TRUE (clicksItself);

    toast.mouseDown (earlier);
    EXPECT_TRUE (toast.isVisible()) << "the press that led to the message does not close it";

    juce::Thread::sleep (5);
    // Same position and component as the earlier press; only the time differs, so it is the time
    // that decides whether the toast closes.
    toast.mouseDown (mouse.event (*view, { 10.0f, 10.0f }, 0, view.get()));
    EXPECT_FALSE (toast.isVisible()) << "a click elsewhere, the next action, closes it";

    view->showToast ("Could not save: the disk is full.", true);
    juce::Thread::sleep (5);
    // This press belongs to the toast itself rather than to the view, the second way of closing
    // it.
    toast.mouseDown (mouse.event (toast, { 5.0f, 5.0f }));
    EXPECT_FALSE (toast.isVisible()) << "a click on it closes it";
}

TEST_F (MainViewComponentTest, AnErrorListensToItsWindowOnlyAndEscapePutsItAway)
{
    auto& toast = view->getToast();
    view->showToast ("Could not save: the disk is full.", true);
    EXPECT_TRUE (toast.isListeningForTest());
    EXPECT_FALSE (desktopPollsThePointer()) << "waiting for the next click polls the pointer";

    // Escape where the view hears it, and in the search field, which takes Escape first: the message
    // goes, and a search typed stays.
    EXPECT_TRUE (view->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (toast.isVisible());
    EXPECT_FALSE (toast.isListeningForTest());
    EXPECT_FALSE (view->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "no message: Escape is not taken";

    view->getLibrarySearchEditor().setText ("strings");
    view->showToast ("Could not save: the disk is full.", true);
    // The field's own handler is called, since a focused text field gets Escape before the view
    // does. The first press must spend itself on the message; only the second one, with no message
    // left, clears the text.
    view->getLibrarySearchEditor().onEscapeKey();
    EXPECT_FALSE (toast.isVisible());
    EXPECT_EQ (view->getLibrarySearchEditor().getText(), "strings");
    view->getLibrarySearchEditor().onEscapeKey();
    EXPECT_EQ (view->getLibrarySearchEditor().getText(), "") << "with no message Escape clears the search";

    // A short notice listens to nothing and goes with Escape as well.
    view->showToast ("Saved", false);
    EXPECT_FALSE (toast.isListeningForTest());
    EXPECT_TRUE (view->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (toast.isVisible());
}

TEST_F (MainViewComponentTest, LoadProgressShowsTheLoadedFileAndParksTheMarqueeUntilItEnds)
{
    auto& header = view->getProjectNameHeader();
    header.setProjectName ("A rather long instrument name that no header of this width can hold whole");
    // An assertion, because the checks below that the marquee stops and starts again mean nothing
    // if it was not running to begin with.
    ASSERT_TRUE (header.isMarqueeRunning());

    view->showLoadProgress ("Kick", "Parsing SFZ");
    EXPECT_TRUE (header.isProgressVisible());
    EXPECT_EQ (header.getDisplayText(), "Kick"); // the file being loaded; the stage is not shown
    EXPECT_FALSE (header.isMarqueeRunning());
    // Called while the progress is still showing, so the earlier title Kick must be dropped and
    // not kept.
    view->showLoadProgress ({}, "Parsing SFZ");
    EXPECT_EQ (header.getDisplayText(), header.getProjectName()) << "no title: the name stays";

    view->hideLoadProgress();
    EXPECT_FALSE (header.isProgressVisible());
    EXPECT_TRUE (header.isMarqueeRunning());
    // The marquee has to come back at its own pace after being parked.
    EXPECT_EQ (header.getMarqueeIntervalMs(), 120);

    // Without a progress display hiding does nothing: a short name's marquee stays stopped after it.
    header.setProjectName ("Kit");
    view->hideLoadProgress();
    EXPECT_FALSE (header.isMarqueeRunning());
}

/** The header's view buttons and what they leave shown. */
TEST_F (MainViewComponentTest, ViewButtonsSwitchContentAndFxViews)
{
    // What a case may do, in order. closeFx is not a button: it sets the FX view to main directly,
    // as the switch below shows.
    enum Click
    {
        send,
        group,
        master,
        scales,
        library,
        closeFx
    };
    struct Case
    {
        const char* name;
        std::vector<Click> clicks;
        View content;
        Fx fx;
        bool overlay, kestrelle;
    };
    // The last four columns are the result after all clicks. For library then send, the first
    // click opens the library and the second returns to the editor with the send FX on, the
    // overlay up and the Kestrelle button hidden. A second click on the same button goes back to
    // the plain editor.
    const Case cases[] = {
        { "group fx", { group }, View::Editor, Fx::groupFx, false, false },
        { "group fx twice", { group, group }, View::Editor, Fx::main, false, true },
        { "send from the library", { library, send }, View::Editor, Fx::sendFx, true, false },
        { "master then group", { master, group }, View::Editor, Fx::groupFx, false, false },
        { "library", { library }, View::Library, Fx::main, true, true },
        { "library twice", { library, library }, View::Editor, Fx::main, false, true },
        { "scales", { scales }, View::Scales, Fx::main, true, false },
        { "scales closes the fx view", { master, scales }, View::Scales, Fx::main, true, false },
        { "closing fx keeps the scales", { scales, closeFx }, View::Scales, Fx::main, true, false },
        { "scales twice", { scales, scales }, View::Editor, Fx::main, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The buttons toggle, so a view left over from the case before would turn the first click
        // around.
        view = std::make_unique<MainView>();
        for (const auto click : c.clicks)
        {
            switch (click)
            {
                case send: view->getSendFxButton().onClick(); break;
                case group: view->getGroupFxButton().onClick(); break;
                case master: view->getMasterFxButton().onClick(); break;
                case scales: view->getScalesButton().onClick(); break;
                case library: view->getLibraryButton().onClick(); break;
                case closeFx: view->setEditorFxViewMode (Fx::main); break;
            }
        }
        EXPECT_EQ (view->getContentView(), c.content);
        EXPECT_EQ (view->getEditorFxViewMode(), c.fx);
        // The editor panel holds its own view mode, which has to follow that of the main view.
        EXPECT_EQ (view->getEditorPanel().getFxViewMode(), c.fx);
        EXPECT_EQ (view->getGroupsInteractionOverlay().isVisible(), c.overlay);
        // Being visible is not enough: the overlay must also take the clicks meant for what lies
        // under it, and let them through when it is down.
        EXPECT_EQ (takesClicks (view->getGroupsInteractionOverlay()), c.overlay);
        EXPECT_EQ (view->getKestrelleEditButton().isVisible(), c.kestrelle);
        // The selected look is derived from the two modes, so these lines also catch a button that
        // stays lit after another one took over.
        EXPECT_EQ (view->getSendFxButton().isSelected(), c.fx == Fx::sendFx);
        EXPECT_EQ (view->getGroupFxButton().isSelected(), c.fx == Fx::groupFx);
        EXPECT_EQ (view->getMasterFxButton().isSelected(), c.fx == Fx::masterFx);
        EXPECT_EQ (view->getScalesButton().isSelected(), c.content == View::Scales);
        EXPECT_EQ (view->getLibraryButton().isSelected(), c.content == View::Library);
        EXPECT_EQ (view->getLibraryTable().isVisible(), c.content == View::Library);
        EXPECT_EQ (view->getMicrotuningEditor().isVisible(), c.content == View::Scales);
        EXPECT_EQ (view->getLibrarySearchEditor().isVisible(), c.content == View::Library);
    }
}

TEST_F (MainViewComponentTest, NoteFxViewShowsTheFocusedNoteLimitedToTheMidiRange)
{
    auto& edit = state();
    edit.instrumentMode = MainView::InstrumentMode::drums;
    // The mode was written straight into the state, so the labels have to be refreshed by hand.
    view->updateFxModeLabels();
    EXPECT_EQ (view->getGroupFxButton().getLabel(), "Note FX");

    auto noteState = edit.defaultFxState;
    noteState.slots[(size_t) fx::FxState::slotIndex (fx::RackType::group, 0)].type = fx::EffectType::phaser;
    // Stored under 127, the highest MIDI note, while the focus is set to 200. The phaser can
    // appear in the rack only if 200 is limited to 127 before the lookup.
    edit.drumNoteFxStates[127] = noteState;
    edit.focusedDrumNote = 200;
    view->getGroupFxButton().onClick();

    auto& rack = view->getEditorPanel().getFxRackPanel();
    EXPECT_EQ (rack.getRackType(), fx::RackType::group);
    EXPECT_EQ (rack.getSlot (0).getSelectedEffect(), fx::EffectType::phaser);
    EXPECT_EQ (rack.getSlot (0).getTitle(), "Note FX 1");
    // The limit must also apply before anything is inserted, or an entry for a note that does not
    // exist would remain.
    EXPECT_EQ (edit.drumNoteFxStates.count (200), 0u);

    // A note without a state gets a copy of the instrument's.
    edit.focusedDrumNote = 40;
    // The view is already in this mode; setting it again still loads the rack for the newly
    // focused note.
    view->setEditorFxViewMode (Fx::groupFx);
    ASSERT_EQ (edit.drumNoteFxStates.count (40), 1u);
    EXPECT_EQ (rack.getSlot (0).getSelectedEffect(), edit.defaultFxState.slots[(size_t) fx::FxState::slotIndex (fx::RackType::group, 0)].type);
}

TEST_F (MainViewComponentTest, LibraryButtonDuringAnImportEndsItAndShowsTheEditor)
{
    view->setContentView (View::Library);
    // Puts the view into the middle of an import for note 38 without running one; the flag, the
    // note and the table's import mode have to agree.
    MainViewTestAccess::libraryImportActive (*view) = true;
    MainViewTestAccess::libraryImportNote (*view) = 38;
    view->getLibraryTable().importMode = true;
    view->getFileMenu().setVisible (true);

    // Without an import this click would merely toggle the library. Here it must also clear all
    // three parts of the import state, with -1 for no note, and close the open File menu.
    view->getLibraryButton().onClick();
    EXPECT_FALSE (view->isLibraryImportActive());
    EXPECT_EQ (view->getLibraryImportNote(), -1);
    EXPECT_FALSE (view->getLibraryTable().importMode);
    EXPECT_EQ (view->getContentView(), View::Editor);
    EXPECT_FALSE (view->getFileMenu().isVisible());

    // Ending an import by itself leaves the content alone: its callers switch.
    view->setContentView (View::Library);
    MainViewTestAccess::libraryImportActive (*view) = true;
    view->endGroupImportFromLibrary();
    EXPECT_EQ (view->getContentView(), View::Library);
}

TEST_F (MainViewComponentTest, FileAndSettingsMenusExcludeEachOtherAndSizeWithTheScale)
{
    MainViewCallbackRecorder recorder (*view);
    auto& file = view->getFileMenu();
    auto& settings = view->getSettingsMenu();
    auto& fileButton = view->getFileButton();
    auto& settingsButton = view->getSettingsButton();

    fileButton.onClick();
    EXPECT_TRUE (file.isVisible());
    EXPECT_TRUE (fileButton.isOpen());
    EXPECT_EQ (recorder.count ("onFileContextRefreshRequested"), 1);
    EXPECT_EQ (file.getWidth(), 305);
    EXPECT_EQ (file.getHeight(), FileMenuDropdown::getPreferredHeight (1.0f));
    // The button's bounds are relative to the header, the menu's position to the view, so they
    // must be converted before comparing.
    const auto buttonArea = view->getLocalArea (&view->getHeaderPanel(), fileButton.getBounds());
    EXPECT_EQ (file.getPosition(), buttonArea.getBottomLeft());

    // Opening one menu has to close the other together with its button's open look, or the next
    // click on that button would count as closing.
    settingsButton.onClick();
    EXPECT_FALSE (file.isVisible());
    EXPECT_FALSE (fileButton.isOpen());
    EXPECT_TRUE (settings.isVisible());
    EXPECT_TRUE (settingsButton.isOpen());
    EXPECT_EQ (settings.getWidth(), 283);

    fileButton.onClick();
    EXPECT_FALSE (settings.isVisible());
    EXPECT_FALSE (settingsButton.isOpen());
    fileButton.onClick(); // a second click closes
    EXPECT_FALSE (file.isVisible());
    EXPECT_FALSE (fileButton.isOpen());
    // Two openings, two requests: the context is refreshed when the File menu opens, not when it
    // is closed by a second click or by the other menu.
    EXPECT_EQ (recorder.count ("onFileContextRefreshRequested"), 2);

    view->setSize (2250, 1509);
    fileButton.onClick();
    // One and a half times the width. The result is not simply 305 times 1.5, which would be
    // 457.5.
    EXPECT_EQ (file.getWidth(), 460);

    // Before the header is laid out the buttons do nothing.
    view = std::make_unique<MainView>();
    // An empty button stands for the time before layout, when there is no place to hang a menu
    // from.
    view->getFileButton().setSize (0, 0);
    view->getSettingsButton().setSize (0, 0);
    view->getFileButton().onClick();
    view->getSettingsButton().onClick();
    EXPECT_FALSE (view->getFileMenu().isVisible());
    EXPECT_FALSE (view->getSettingsMenu().isVisible());
}

TEST_F (MainViewComponentTest, NewLibrarySettingsAlwaysRescanWithTheMetadata)
{
    auto& table = view->getLibraryTable();
    // Holds the scan back until release(), so the state in between can be read without racing
    // against it.
    HeldLibraryScan scan (table);
    // Makes the table look filled by an earlier good scan, which would show if the new settings
    // reused it.
    table.lastScanSucceeded = true;
    table.rows.resize (3);
    table.visibleRows.resize (3);

    library_settings::LibrarySettings settings;
    settings.closeOnSelect = true;
    // Even with false as the second argument the rows are dropped at once and a scan starts that
    // reads the metadata again.
    view->setLibrarySettings (settings, false);
    EXPECT_TRUE (table.settings.closeOnSelect);
    EXPECT_TRUE (table.rows.empty());
    EXPECT_TRUE (table.visibleRows.empty());
    EXPECT_TRUE (table.isScanning());
    EXPECT_TRUE (table.isReloadMetadataPending());
    // The label contains a character outside ASCII, so the bytes are wrapped as UTF-8; a plain
    // char literal is not meant for that in juce::String.
    EXPECT_EQ (view->getLibraryRefreshButton().getLabel(), juce::String (juce::CharPointer_UTF8 ("Reading\xe2\x80\xa6")));

    scan.release (table);
    EXPECT_FALSE (table.isScanning());
    // Exactly one scan: the change of settings must not queue a second one behind the first.
    EXPECT_EQ (scan.scans.load(), 1);
    EXPECT_EQ (view->getLibraryRefreshButton().getLabel(), "Refresh");
}

TEST_F (MainViewComponentTest, CurrentFileDecidesWhetherSaveMayWriteInPlace)
{
    const velmora::test::TempFolder temp;
    const auto plain = temp.getFolder().getChildFile ("Kit.sfz");
    // Lies inside a path part ending in .sfzlib. The test creates neither file, so the path is
    // what tells the two apart.
    const auto archived = temp.getFolder().getChildFile ("Factory.sfzlib").getChildFile ("Drums/Kit.sfz");

    // One view goes through all four steps: setting the archived file twice must not flip the
    // answer, and returning to the plain file must allow saving again.
    const std::pair<juce::File, bool> steps[] = { { plain, true }, { archived, false }, { archived, false }, { plain, true } };
    for (const auto& [file, savable] : steps)
    {
        SCOPED_TRACE (file.getFullPathName());
        view->setCurrentFileContext (file);
        EXPECT_TRUE (view->hasCurrentFileContext());
        EXPECT_EQ (view->isCurrentFileSavable(), savable);
        EXPECT_EQ (view->getFileMenu().isSaveEnabled(), savable);
        // Editing elsewhere does not depend on saving in place, so the button stays enabled for
        // the archived file too.
        EXPECT_TRUE (view->getKestrelleEditButton().isEnabled());
        EXPECT_EQ (view->getKestrelleEditButton().getTooltip(), "Edit in Kestrelle");
    }
}
} // namespace
} // namespace velmora::ui::test
