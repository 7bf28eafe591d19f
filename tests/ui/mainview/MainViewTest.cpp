/*
 * Checks a MainView as it stands after construction, covering size, child order, group records,
 * texts and colours, and then a few behaviours: the library refresh, the overlay click, the toast
 * and destruction. The tests share the fixture's `view` and read it through its getters, with
 * `state()` giving the edit data and MainViewTestAccess giving write access to the import flags.
 * Callbacks such as `onClick` are called as plain functions, so the view needs no real mouse input
 * or screen. Work that would normally depend on time is driven by hand: the scan is held and
 * released, and the toast's timer callback is called directly.
 */
#include "tests/ui/mainview/MainViewComponentFixture.h"
#include "ui/kit/Theme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

TEST_F (MainViewComponentTest, ConstructionLeavesTheDesignSizeAndTheEditorShown)
{
    // The toast test relies on this size too, because its expected positions are centred in 1500
    // by 1006.
    EXPECT_EQ (view->getWidth(), 1500);
    EXPECT_EQ (view->getHeight(), 1006);
    EXPECT_TRUE (view->isOpaque());
    EXPECT_TRUE (view->getWantsKeyboardFocus());
    EXPECT_EQ (view->getContentView(), MainView::ContentView::Editor);
    EXPECT_EQ (view->getEditorFxViewMode(), MainView::FxViewMode::main);

    // The main view's children, bottom to top, with their visibility after construction.
    struct Child
    {
        const char* name;
        juce::Component* component;
        // The component's own flag. JUCE's isVisible does not ask whether the parents are showing,
        // so it can be tested without a window on screen.
        bool visible;
    };
    auto& v = *view;
    // The row order is the expected z-order, since JUCE gives index 0 to the child at the back.
    // The modulation panel is reached through the editor panel but is still expected to be a
    // direct child of the view.
    const std::vector<Child> children{
        { "header", &v.getHeaderPanel(), true },
        { "group settings", &v.getGroupSettingsPanel(), true },
        { "groups", &v.getGroupsPanel(), true },
        { "overlay", &v.getGroupsInteractionOverlay(), false },
        { "editor", &v.getEditorPanel(), true },
        { "modulation", &v.getEditorPanel().getModulationPanel(), true },
        { "microtuning", &v.getMicrotuningEditor(), false },
        { "library table", &v.getLibraryTable(), false },
        { "category", &v.getLibraryCategoryBox(), false },
        { "search", &v.getLibrarySearchEditor(), false },
        { "refresh", &v.getLibraryRefreshButton(), false },
        { "one click", &v.getOneClickLoadButton(), false },
        { "close on load", &v.getCloseOnLoadButton(), false },
        { "file menu", &v.getFileMenu(), false },
        { "settings menu", &v.getSettingsMenu(), false },
        { "toast", &v.getToast(), false },
        // Added before the menus, and brought to the front by the first layout.
        { "kestrelle", &v.getKestrelleEditButton(), true },
    };
    // The count closes the list: 17 rows with strictly rising indexes among 17 children leave no
    // room for a child that is not named here. A new child of the view therefore needs a row at
    // its place in the order.
    ASSERT_EQ (v.getNumChildComponents(), (int) children.size());
    // Starting at -1 lets the first child have index 0, and makes a component that is not a child
    // fail, because JUCE returns -1 for it.
    int previousIndex = -1;
    for (const auto& child : children)
    {
        EXPECT_EQ (child.component->getParentComponent(), &v) << child.name;
        EXPECT_EQ (child.component->isVisible(), child.visible) << child.name;
        const auto index = v.getIndexOfChildComponent (child.component);
        EXPECT_GT (index, previousIndex) << child.name << " is out of z-order";
        previousIndex = index;
    }

    // The header's widgets, all visible.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &v.getTitleComponent(), &v.getProjectNameHeader(), &v.getPreviousFileButton(), &v.getNextFileButton(),
             &v.getFileButton(), &v.getSettingsButton(), &v.getLibraryButton(), &v.getCpuMeter(), &v.getOutputMeter(),
             &v.getSendFxButton(), &v.getGroupFxButton(), &v.getMasterFxButton(), &v.getScalesButton(),
             &v.getLogoImage(), &v.getVolumeLabel(), &v.getVolumeControl(), &v.getPanLabel(), &v.getPanControl(),
             &v.getPitchBendLabel(), &v.getPitchBendDownControl(), &v.getPitchBendUpControl() })
    {
        // These belong to the header panel and not to the view, which is why they do not appear in
        // the child count above.
        EXPECT_EQ (c->getParentComponent(), &v.getHeaderPanel());
        EXPECT_TRUE (c->isVisible());
    }
}

