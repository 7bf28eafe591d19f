/*
 * Bundles six small adapters that let the edit state work through port interfaces without knowing
 * the panel classes. Four of them are handed out by the accessors; the FX rack and the region
 * table are reached through the editor port, which returns pointers to their adapters. Each
 * adapter keeps a reference to the bundle and finds through it both the view and the shared
 * reportsHeld flag. A call thus runs from the interface to the adapter, on to the view and from
 * there to the panel.
 */
#pragma once

#include "ui/mainview/MainViewPorts.h"

namespace velmora::ui
{
// A forward declaration is enough, as only a reference is held here; the calls into the view are
// in the .cpp.
class MainView;

/** The main view's side of the edit state's ports: each port reaches the real panel (or the view's own
    controls) of the main view it is made for. The port calls never report back: while one runs,
    reportsHeld is set and the view drops what the panels fire meanwhile (the groups panel's select
    functions notify as they go). Made before the edit state and gone after it. Message thread only. */
class MainViewPanelPorts
{
public:
    // Stores the reference and touches no panel, so the panels need to exist only by the first
    // port call. The view must outlive this object.
    explicit MainViewPanelPorts (MainView& view);
    ~MainViewPanelPorts();

    // The accessors lend out members of this object: the caller owns nothing, and the references
    // end with it. The adapters refer back to this object too, so it has to stay where it was
    // made.
    GroupsPanelPort& groups() noexcept { return groupsPort; }
    GroupSettingsPanelPort& groupSettings() noexcept { return settingsPort; }
    EditorPanelPort& editor() noexcept { return editorPort; }
    MainViewControlsPort& controls() noexcept { return controlsPort; }

    /** Set while a port call changes a panel. */
    bool reportsHeld = false;

private:
    // Holds no rows or selection of its own; each answer is read from the groups panel when asked
    // for.
    struct Groups : GroupsPanelPort
    {
        explicit Groups (MainViewPanelPorts& p) : owner (p) {}
        std::vector<GroupsPanelRow> getRows() const override;
        int getFocusedRowIndex() const override;
        std::vector<int> getSelectedRowIndices() const override;
        void setDrumSendLevels (const std::array<float, 4>& levels) override;
        void setGroupsFromNames (const juce::StringArray& names) override;
        void setSelectedDrumNotes (const std::vector<int>& notes, int focusedNote) override;
        // An id without a row is ignored.
        void setGroupEnabled (int groupId, bool enabled) override;
        bool selectGroupByName (const juce::String& name) override;
        void selectGroupsByIds (const std::vector<int>& ids, int focusedId) override;
        void setToneStructure (const InstrumentStructure& structure) override;
        void setDrumModeActive (bool drums) override;
        void setTitle (const juce::String& title) override;
        void setDrumLayerNames (const juce::StringArray& names) override;
        void setSelectedDrumLayers (const std::vector<int>& layers, int focusedLayer) override;
        std::vector<int> getSelectedDrumLayers() const override;
        void setAvailableDrumNotes (const std::vector<int>& notes) override;
        MainViewPanelPorts& owner;
    };

    // The one adapter with state of its own, the flags below.
    struct Settings : GroupSettingsPanelPort
    {
        explicit Settings (MainViewPanelPorts& p) : owner (p) {}
        GroupSettingsPanelState getState() const override;
        void setState (const GroupSettingsPanelState& state) override;
        bool isSelectedGroupEnabled() const override;
        void setSelectedGroupEnabled (bool enabled) override;
        void setSubtitle (const juce::String& subtitle) override;
        void setTitle (const juce::String& title) override;
        void setDrumModeActive (bool drums) override;
        bool isDrumModeActive() const override;
        void setRoundRobinState (RoundRobinKind kind, int position) override;
        // Returns a copy of what was last set through this port, without asking the panel.
        RoundRobinControlFlags getRoundRobinControlFlags() const override { return flags; }
        void setDrumLayerCcEnabled (bool enabled) override;
        void setRoundRobinAvailable (bool available) override;
        void setRoundRobinKindEditable (bool editable) override;
        void setRoundRobinPositionEditable (bool editable) override;
        void setRoundRobinPositionMixed (bool mixed) override;
        void setDrumLayerCcMixed (const GroupSettingsPanelDrumCcChange& mixedFields) override;
        MainViewPanelPorts& owner;
        RoundRobinControlFlags flags; // as last set; the panel starts with these
    };

    struct FxRack : FxRackPort
    {
        explicit FxRack (MainViewPanelPorts& p) : owner (p) {}
        void setSlotEffect (fx::RackType rack, int slot, fx::EffectType effect) override;
        void setSlotAmount (fx::RackType rack, int slot, float amount) override;
        void setSlotEnabled (fx::RackType rack, int slot, bool enabled) override;
        void setSlotParameterValues (fx::RackType rack, int slot, const fx::FxParameterValues& values) override;
        MainViewPanelPorts& owner;
    };

    // Regions are named by their region index, which need not match the row's place in the table.
    struct RegionTable : RegionTablePort
    {
        explicit RegionTable (MainViewPanelPorts& p) : owner (p) {}
        void setRows (const std::vector<RegionEditState>& rows) override;
        // Returns false, with the selection unchanged, when no row shows the region.
        bool selectRegion (int regionIndex) override;
        MainViewPanelPorts& owner;
    };

    struct Editor : EditorPanelPort
    {
        explicit Editor (MainViewPanelPorts& p) : owner (p) {}
        EditorPanelState getState() const override;
        void setState (const EditorPanelState& state) override;
        void setMixedValueState (const EditorPanelMixedValueState& mixed) override;
        void setEnvelopeMixedStates (bool ampEnvelopeMixed, bool filterEnvelopeMixed) override;
        bool isSelectedGroupEnabled() const override;
        void setSelectedGroupEnabled (bool enabled) override;
        void setSubtitle (const juce::String& subtitle) override;
        // Never null here, and not the caller's to delete: it points to a member of the owner, as
        // getRegionTable does.
        FxRackPort* getFxRackPanel() override { return &owner.fxRackPort; }
        void setDrumModeActive (bool drums) override;
        RegionTablePort* getRegionTable() override { return &owner.regionTablePort; }
        // Falls back to the editor itself when the table is not on show, and does nothing while
        // the editor is hidden.
        void focusRegionTable() override;
        MainViewPanelPorts& owner;
    };

    struct Controls : MainViewControlsPort
    {
        explicit Controls (MainViewPanelPorts& p) : owner (p) {}
        void setFxCaptions (const juce::String& groupRackCaption, const juce::String& sendRackCaption) override;
        float getGlobalControlValue (GlobalControl control) const override;
        // Takes the control's position from 0 to 1 and leaves the shown text to the two display
        // functions that follow.
        void setGlobalControlValue (GlobalControl control, float value) override;
        void updateGlobalControlDisplays() override;
        void updatePitchBendControlDisplays() override;
        void setProjectName (const juce::String& name) override;
        void showMicrotuningScale (const MicrotuningScale& scale) override;
        void layoutAndRepaint() override;
        MainViewPanelPorts& owner;
    };

    // Private, yet open to the adapters because they are nested classes. HeldReports in the .cpp
    // is not nested, so reportsHeld has to be public.
    MainView& view;
    // The adapters receive this object while it is still being built, so their constructors may
    // only store the reference. The editor port looks up the rack and table ports when called, not
    // when made.
    Groups groupsPort{ *this };
    Settings settingsPort{ *this };
    FxRack fxRackPort{ *this };
    RegionTable regionTablePort{ *this };
    Editor editorPort{ *this };
    Controls controlsPort{ *this };
};
} // namespace velmora::ui
