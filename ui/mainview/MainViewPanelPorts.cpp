/*
 * Carries port calls over to the panel or control they stand for, looked up through owner.view at
 * call time, so no pointer to a panel is kept. The panel getters read straight from the panel,
 * while the setters that replace contents, selection or mode first take a HeldReports, which keeps
 * reportsHeld set until they return. Titles, captions, availability and mixed marks pass without a
 * hold. The round-robin flags are kept on this side and written next to the matching settings
 * panel calls. The view's own controls are set by value, and the refresh of their shown text is a
 * separate call.
 */
#include "ui/mainview/MainViewPanelPorts.h"

#include "ui/mainview/MainView.h"

namespace velmora::ui
{
namespace
{
/** Holds the panels' reports for the length of one port call. */
struct HeldReports
{
    // ScopedValueSetter puts back the value it found, not plain false, so a hold taken inside
    // another leaves the outer one in force: the flag stays true when the inner one ends and turns
    // false with the outer one. It must be a named local, as an unnamed one would end with its own
    // statement and cover nothing after it.
    explicit HeldReports (MainViewPanelPorts& ports) : setter (ports.reportsHeld, true) {}
    juce::ScopedValueSetter<bool> setter;
};
} // namespace

MainViewPanelPorts::MainViewPanelPorts (MainView& owner) : view (owner) {}
MainViewPanelPorts::~MainViewPanelPorts() = default;

//==================================================================================================
// Groups panel

std::vector<GroupsPanelRow> MainViewPanelPorts::Groups::getRows() const
{
    // Rows come in the order of the panel's items, one for one. A row that is not a lane reports
    // RoundRobinKind::none and position 0 whatever its item holds: with isLane false and
    // roundRobinPosition 3, the row goes out with 0.
    std::vector<GroupsPanelRow> rows;
    for (const auto& item : owner.view.getGroupsPanel().getGroupItems())
        rows.push_back ({ item->editGroupId, item->groupName, item->enabled, item->isLane, item->parentEditGroupId,
                          item->isLane ? item->roundRobinKind : RoundRobinKind::none,
                          item->isLane ? item->roundRobinPosition : 0 });
    return rows;
}

int MainViewPanelPorts::Groups::getFocusedRowIndex() const
{
    return owner.view.getGroupsPanel().getSelection().focusedIndex;
}

std::vector<int> MainViewPanelPorts::Groups::getSelectedRowIndices() const
{
    // Handed out as a copy, so a later change of selection does not alter the list the caller
    // holds.
    return owner.view.getGroupsPanel().getSelection().selectedIndices;
}

void MainViewPanelPorts::Groups::setDrumSendLevels (const std::array<float, 4>& levels)
{
    // Two guards work together: the panel is asked not to notify, and a report that still arrives
    // falls under the hold.
    const HeldReports held (owner);
    owner.view.getGroupsPanel().setDrumSendLevels (levels, juce::dontSendNotification);
}

void MainViewPanelPorts::Groups::setGroupsFromNames (const juce::StringArray& names)
{
    const HeldReports held (owner);
    owner.view.getGroupsPanel().setGroupsFromNames (names);
}

void MainViewPanelPorts::Groups::setSelectedDrumNotes (const std::vector<int>& notes, int focusedNote)
{
    const HeldReports held (owner);
    owner.view.getGroupsPanel().setSelectedDrumNotes (notes, focusedNote, juce::dontSendNotification);
}

void MainViewPanelPorts::Groups::setGroupEnabled (int groupId, bool enabled)
{
    const HeldReports held (owner);
    auto& panel = owner.view.getGroupsPanel();
    const auto index = panel.findRowIndex (groupId);
    // A negative index means that no row has this id, and nothing changes. The return has to come
    // before the cast below, which would turn -1 into a huge unsigned index.
    if (index < 0)
        return;
    auto& item = *panel.getGroupItems()[(std::size_t) index];
    // The field is written first, so whatever the switch, the label style and the repaint read
    // from the item is already the new state.
    item.enabled = enabled;
    item.setEnabledSwitchState (enabled);
    item.updateLabelStyle();
    item.repaint();
    // The child groups follow last; this call takes the group's id, not the row index found above.
    panel.updateChildGroupEnabledStates (groupId, enabled);
}

bool MainViewPanelPorts::Groups::selectGroupByName (const juce::String& name)
{
    // The hold ends only after the panel's result has been taken, so it spans the whole selection,
    // and the caller learns the outcome from the return value.
    const HeldReports held (owner);
    return owner.view.getGroupsPanel().selectGroupByName (name);
}

void MainViewPanelPorts::Groups::selectGroupsByIds (const std::vector<int>& ids, int focusedId)
{
    const HeldReports held (owner);
    owner.view.getGroupsPanel().selectGroupsByIds (ids, focusedId);
}

void MainViewPanelPorts::Groups::setToneStructure (const InstrumentStructure& structure)
{
    const HeldReports held (owner);
    owner.view.getGroupsPanel().setToneStructure (structure);
}

void MainViewPanelPorts::Groups::setDrumModeActive (bool drums)
{
    const HeldReports held (owner);
    auto& panel = owner.view.getGroupsPanel();
    // A repeated call with the mode already shown skips the panel's switch but still goes on to
    // the strip, whose visibility is worked out anew each time.
    if (panel.isDrumModeActive() != drums)
        panel.setDrumModeActive (drums);
    // The panel shows the strip with drum mode; it stays hidden while the note shown has no layers.
    auto& strip = panel.getLayerStrip();
    // With drums true and two layer names the strip shows; with drums true and no names, or with
    // drums false, it is hidden.
    strip.setVisible (drums && ! strip.layerNames.isEmpty());
}

void MainViewPanelPorts::Groups::setTitle (const juce::String& title)
{
    owner.view.getGroupsPanel().setPanelTitleText (title);
}

void MainViewPanelPorts::Groups::setDrumLayerNames (const juce::StringArray& names)
{
    const HeldReports held (owner);
    auto& strip = owner.view.getGroupsPanel().getLayerStrip();
    // An equal list is not set again, so a refresh with the same names leaves the strip as it is.
    // The comparison minds order and letter case.
    if (strip.layerNames != names)
        strip.setLayerNames (names);
    // The same rule as in setDrumModeActive, taken from the side of the names, so mode and names
    // may arrive in either order. A change to one of the two places needs the same change in the
    // other.
    strip.setVisible (! names.isEmpty() && owner.view.getGroupsPanel().isDrumModeActive());
}

void MainViewPanelPorts::Groups::setSelectedDrumLayers (const std::vector<int>& layers, int focusedLayer)
{
    const HeldReports held (owner);
    owner.view.getGroupsPanel().setSelectedDrumLayers (layers, focusedLayer);
}

std::vector<int> MainViewPanelPorts::Groups::getSelectedDrumLayers() const
{
    return owner.view.getGroupsPanel().getLayerStrip().selectedLayers;
}

void MainViewPanelPorts::Groups::setAvailableDrumNotes (const std::vector<int>& notes)
{
    auto& keyboard = owner.view.getGroupsPanel().getDrumKeyboard();
    // The repaint is asked for here, so the new notes show without counting on setAvailableNotes
    // for it.
    keyboard.setAvailableNotes (notes);
    keyboard.repaint();
}

//==================================================================================================
// Group settings panel

GroupSettingsPanelState MainViewPanelPorts::Settings::getState() const
{
    return owner.view.getGroupSettingsPanel().getState();
}

void MainViewPanelPorts::Settings::setState (const GroupSettingsPanelState& state)
{
    const HeldReports held (owner);
    owner.view.getGroupSettingsPanel().setState (state);
}

bool MainViewPanelPorts::Settings::isSelectedGroupEnabled() const
{
    return owner.view.getGroupSettingsPanel().isSettingsEnabled();
}

void MainViewPanelPorts::Settings::setSelectedGroupEnabled (bool enabled)
{
    auto& panel = owner.view.getGroupSettingsPanel();
    // The enabled state goes in first, as the round-robin position state and the accents are
    // refreshed after it and the repaint then shows all three.
    panel.setSettingsEnabled (enabled);
    panel.updateRoundRobinPositionState();
    panel.updateVisualAccents();
    panel.repaint();
}

void MainViewPanelPorts::Settings::setSubtitle (const juce::String& subtitle)
{
    owner.view.getGroupSettingsPanel().setPanelSubtitle (subtitle);
}

void MainViewPanelPorts::Settings::setTitle (const juce::String& title)
{
    owner.view.getGroupSettingsPanel().setPanelTitleText (title);
}

void MainViewPanelPorts::Settings::setDrumModeActive (bool drums)
{
    const HeldReports held (owner);
    owner.view.getGroupSettingsPanel().setDrumModeActive (drums);
}

bool MainViewPanelPorts::Settings::isDrumModeActive() const
{
    return owner.view.getGroupSettingsPanel().isDrumModeActive();
}

void MainViewPanelPorts::Settings::setRoundRobinState (RoundRobinKind kind, int position)
{
    const HeldReports held (owner);
    owner.view.getGroupSettingsPanel().setRoundRobinState (kind, position);
    // A definite position ends the mixed state. A caller that wants the position shown as mixed
    // must therefore call setRoundRobinPositionMixed after this, or the flag is lost.
    flags.positionMixed = false;
}

void MainViewPanelPorts::Settings::setDrumLayerCcEnabled (bool enabled)
{
    // Recorded as well as passed on, because getRoundRobinControlFlags answers from flags and does
    // not ask the panel. The next three setters do the same; a change made on the panel directly
    // would leave the flags behind.
    flags.drumLayerControlsEnabled = enabled;
    owner.view.getGroupSettingsPanel().setDrumLayerCcEnabled (enabled);
}

void MainViewPanelPorts::Settings::setRoundRobinAvailable (bool available)
{
    flags.roundRobinAvailable = available;
    owner.view.getGroupSettingsPanel().setRoundRobinAvailable (available);
}

void MainViewPanelPorts::Settings::setRoundRobinKindEditable (bool editable)
{
    flags.roundRobinKindEditable = editable;
    owner.view.getGroupSettingsPanel().setRoundRobinKindEditable (editable);
}

void MainViewPanelPorts::Settings::setRoundRobinPositionEditable (bool editable)
{
    flags.roundRobinPositionEditable = editable;
    owner.view.getGroupSettingsPanel().setRoundRobinPositionEditable (editable);
}

void MainViewPanelPorts::Settings::setRoundRobinPositionMixed (bool mixed)
{
    flags.positionMixed = mixed;
    owner.view.getGroupSettingsPanel().setRoundRobinPositionMixed (mixed);
}

void MainViewPanelPorts::Settings::setDrumLayerCcMixed (const GroupSettingsPanelDrumCcChange& mixedFields)
{
    // These marks go to the panel alone and are not copied to flags.
    owner.view.getGroupSettingsPanel().setDrumLayerCcMixed (mixedFields);
}

//==================================================================================================
// Sound editor, its FX racks and its region table

void MainViewPanelPorts::FxRack::setSlotEffect (fx::RackType rack, int slot, fx::EffectType effect)
{
    // The racks sit inside the editor panel, so the way there leads through it. Rack and slot are
    // passed on unchanged.
    const HeldReports held (owner);
    owner.view.getEditorPanel().getFxRackPanel().setSlotEffect (rack, slot, effect);
}

void MainViewPanelPorts::FxRack::setSlotAmount (fx::RackType rack, int slot, float amount)
{
    const HeldReports held (owner);
    owner.view.getEditorPanel().getFxRackPanel().setSlotAmount (rack, slot, amount);
}

void MainViewPanelPorts::FxRack::setSlotEnabled (fx::RackType rack, int slot, bool enabled)
{
    const HeldReports held (owner);
    owner.view.getEditorPanel().getFxRackPanel().setSlotEnabled (rack, slot, enabled);
}

void MainViewPanelPorts::FxRack::setSlotParameterValues (fx::RackType rack, int slot, const fx::FxParameterValues& values)
{
    const HeldReports held (owner);
    owner.view.getEditorPanel().getFxRackPanel().setSlotParameterValues (rack, slot, values);
}

void MainViewPanelPorts::RegionTable::setRows (const std::vector<RegionEditState>& rows)
{
    const HeldReports held (owner);
    owner.view.getEditorPanel().getRegionEditTable().setRows (rows);
}

bool MainViewPanelPorts::RegionTable::selectRegion (int regionIndex)
{
    const HeldReports held (owner);
    auto& table = owner.view.getEditorPanel().getRegionEditTable();
    // The search goes by the region's own index, not by the place in the table. With rows for
    // regions 4, 7 and 9, asking for 7 selects the second row, while asking for 1 finds nothing
    // although a row stands at place 1. An empty table finds nothing either.
    const auto shown = std::any_of (table.rows.begin(), table.rows.end(),
                                    [regionIndex] (const RegionEditState& row) { return row.regionIndex == regionIndex; });
    if (shown)
        table.selectRegionByIndex (regionIndex);
    // False tells the caller that the region has no row and that the selection was left as it was;
    // setRows has to bring the region in first.
    return shown;
}

EditorPanelState MainViewPanelPorts::Editor::getState() const
{
    return owner.view.getEditorPanel().getState();
}

void MainViewPanelPorts::Editor::setState (const EditorPanelState& state)
{
    const HeldReports held (owner);
    owner.view.getEditorPanel().setState (state);
}

void MainViewPanelPorts::Editor::setMixedValueState (const EditorPanelMixedValueState& mixed)
{
    owner.view.getEditorPanel().setMixedValueState (mixed);
}

void MainViewPanelPorts::Editor::setEnvelopeMixedStates (bool ampEnvelopeMixed, bool filterEnvelopeMixed)
{
    owner.view.getEditorPanel().setEnvelopeMixedStates (ampEnvelopeMixed, filterEnvelopeMixed);
}

bool MainViewPanelPorts::Editor::isSelectedGroupEnabled() const
{
    return owner.view.getEditorPanel().isGroupEnabled();
}

void MainViewPanelPorts::Editor::setSelectedGroupEnabled (bool enabled)
{
    owner.view.getEditorPanel().setGroupEnabled (enabled);
}

void MainViewPanelPorts::Editor::setSubtitle (const juce::String& subtitle)
{
    owner.view.getEditorPanel().setSubtitle (subtitle);
}

void MainViewPanelPorts::Editor::setDrumModeActive (bool drums)
{
    const HeldReports held (owner);
    // Only a real change of mode reaches the editor, so a refresh in the same mode does not run
    // its switch again.
    auto& editor = owner.view.getEditorPanel();
    if (editor.isDrumModeActive() != drums)
        editor.setDrumModeActive (drums);
}

void MainViewPanelPorts::Editor::focusRegionTable()
{
    auto& editor = owner.view.getEditorPanel();
    // JUCE expects a component to be showing when it grabs the keyboard focus, so a hidden editor,
    // or one in a hidden parent, leaves the focus where it is.
    if (! editor.isShowing())
        return;
    auto& table = editor.getRegionEditTable();
    // Both conditions are needed for the table to take the focus; otherwise the editor itself
    // takes it, so that keys still go to this part of the view.
    if (editor.isRegionEditorShown() && table.isShowing())
        table.grabKeyboardFocus();
    else
        editor.grabKeyboardFocus();
}

//==================================================================================================
// The view's own controls

void MainViewPanelPorts::Controls::setFxCaptions (const juce::String& groupRackCaption, const juce::String& sendRackCaption)
{
    owner.view.getGroupFxButton().setLabel (groupRackCaption);
    owner.view.getSendFxButton().setLabel (sendRackCaption);
}

float MainViewPanelPorts::Controls::getGlobalControlValue (GlobalControl control) const
{
    auto& v = owner.view;
    // The values are the controls' own positions from 0 to 1, not decibels or semitones: 0 dB is
    // 96/102, about 0.94, the centre of the pan is 0.5 and two semitones of bend are 1/6.
    switch (control)
    {
        case GlobalControl::outputVolume: return v.getVolumeControl().getValue();
        case GlobalControl::outputPan: return v.getPanControl().getValue();
        case GlobalControl::bendUp: return v.getPitchBendUpControl().getValue();
        case GlobalControl::bendDown: return v.getPitchBendDownControl().getValue();
    }
    // Reached only by a value outside the four cases.
    return 0.0f;
}

void MainViewPanelPorts::Controls::setGlobalControlValue (GlobalControl control, float value)
{
    auto& v = owner.view;
    // Starts on the volume control so that the pointer is never null; the outputVolume case
    // therefore has nothing to do. A new enumerator needs its own case, or its value would land on
    // the volume.
    auto* box = &v.getVolumeControl();
    switch (control)
    {
        case GlobalControl::outputVolume: break;
        case GlobalControl::outputPan: box = &v.getPanControl(); break;
        case GlobalControl::bendUp: box = &v.getPitchBendUpControl(); break;
        case GlobalControl::bendDown: box = &v.getPitchBendDownControl(); break;
    }
    // Unlike handleMidiControllerEvent, this makes no onValueChange call of its own and updates no
    // text; the two display calls below do the latter. reportsHeld is not set either, as the
    // view's publishing functions for these controls check editState.publishingBlocked instead.
    box->setValue (value);
    box->repaint();
}

void MainViewPanelPorts::Controls::updateGlobalControlDisplays()
{
    owner.view.updateGlobalControlDisplays();
}

void MainViewPanelPorts::Controls::updatePitchBendControlDisplays()
{
    owner.view.updatePitchBendControlDisplays();
}

void MainViewPanelPorts::Controls::setProjectName (const juce::String& name)
{
    owner.view.getProjectNameHeader().setProjectName (name);
}

void MainViewPanelPorts::Controls::showMicrotuningScale (const MicrotuningScale& scale)
{
    // Here dontSendNotification alone keeps the editor from reporting the scale back, without a
    // hold.
    owner.view.getMicrotuningEditor().setScale (scale, juce::dontSendNotification);
}

void MainViewPanelPorts::Controls::layoutAndRepaint()
{
    // Called directly because JUCE calls resized by itself only when the size changes, and a new
    // layout may be needed at the same size.
    owner.view.resized();
    owner.view.repaint();
}
} // namespace velmora::ui