TEST_F (MainViewComponentTest, ConstructionGivesTheFirstGroupItsRecordsAndTheDrumDefaults)
{
    const auto& rows = view->getGroupsPanel().getGroupItems();
    // Stops the test here if the count is wrong, since the next lines call front() on the list.
    ASSERT_EQ (rows.size(), 1u);
    // The id is read from the row and not fixed, so the test depends on its being positive and
    // used consistently. With id 1, for example, the label has to read "Group 1".
    const auto firstId = rows.front()->editGroupId;
    EXPECT_GT (firstId, 0);
    EXPECT_EQ (rows.front()->getNameLabel().getText(), "Group " + juce::String (firstId));

    const auto& s = state();
    EXPECT_EQ (s.selectedGroupId, firstId);
    EXPECT_EQ (s.selectedGroupIds, std::vector<int> ({ firstId }));
    for (auto size : { s.groupSettingsStates.size(), s.editorStates.size(), s.groupFxStates.size() })
        EXPECT_EQ (size, 1u);
    // A size of one together with this count of one proves that the single record in each map
    // belongs to the first group and not to another id.
    EXPECT_EQ (s.groupSettingsStates.count (firstId), 1u);
    EXPECT_EQ (s.editorStates.count (firstId), 1u);
    EXPECT_EQ (s.groupFxStates.count (firstId), 1u);
    EXPECT_TRUE (s.drumNoteSettingsStates.empty());
    EXPECT_TRUE (s.drumNoteEditorStates.empty());
    EXPECT_TRUE (s.drumNoteFxStates.empty());
    // The start-up defaults land on the focused group only.
    for (const auto& [id, flag] : s.groupAmpEnvelopeOverrides)
        EXPECT_EQ (id, firstId);

    // Note 60 is focused and selected although drum mode is off, so the drum selection has a valid
    // starting point before the mode is first entered.
    EXPECT_EQ (s.focusedDrumNote, 60);
    EXPECT_EQ (s.selectedDrumNotes, std::vector<int> ({ 60 }));
    EXPECT_EQ (s.focusedDrumLayer, -1);
    EXPECT_FALSE (s.drumModeActive);
    EXPECT_TRUE (s.midiSelectionNotes && s.midiSelectionRegions && s.midiSelectionLayers);
    EXPECT_EQ (s.instrumentStructure.microtuning.key, 60);
    EXPECT_FALSE (s.instrumentStructure.microtuning.hasActiveCents());

    EXPECT_TRUE (view->isCurrentFileSavable());
    EXPECT_FALSE (view->hasCurrentFileContext());
    // The import note returns to -1 when an import ends, as the overlay test shows, so this value
    // means that no import is under way.
    EXPECT_EQ (view->getLibraryImportNote(), -1);
    EXPECT_EQ (view->getSelectedRegionIndex(), -1);
    EXPECT_FALSE (view->isRegionAuditionActive());
}

