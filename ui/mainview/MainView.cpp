/*
 * Builds the main view from its panels, switches between the editor, scales and library contents
 * and the FX modes, and turns control values into display texts. An FX mode other than main goes
 * through setContentView first, because it is shown inside the editor. Both switches end up in
 * applyKestrelleAndOverlayRule, which brings the dependent overlays into line with the new state.
 * The text functions are pure; the update methods read the controls' current values and write the
 * texts back.
 */
#include "ui/mainview/MainView.h"

#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
using brevont::ui::Theme;

//==================================================================================================
// Nested helpers

void MainView::DropdownDismissMouseListener::mouseDown (const juce::MouseEvent& e)
{
    owner.dismissDropdownsForMouseEvent (e);
}

MainView::GroupsInteractionOverlay::GroupsInteractionOverlay()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void MainView::GroupsInteractionOverlay::mouseDown (const juce::MouseEvent&)
{
    // The callback is optional; without one the click is swallowed.
    if (onMouseDown)
        onMouseDown();
}

//==================================================================================================
// Construction

MainView::MainView()
    : editorPanel (juce::Colour (0xFF151515), juce::Colour (0xFF050505), juce::Colour (0xCC464646)),
      editState (ports.groups(), ports.groupSettings(), ports.editor(), ports.controls())
{
    // The members above took the panels' first records and the groups panel's first row: one entry
    // per per-group map under that row's group (the edit state's constructor).
    setOpaque (true);
    setWantsKeyboardFocus (true);

    configureChildren();
    addChildrenInOrder();

    // The flag true also delivers the mouse events of nested children, so a press inside a panel
    // can close an open dropdown too.
    addMouseListener (&dropdownDismissListener, true);
    projectNameHeader.listenForClicksOn (*this);

    forwardEditStateCallbacks();
    initialiseCallbacks();

    projectNameHeader.setProjectName (editState.projectName);
    const auto focused = editState.getFocusedGroup (ports.groups().getRows());
    // An id of 0 or less means that no group has the focus. The editor and the group settings are
    // then treated as for a disabled group.
    const auto enabled = focused.id > 0 && focused.enabled;
    ports.editor().setSelectedGroupEnabled (enabled);
    editorPanel.updateVisualAccents();
    ports.groupSettings().setSelectedGroupEnabled (enabled);
    editState.updateSelectedGroupName();

    initialiseGlobalControls();
    updateGlobalControlDisplays();
    updatePitchBendControlDisplays();
    updateFxModeLabels();

    editState.loadSavedDefaultsForMode (InstrumentMode::tone, true, true);

    // Comes last because the change of size calls resized, which needs the children to be
    // configured and added.
    setSize (MainViewLayout::designWidth, MainViewLayout::designHeight);
}

bool MainView::addFirstGroupRow()
{
    // An unnamed, enabled group with a fresh id, selected; nothing is bound yet to hear it.
    groupsPanel.addGroup (true, {}, true, 0, 0, false, RoundRobinKind::none, 0, false, 0);
    return true;
}

// Both listeners are members, and members are destroyed before the Component base that holds bare
// pointers to them. They are therefore taken out of the listener list here, while everything is
// still alive.
MainView::~MainView()
{
    stopRegionAudition();
    removeMouseListener (&dropdownDismissListener);
    removeMouseListener (&projectNameHeader);
}

float MainView::getUiScale() const noexcept
{
    return MainViewLayout::scaleForWidth (getWidth());
}

//==================================================================================================
// Content and FX views

void MainView::closeDropdowns()
{
    // A menu's visibility and its button's open look are separate flags, so each pair has to be
    // reset together.
    fileMenu.setVisible (false);
    fileButton.setOpen (false);
    settingsMenu.setVisible (false);
    settingsButton.setOpen (false);
}

void MainView::showToast (const juce::String& message, bool error)
{
    const auto s = getUiScale();
    const auto W = getWidth(), H = getHeight();
    const auto wanted = designLength (error ? 960.0f : 540.0f, s);
    // On a narrow view the toast shrinks to the view's width less a margin, but not below 1 pixel.
    const auto width = std::max (1, std::min (W - designLength (24.0f, s), wanted));
    const auto height = designLength (error ? 120.0f : 42.0f, s);
    toast.setBounds (W / 2 - width / 2, H / 2 - height / 2, width, height);
    toast.show (message, error);
}

