#pragma once

#include "fx/FxState.h"
#include "sfz/structure/InstrumentStructure.h"
#include "ui/models/PanelStateRecords.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace velmora::ui
{
/** What the edit state reads of one row of the groups panel, in display order. */
struct GroupsPanelRow
{
    int id = 0;            // a lane row has an id of its own
    juce::String name;     // the shown name
    bool enabled = true;   // the row's enable switch
    bool isLane = false;   // a round-robin lane row of a tone group
    int parentId = 0;      // a lane row's tone group
    RoundRobinKind laneKind = RoundRobinKind::none; // a lane row's lane kind
    int lanePosition = 0;                           // a lane row's lane position (0 when it has none)
};

/** The groups panel as the edit state reaches it. */
class GroupsPanelPort
{
public:
    virtual ~GroupsPanelPort() = default;

    virtual std::vector<GroupsPanelRow> getRows() const = 0;
    /** -1, or an index outside the rows, when nothing is focused. */
    virtual int getFocusedRowIndex() const = 0;
    virtual std::vector<int> getSelectedRowIndices() const = 0;
    /** Shows a drum note's four send levels without reporting them back. */
    virtual void setDrumSendLevels (const std::array<float, 4>& levels) = 0;
    /** One row per non-blank name, trimmed, the first focused and selected. */
    virtual void setGroupsFromNames (const juce::StringArray& names) = 0;
    /** Shows which drum notes are selected and which is focused, without reporting them back. */
    virtual void setSelectedDrumNotes (const std::vector<int>& notes, int focusedNote) = 0;
    /** Sets the enable switch of the first row with the id, and its lanes', without notifying; a row that
        is not there is skipped. */
    virtual void setGroupEnabled (int groupId, bool enabled) = 0;
    /** Selects and focuses the first row with the name, without notifying; false when there is none. */
    virtual bool selectGroupByName (const juce::String& name) = 0;
    /** Selects the rows of the ids and focuses the row of the focused id, without notifying. */
    virtual void selectGroupsByIds (const std::vector<int>& ids, int focusedId) = 0;
    /** Rebuilds the rows from a tone structure, keeping the selection where the rows remain. */
    virtual void setToneStructure (const InstrumentStructure& structure) = 0;

    // Drum presentation.

    /** Shows the drum keyboard, layer strip and sends instead of the rows, or the rows again, when its
        own drum flag differs; lays out and repaints. */
    virtual void setDrumModeActive (bool drums) = 0;
    virtual void setTitle (const juce::String& title) = 0;
    /** The layer strip's names: replaced only when they differ (which resets its hover and drag), its
        selection clipped to them; shown only with a layer. */
    virtual void setDrumLayerNames (const juce::StringArray& names) = 0;
    /** Selects layer chips: valid indices in order, repeats skipped; the focus the given chip when
        valid, else the first selected, else -1. Notifies nothing. */
    virtual void setSelectedDrumLayers (const std::vector<int>& layers, int focusedLayer) = 0;
    virtual std::vector<int> getSelectedDrumLayers() const = 0;
    /** The drum keyboard marks the listed notes (those in 0..127) as present, the others not; repaints. */
    virtual void setAvailableDrumNotes (const std::vector<int>& notes) = 0;
};

/** The group settings panel: the record of its controls; setState shows one without notifying. */
class GroupSettingsPanelPort
{
public:
    virtual ~GroupSettingsPanelPort() = default;

    virtual GroupSettingsPanelState getState() const = 0;
    virtual void setState (const GroupSettingsPanelState& state) = 0;
    /** Whether the panel shows an enabled group; a disabled one is greyed out and takes no clicks. */
    virtual bool isSelectedGroupEnabled() const = 0;
    virtual void setSelectedGroupEnabled (bool enabled) = 0;
    /** The name over the panel (the selected group or drum note); repaints. */
    virtual void setSubtitle (const juce::String& subtitle) = 0;

    // Drum presentation and the round-robin section.

    virtual void setTitle (const juce::String& title) = 0;
    virtual void setDrumModeActive (bool drums) = 0;
    virtual bool isDrumModeActive() const = 0;
    /** Shows the kind (none..random; another value leaves the choice) and the position (normalised,
        within the control's range), clears the position's mixed look; notifies nothing. */
    virtual void setRoundRobinState (RoundRobinKind kind, int position) = 0;

    /** The flags that decide which round-robin and CC trigger controls take edits. */
    struct RoundRobinControlFlags
    {
        bool drumLayerControlsEnabled = true;
        bool roundRobinAvailable = false;
        bool roundRobinKindEditable = false;
        bool roundRobinPositionEditable = false;
        bool positionMixed = false;
    };
    virtual RoundRobinControlFlags getRoundRobinControlFlags() const = 0;
    /** Each setter refreshes what the flag governs (enabled looks, accents, the position control). */
    virtual void setDrumLayerCcEnabled (bool enabled) = 0;
    virtual void setRoundRobinAvailable (bool available) = 0;
    virtual void setRoundRobinKindEditable (bool editable) = 0;
    virtual void setRoundRobinPositionEditable (bool editable) = 0;
    virtual void setRoundRobinPositionMixed (bool mixed) = 0;
    /** Marks the CC trigger fields the selected layers disagree on ("MUL", a curve choice without an
        item); the next setState clears the marks. */
    virtual void setDrumLayerCcMixed (const GroupSettingsPanelDrumCcChange& mixedFields) = 0;
};

/** The FX rack panel inside the sound editor: keeps a copy of every rack's four slots and passes a
    written value on to the visible slot component when it shows that rack. Setting fires no callback. */
class FxRackPort
{
public:
    virtual ~FxRackPort() = default;

    virtual void setSlotEffect (fx::RackType rack, int slot, fx::EffectType effect) = 0;
    virtual void setSlotAmount (fx::RackType rack, int slot, float amount) = 0;
    virtual void setSlotEnabled (fx::RackType rack, int slot, bool enabled) = 0;
    virtual void setSlotParameterValues (fx::RackType rack, int slot, const fx::FxParameterValues& values) = 0;
};

/** The region table inside the sound editor. */
class RegionTablePort
{
public:
    virtual ~RegionTablePort() = default;

    /** Shows the rows (sorted by the table's own column), dropping selected regions that are gone. */
    virtual void setRows (const std::vector<RegionEditState>& rows) = 0;
    /** Makes the first row showing the region the only selected one, scrolls it into view and
        repaints; false when no row shows it. */
    virtual bool selectRegion (int regionIndex) = 0;
};

/** The sound editor panel with the parts of it the edit state writes. */
class EditorPanelPort
{
public:
    virtual ~EditorPanelPort() = default;

    virtual EditorPanelState getState() const = 0;
    virtual void setState (const EditorPanelState& state) = 0;
    virtual void setMixedValueState (const EditorPanelMixedValueState& mixed) = 0;
    virtual void setEnvelopeMixedStates (bool ampEnvelopeMixed, bool filterEnvelopeMixed) = 0;
    virtual bool isSelectedGroupEnabled() const = 0;
    virtual void setSelectedGroupEnabled (bool enabled) = 0;
    virtual void setSubtitle (const juce::String& subtitle) = 0;
    /** Null until the editor has built its FX rack panel. */
    virtual FxRackPort* getFxRackPanel() = 0;

    // Drum presentation and the region table.

    /** The sections' drum flags, their LFO and keytrack sources (off in drum mode), which content shows
        and the accents, when its own drum flag differs. */
    virtual void setDrumModeActive (bool drums) = 0;
    /** Null while the editor has no region table. */
    virtual RegionTablePort* getRegionTable() = 0;
    /** Keyboard focus to the region table when it shows, else to the editor panel; nothing while the
        editor panel is not showing. */
    virtual void focusRegionTable() = 0;
};

/** The main view's own controls: global controls, FX captions, header and title. */
class MainViewControlsPort
{
public:
    virtual ~MainViewControlsPort() = default;

    /** The captions over the group (or note) rack and the send racks. */
    virtual void setFxCaptions (const juce::String& groupRackCaption, const juce::String& sendRackCaption) = 0;

    /** The four global controls, each holding a normalised value 0..1. */
    enum class GlobalControl
    {
        outputVolume,
        outputPan,
        bendUp,
        bendDown
    };
    virtual float getGlobalControlValue (GlobalControl control) const = 0;
    /** Sets the value without reporting it back, and repaints the control. */
    virtual void setGlobalControlValue (GlobalControl control, float value) = 0;
    /** Refreshes the value texts of the output controls, and of the two bend controls. */
    virtual void updateGlobalControlDisplays() = 0;
    virtual void updatePitchBendControlDisplays() = 0;
    /** The project name header. */
    virtual void setProjectName (const juce::String& name) = 0;
    /** The Scales view shows the instrument's scale; nothing is reported back. */
    virtual void showMicrotuningScale (const MicrotuningScale& scale) = 0;

    /** Lays the main view out again and repaints it. */
    virtual void layoutAndRepaint() = 0;
};
} // namespace velmora::ui