TEST_F (MainViewComponentTest, ChildrenStartWithTheirTextsStylesAndDefaults)
{
    auto& v = *view;
    auto& category = v.getLibraryCategoryBox();
    EXPECT_EQ (category.getName(), "Library category filter");
    EXPECT_EQ (category.getTooltip(), "Filter instruments by category");
    EXPECT_FALSE (category.isTextEditable());
    // One entry is present before any scan has supplied categories. Its id is 1 because JUCE combo
    // boxes reserve 0 for "nothing selected".
    EXPECT_EQ (category.getNumItems(), 1);
    EXPECT_EQ (category.getSelectedId(), 1);
    EXPECT_EQ (category.getText(), "All Categories");
    auto& search = v.getLibrarySearchEditor();
    EXPECT_EQ (search.getName(), "Library search");
    EXPECT_EQ (search.getTooltip(), "Search instrument names and categories");
    EXPECT_FALSE (search.isMultiLine());
    EXPECT_EQ (search.getLeftIndent(), 8);
    EXPECT_EQ (search.getTopIndent(), 0);
    EXPECT_EQ (v.getLibraryRefreshButton().getTooltip(),
               "Refresh the library after adding, replacing or removing files outside Velmora");

    struct Accent
    {
        // A reference into the view, so the table must not outlive it.
        SfzHeaderCommandButton& button;
        juce::Colour accent;
        bool panelStyle;
    };
    const Accent accents[] = {
        { v.getSendFxButton(), Theme::accentSendFx, true },     { v.getGroupFxButton(), Theme::accentGroupFx, true },
        { v.getMasterFxButton(), Theme::accentInsertFx, true }, { v.getScalesButton(), Theme::accentPitch, true },
        { v.getLibraryButton(), Theme::accentPrimary, true },   { v.getFileButton(), Theme::accentPrimary, true },
        { v.getOneClickLoadButton(), Theme::accentPrimary, false },
    };
    for (const auto& a : accents)
    {
        EXPECT_EQ (a.button.getAccentColour(), a.accent) << a.button.getLabel();
        EXPECT_EQ (a.button.isPanelStyle(), a.panelStyle) << a.button.getLabel();
    }
    EXPECT_EQ (v.getGroupFxButton().getLabel(), "Group FX");
    EXPECT_EQ (v.getSendFxButton().getLabel(), "Send FX");
    // The one-click button is hidden in the editor view, so its label is read with the library
    // shown. Switching back afterwards lets the remaining checks see the editor view again.
    v.setContentView (MainView::ContentView::Library);
    EXPECT_EQ (v.getOneClickLoadButton().getLabel(), "One click Load") << "the library header's";
    v.setContentView (MainView::ContentView::Editor);

    EXPECT_EQ (v.getHeaderPanel().getPanelTitle(), "");
    EXPECT_EQ (v.getHeaderPanel().getPanelBackgroundColour(), Theme::topPanelBg);
    EXPECT_TRUE (v.getHeaderPanel().isGradientFillOn());
    EXPECT_EQ (v.getGroupSettingsPanel().getPanelTitle(), "Group Settings");
    EXPECT_EQ (v.getGroupsPanel().getPanelTitle(), "Groups");
    EXPECT_EQ (v.getEditorPanel().getPanelTitle(), "Editor");
    EXPECT_EQ (v.getEditorPanel().getPanelBackgroundColour(), juce::Colour (0xFF151515));
    EXPECT_FALSE (takesClicks (v.getLogoImage()));

    // The captions and the control texts of the global controls.
    EXPECT_EQ (v.getVolumeLabel().getText(), "Volume");
    EXPECT_EQ (v.getPanLabel().getText(), "Pan");
    EXPECT_EQ (v.getPitchBendLabel().getText(), "Pitch Bend");
    // Within each pair of controls the first has corner style 1 and the second has 2: volume then
    // pan, bend down then bend up.
    EXPECT_EQ (v.getVolumeControl().getCornerStyle(), 1);
    EXPECT_EQ (v.getPanControl().getCornerStyle(), 2);
    EXPECT_EQ (v.getPitchBendDownControl().getCornerStyle(), 1);
    EXPECT_EQ (v.getPitchBendUpControl().getCornerStyle(), 2);

    // Embedded defaults the view relies on: no drum control in tone mode, the scales editor on the
    // default map with root C, the name header's marquee stopped.
    auto& groups = v.getGroupsPanel();
    EXPECT_FALSE (groups.getDrumKeyboard().isVisible());
    EXPECT_FALSE (groups.getLayerStrip().isVisible());
    for (int i = 0; i < 4; ++i)
    {
        // The send controls are hidden at this point, yet their captions and values must already
        // be set. The index counts from 0 and the caption from 1, so control 3 is labelled "Send
        // FX 4".
        EXPECT_FALSE (groups.getSendControl (i).isVisible());
        EXPECT_EQ (groups.getSendLabel (i).getText(), "Send FX " + juce::String (i + 1));
        EXPECT_EQ (groups.getSendControl (i).getValueText(), "0%");
    }
    EXPECT_EQ (v.getMicrotuningEditor().getMapBox().getSelectedId(), 1);
    EXPECT_EQ (v.getMicrotuningEditor().getMapBox().getText(), "Default 12-key map");
    EXPECT_EQ (v.getMicrotuningEditor().getRootKeyBox().getText(), "C");
    EXPECT_FALSE (v.getProjectNameHeader().isMarqueeRunning());
    EXPECT_EQ (v.getCpuMeter().getMode(), SfzPerformanceMeter::Mode::cpuLoad);
    EXPECT_EQ (v.getOutputMeter().getLabel(), "dB");
    // The header's meters stack their texts; the global value boxes fill their outline at 0.3.
    EXPECT_EQ (v.getCpuMeter().getStyle(), SfzPerformanceMeter::headerStyle);
    EXPECT_EQ (v.getOutputMeter().getStyle(), SfzPerformanceMeter::headerStyle);
    for (auto* control : { &v.getVolumeControl(), &v.getPanControl() })
        EXPECT_FLOAT_EQ (control->getOutlineAlpha(), 0.3f);
}