void MainView::setContentView (ContentView view)
{
    // Asking for the view already shown does nothing, so it neither lays out again nor retries a
    // scan.
    if (contentView == view)
        return;
    contentView = view;

    bool portamentoShown = false;
    if (view == ContentView::Editor)
    {
        // The main content is put in place before the portamento panel is asked for its
        // visibility, so the group settings panel gets the resulting state. In the other views it
        // gets false.
        editorPanel.showMainEditorContent();
        editorPanel.setVisible (true);
        portamentoShown = editorPanel.getPortamentoPanel().isVisible();
    }
    else
    {
        editorPanel.setVisible (false);
    }
    groupSettingsPanel.setPortamentoEditorVisible (portamentoShown);
    editorPanel.setLibraryViewActive (view == ContentView::Library);
    microtuningEditor.setVisible (view == ContentView::Scales);
    libraryTable.setVisible (view == ContentView::Library);
    scalesButton.setSelected (view == ContentView::Scales);
    libraryButton.setSelected (view == ContentView::Library);
    updateLibraryHeaderControls();
    applyKestrelleAndOverlayRule();
    // Called directly, because JUCE calls resized only when the size changes, and here just the
    // content did.
    resized();
    repaint();

    if (view == ContentView::Library)
    {
        // The order matters: the table is raised first and the button after it, so the button
        // stays on top. false leaves the keyboard focus where it is.
        libraryTable.toFront (false);
        kestrelleEditButton.toFront (false);
        // A scan that did not succeed is tried again at the next switch to the library; after a
        // successful one the rows are kept.
        if (! libraryTable.isScanning() && ! libraryTable.lastScanSucceeded)
            libraryTable.refresh (false);
    }
}

void MainView::setEditorFxViewMode (FxViewMode mode)
{
    if (mode != FxViewMode::main)
    {
        setContentView (ContentView::Editor);
        fxViewMode = mode;
        // Runs even when the mode was groupFx already, so a repeated call loads the active state
        // again. fxViewMode is set beforehand, so code reached from here sees the new mode.
        if (mode == FxViewMode::groupFx)
            editState.applyGroupFxStateToEditor (editState.getActiveFxState());
    }
    else
    {
        // Going back to main leaves the content view alone, so this does not bring up the editor.
        fxViewMode = FxViewMode::main;
    }
    if (editorPanel.getFxViewMode() != fxViewMode)
        editorPanel.setFxViewMode (fxViewMode);
    sendFxButton.setSelected (fxViewMode == FxViewMode::sendFx);
    groupFxButton.setSelected (fxViewMode == FxViewMode::groupFx);
    masterFxButton.setSelected (fxViewMode == FxViewMode::masterFx);
    applyKestrelleAndOverlayRule();
}

void MainView::applyKestrelleAndOverlayRule()
{
    updateKestrelleVisibility();
    applyGroupsOverlayRule();
}

void MainView::applyGroupsOverlayRule()
{
    const auto show = shouldShowGroupsOverlay();
    groupsInteractionOverlay.setVisible (show);
    groupsInteractionOverlay.setInterceptsMouseClicks (show, show);
    if (show)
        groupsInteractionOverlay.toFront (false);
}

void MainView::endGroupImportFromLibrary()
{
    libraryImportActive = false;
    libraryImportNote = -1;
    libraryButton.setAccentColour (Theme::accentPrimary);
    libraryButton.repaint();
    libraryButton.setSelectedTextColour (Theme::accentPrimaryText);
    libraryButton.repaint();
    // These are plain fields that trigger no drawing themselves, hence the explicit repaint after
    // them.
    libraryTable.importMode = false;
    libraryTable.importKind = 0;
    libraryTable.importPrompt = {};
    libraryTable.repaint();
    applyGroupsOverlayRule();
}