TEST_F (MainViewComponentTest, GlobalControlsShowTheirTextsAndResetToZeroDecibelsAndCentre)
{
    auto& volume = view->getVolumeControl();
    auto& pan = view->getPanControl();
    EXPECT_EQ (volume.getValueText(), "0.0dB");
    EXPECT_EQ (pan.getValueText(), "C");
    EXPECT_EQ (view->getPitchBendUpControl().getValueText(), "2st");
    EXPECT_EQ (view->getPitchBendDownControl().getValueText(), "-2st");

    // A double-click puts each output control back on its default.
    const auto doubleClick = [] (EnvelopeParameterControl& control)
    {
        // The event is built by hand and passed straight to the handler. The 2 near the end is the
        // click count, and the equal current and mouse-down positions describe a click without a
        // drag.
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 1.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, &control, &control, juce::Time::getCurrentTime(), { 5.0f, 5.0f },
                                  juce::Time::getCurrentTime(), 2, false);
        control.mouseDoubleClick (e);
    };
    // Both values are moved off their defaults first, otherwise a double-click that did nothing
    // would pass as well.
    volume.setValue (0.2f);
    pan.setValue (0.9f);
    doubleClick (volume);
    doubleClick (pan);
    // The default is 240/255, about 0.941, which is the position that reads 0.0dB. The top of the
    // range, 1.0, is 6 dB louder.
    EXPECT_FLOAT_EQ (volume.getValue(), 240.0f / 255.0f);
    EXPECT_FLOAT_EQ (pan.getValue(), 0.5f);

    // Apart from 0, the expected texts lie on a straight line of 102 dB that ends at +6: 0.5 gives
    // 6 - 51 = -45, and the default 240/255 gives 6 - 6 = 0. The bottom value reads "-inf" instead
    // of following the line.
    const std::pair<float, const char*> volumes[] = { { 0.0f, "-inf" }, { 1.0f, "6.0dB" }, { 0.5f, "-45.0dB" } };
    for (const auto& [value, expected] : volumes)
        EXPECT_EQ (MainView::volumeText (value), expected);
    // The number is the distance from the centre as a percentage of half the range: 0.25 is 0.25 /
    // 0.5 = 50% to the left. At 0.501 the distance is 0.2%, which rounds to nothing and shows "C".
    const std::pair<float, const char*> pans[] = { { 0.25f, "50L" }, { 1.0f, "100R" }, { 0.501f, "C" } };
    for (const auto& [value, expected] : pans)
        EXPECT_EQ (MainView::panText (value), expected);
    // With true as second argument the text carries a minus sign, except at zero, where "-0st"
    // would be wrong.
    EXPECT_EQ (MainView::pitchBendText (0.0f, true), "0st");
    EXPECT_EQ (MainView::pitchBendText (1.0f, true), "-12st");
}

TEST_F (MainViewComponentTest, RefreshRescansOnlyWhileNoScanRuns)
{
    MainViewCallbackRecorder recorder (*view);
    auto& table = view->getLibraryTable();
    // Has to be in place before the first click. It keeps the scan from finishing, so the scanning
    // state stays put until release is called.
    HeldLibraryScan scan (table);

    auto& refresh = view->getLibraryRefreshButton();
    refresh.onClick();
    EXPECT_TRUE (table.isScanning());
    EXPECT_TRUE (table.isReloadMetadataPending());
    EXPECT_EQ (recorder.count ("onLibraryRefreshRequested"), 1);

    refresh.onClick(); // while the scan runs
    // The count is still 1, so the second click published nothing.
    EXPECT_EQ (recorder.count ("onLibraryRefreshRequested"), 1);

    scan.release (table);
    EXPECT_FALSE (table.isScanning());
    // Read after the release, this also shows that the click made during the scan was dropped and
    // not queued for later.
    EXPECT_EQ (scan.scans.load(), 1);
}