void MainView::updateLibraryHeaderControls()
{
    const auto shown = contentView == ContentView::Library;
    const auto scanning = libraryTable.isScanning();
    libraryCategoryBox.setVisible (shown);
    librarySearchEditor.setVisible (shown);
    libraryRefreshButton.setVisible (shown);
    // The ellipsis is given as UTF-8 bytes and needs CharPointer_UTF8, since juce::String expects
    // ASCII in a plain char literal.
    libraryRefreshButton.setLabel (scanning ? juce::String (juce::CharPointer_UTF8 ("Reading\xe2\x80\xa6")) : "Refresh");
    // The state is read once per call, so this method has to run again when a scan starts or ends.
    // The search field and category box stay usable meanwhile.
    for (auto* button : { &libraryRefreshButton, &oneClickLoadButton, &closeOnLoadButton })
        button->setEnabled (! scanning);
    oneClickLoadButton.setVisible (shown);
    closeOnLoadButton.setVisible (shown);
    oneClickLoadButton.setLabel ("One click Load");
    closeOnLoadButton.setLabel ("Close on Load");
    oneClickLoadButton.setSelected (libraryTable.settings.singleClickLoad);
    closeOnLoadButton.setSelected (libraryTable.settings.closeOnSelect);
    // The list's element type is spelled out because the pointers have different classes and no
    // common type could be deduced.
    if (shown)
        for (juce::Component* c : std::initializer_list<juce::Component*>{ &libraryCategoryBox, &librarySearchEditor,
                                                                           &libraryRefreshButton, &oneClickLoadButton,
                                                                           &closeOnLoadButton, &kestrelleEditButton })
            c->toFront (false);
}

//==================================================================================================
// Global controls' texts and the FX captions

juce::String MainView::volumeText (float value)
{
    const auto v = juce::jlimit (0.0f, 1.0f, value);
    // Maps 0..1 linearly in decibels onto -96 to +6: 0.5 gives 51 - 96, shown as "-45.0dB", and 1
    // gives "6.0dB". The lowest tenth of a decibel reads "-inf".
    const auto gain = juce::jlimit (-96.0f, 6.0f, v * 102.0f - 96.0f);
    if (gain <= -95.9f)
        return "-inf";
    return juce::String (gain, 1) + "dB";
}

juce::String MainView::panText (float value)
{
    const auto v = juce::jlimit (0.0f, 1.0f, value);
    const auto pan = v * 200.0f - 100.0f;
    const auto m = std::min (std::abs (pan), 100.0f);
    // Anything that would round to 0 is the centre, so "0L" and "0R" cannot occur. 0.25 gives -50
    // and reads "50L"; 0.502 gives about 0.4 and reads "C".
    if (m < 0.5f)
        return "C";
    return juce::String (roundHalfAway ((double) m)) + (pan < 0.0f ? "L" : "R");
}

juce::String MainView::pitchBendText (float value, bool down)
{
    // The full range is 12 semitones, in whole steps: 0.5 reads "6st" up and "-6st" down. 0.04
    // gives 0.48, which rounds to 0 and is shown without a minus sign.
    const auto n = juce::jlimit (0, 12, roundHalfAway ((double) (value * 12.0f)));
    if (! down)
        return juce::String (n) + "st";
    return n == 0 ? juce::String ("0st") : "-" + juce::String (n) + "st";
}

void MainView::updateGlobalControlDisplays()
{
    volumeControl.setValueText (volumeText (volumeControl.getValue()));
    panControl.setValueText (panText (panControl.getValue()));
}

void MainView::updatePitchBendControlDisplays()
{
    pitchBendUpControl.setValueText (pitchBendText (pitchBendUpControl.getValue(), false));
    pitchBendDownControl.setValueText (pitchBendText (pitchBendDownControl.getValue(), true));
}

void MainView::updateFxModeLabels()
{
    // The edit state names both captions for the mode and hands them to the controls port.
    editState.updateFxModeLabels();
    // The rack copies its title from the button's label, so the captions must have been renewed
    // before this.
    editorPanel.getFxRackPanel().setGroupRackTitle (groupFxButton.getLabel());
}
} // namespace velmora::ui