TEST_F (MainViewComponentTest, OverlayClickEndsAnImportAndReturnsToTheEditor)
{
    // The two values are set directly, which puts the view in an import for note 38 without
    // choosing a file.
    MainViewTestAccess::libraryImportActive (*view) = true;
    MainViewTestAccess::libraryImportNote (*view) = 38;
    view->setContentView (MainView::ContentView::Library);
    EXPECT_FALSE (view->getGroupsInteractionOverlay().isVisible()) << "an import leaves the groups column open";

    view->setEditorFxViewMode (MainView::FxViewMode::main);
    view->setContentView (MainView::ContentView::Scales);
    auto& overlay = view->getGroupsInteractionOverlay();
    // A click on a hidden overlay would prove nothing, so the test stops here if the scales view
    // did not bring it up.
    ASSERT_TRUE (overlay.isVisible());
    overlay.onMouseDown();

    // One click has to clear the import flag and its note, and also restore the editor view. If
    // the note kept its 38, the view would hold a target for an import that no longer runs.
    EXPECT_FALSE (view->isLibraryImportActive());
    EXPECT_EQ (view->getLibraryImportNote(), -1);
    EXPECT_EQ (view->getContentView(), MainView::ContentView::Editor);
    EXPECT_EQ (view->getEditorFxViewMode(), MainView::FxViewMode::main);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_TRUE (view->getEditorPanel().isVisible());
    EXPECT_FALSE (view->getMicrotuningEditor().isVisible());
}

TEST_F (MainViewComponentTest, DestroyingWithMenusAndToastShownLeavesNothingBehind)
{
    // In a window's content, as the editor holds it.
    juce::Component window;
    // A parent lower than the 1006 design height, so the view is also laid out at another size
    // before it is destroyed.
    window.setSize (1500, 900);
    window.addAndMakeVisible (*view);
    view->setBounds (window.getLocalBounds());
    // Counted before the menus and the toast are shown, so a desktop component they leave behind
    // would make the later count differ.
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();

    view->getFileMenu().setVisible (true);
    view->getSettingsMenu().setVisible (true);
    view->showToast ("Saved", false);
    // Without a running timer, the destruction below would not exercise the case of a live timer
    // going away with its owner.
    ASSERT_TRUE (view->getToast().isTimerRunningForTest());
    // Destroys the view in the middle of the test. The fixture's pointer is null from here on, so
    // nothing below may use `view`.
    view.reset();

    // Nothing of the view stays in the window or on the desktop; its timers and listeners went with it,
    // so the message loop runs on without touching it (the sanitizers watch) and delivers what comes after.
    EXPECT_EQ (window.getNumChildComponents(), 0);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
    bool delivered = false;
    // The lambda writes to a local by reference, which works because the loop below runs before
    // that local goes out of scope.
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_TRUE (delivered);
}

TEST_F (MainViewComponentTest, ToastHidesItselfWhenItsTimeIsUp)
{
    auto& toast = view->getToast();
    view->showToast ("Program Change learned", false);
    EXPECT_TRUE (toast.isVisible());
    // The small form is centred in the view: 750 - 270 = 480 across and 503 - 21 = 482 down.
    EXPECT_EQ (toast.getBounds(), juce::Rectangle<int> (480, 482, 540, 42));
    view->showToast ("Could not save defaults.", true);
    // The second message replaces the first while it is still up and uses the large form. It is
    // centred in the same way: 750 - 480 = 270 and 503 - 60 = 443.
    EXPECT_EQ (toast.getBounds(), juce::Rectangle<int> (270, 443, 960, 120));
    EXPECT_TRUE (toast.isLargeForm());
    // Calling the callback directly stands for the time running out, so the test does not have to
    // wait.
    toast.timerCallback();
    EXPECT_FALSE (toast.isVisible());
    // A JUCE timer repeats until it is stopped, so hiding the toast is not enough.
    EXPECT_FALSE (toast.isTimerRunningForTest());
}
} // namespace
} // namespace velmora::ui::test
