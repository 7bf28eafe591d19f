/*
 * Lets the main view's edit state run without real panels: each fake implements one of its ports,
 * keeps the values it was given and counts or logs the writes. Tests fill the fakes' public fields
 * to play the user's side, build the edit state over them through the fixture, and then check what
 * was shown and what was reported. The fixture binds a recorder to the edit state's outgoing
 * callbacks, which it writes down as text lines. Hooks on some fakes run in the middle of a write,
 * so a test can imitate a panel that calls back at that moment. Small builders at the end make
 * rows and groups.
 */
#pragma once

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestFiles.h"
#include "ui/mainview/MainViewEditState.h"

#include <juce_core/juce_core.h>

#include <bitset>
#include <functional>
#include <optional>
#include <vector>

namespace velmora::test
{
/** Recording stand-ins for the panels the edit state reaches through its ports. Each keeps what it
    shows and logs the calls it gets, in order, as short lines. */
struct FakeGroupsPanel : ui::GroupsPanelPort
{
    // Focus and selection are positions in this list, not row ids; the methods that take ids
    // translate them. Tests that replace the rows directly have to adjust both fields themselves.
    std::vector<ui::GroupsPanelRow> rows;
    int focusedRow = -1;
    std::vector<int> selectedRows;
    // One entry per call, oldest first, so a test can see repeated writes as well as the last
    // levels.
    std::vector<std::array<float, 4>> sendLevelsShown;

    std::vector<ui::GroupsPanelRow> getRows() const override { return rows; }
    int getFocusedRowIndex() const override { return focusedRow; }
    std::vector<int> getSelectedRowIndices() const override { return selectedRows; }
    std::vector<InstrumentStructure> toneStructuresShown;
    /** Called after setToneStructure has recorded the structure, to rebuild the rows as a panel would. */
    std::function<void (const InstrumentStructure&)> onSetToneStructure;

    std::vector<int> drumNotesShown;
    int focusedDrumNoteShown = -1;

    void setDrumSendLevels (const std::array<float, 4>& levels) override { sendLevelsShown.push_back (levels); }
    // Replaces all rows with plain enabled groups. Blank names are skipped without using up an id,
    // so "A", " ", "B" gives A the id 1 and B the id 2.
    void setGroupsFromNames (const juce::StringArray& names) override
    {
        rows.clear();
        int id = 1;
        for (const auto& name : names)
            if (name.trim().isNotEmpty())
                rows.push_back ({ id++, name.trim(), true, false, 0 });
        // The first row is focused and selected after a rebuild; with no rows the focus is -1 and
        // the selection empty, so the old positions cannot point past the new list.
        focusedRow = rows.empty() ? -1 : 0;
        selectedRows = rows.empty() ? std::vector<int> {} : std::vector<int> { 0 };
    }
    void setSelectedDrumNotes (const std::vector<int>& notes, int focused) override
    {
        drumNotesShown = notes;
        focusedDrumNoteShown = focused;
    }
    // Switching a group also switches the lanes whose parentId is its id, while a lane's own id
    // normally changes just that lane. An unknown id changes nothing.
    void setGroupEnabled (int id, bool enabled) override
    {
        for (auto& row : rows)
            if (row.id == id || (row.isLane && row.parentId == id))
                row.enabled = enabled;
    }
    // Takes the first row whose name matches exactly, lanes included, and makes it the sole
    // selection. When no name matches, focus and selection stay as they were.
    bool selectGroupByName (const juce::String& name) override
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name)
            {
                focusedRow = (int) i;
                selectedRows = { (int) i };
                return true;
            }
        return false;
    }
    // The selection comes out in row order, whatever the order of the ids: rows with ids 2 and 5
    // and a request for 5, 2 give positions 0 and 1. Unknown ids are dropped.
    void selectGroupsByIds (const std::vector<int>& ids, int focusedId) override
    {
        selectedRows.clear();
        for (size_t i = 0; i < rows.size(); ++i)
        {
            if (std::find (ids.begin(), ids.end(), rows[i].id) != ids.end())
                selectedRows.push_back ((int) i);
            // The focus moves only when the id is found, and the row need not be among the
            // selected ones; otherwise the earlier focus remains.
            if (rows[i].id == focusedId)
                focusedRow = (int) i;
        }
    }
    void setToneStructure (const InstrumentStructure& structure) override
    {
        toneStructuresShown.push_back (structure);
        if (onSetToneStructure)
            onSetToneStructure (structure);
    }

    // Drum presentation: the flag, the title, the layer strip (which keeps valid chips once each, as
    // the real one does) and the keyboard's availability flags.
    bool drumMode = false;
    // Counts each call, even one that repeats the current mode, so redundant updates show up in a
    // test.
    int drumModeCalls = 0;
    juce::String title;
    juce::StringArray layerNames;
    // Unlike drumModeCalls, this grows only when the names differ from those already held.
    int layerNameChanges = 0;
    std::vector<int> layersShown;
    int focusedLayerShown = -1;
    std::bitset<128> availableNotes;

    void setDrumModeActive (bool drums) override
    {
        drumMode = drums;
        ++drumModeCalls;
    }
    void setTitle (const juce::String& text) override { title = text; }
    void setDrumLayerNames (const juce::StringArray& names) override
    {
        if (names != layerNames)
        {
            layerNames = names;
            ++layerNameChanges;
        }
    }
    // Checks against layerNames, so the names have to be set first; without them the selection
    // ends up empty. With three names, layers 2, 5, 2, 0 and focus 7 give the selection 2, 0 and
    // the focus 2.
    void setSelectedDrumLayers (const std::vector<int>& layers, int focused) override
    {
        layersShown.clear();
        for (const auto layer : layers)
            if (layer >= 0 && layer < layerNames.size()
                && std::find (layersShown.begin(), layersShown.end(), layer) == layersShown.end())
                layersShown.push_back (layer);
        const bool valid = focused >= 0 && focused < layerNames.size();
        // A focus within range is kept even when that layer is not selected. One out of range
        // falls back to the first selected layer, or to -1 when there is none.
        focusedLayerShown = valid ? focused : layersShown.empty() ? -1 : layersShown.front();
    }
    std::vector<int> getSelectedDrumLayers() const override { return layersShown; }
    void setAvailableDrumNotes (const std::vector<int>& notes) override
    {
        // Each call replaces the whole set, so notes from an earlier call do not linger.
        availableNotes.reset();
        // The range check keeps stray notes away from std::bitset::set, which throws for a
        // position of 128 or more.
        for (const auto n : notes)
            if (n >= 0 && n < 128)
                availableNotes.set ((size_t) n);
    }
};

/** The enabled flag and subtitle both panels keep, with the setter calls counted. */
struct FakePanelHeading
{
    bool groupEnabled = true;
    int enabledCalls = 0;
    juce::String subtitle;
    int subtitleCalls = 0;

    void enable (bool enabled)
    {
        groupEnabled = enabled;
        ++enabledCalls;
    }
    void title (const juce::String& text)
    {
        subtitle = text;
        ++subtitleCalls;
    }
};

struct FakeGroupSettingsPanel : ui::GroupSettingsPanelPort
{
    // Doubles as input: getState returns it, so a test edits it to stand for a control the user
    // moved.
    ui::GroupSettingsPanelState shown;
    FakePanelHeading heading;
    int setStateCalls = 0;
    /** Called from inside setState, as a panel's change notification arrives while it is set. */
    std::function<void()> onSetState;

    ui::GroupSettingsPanelState getState() const override { return shown; }
    bool isSelectedGroupEnabled() const override { return heading.groupEnabled; }
    void setSelectedGroupEnabled (bool enabled) override { heading.enable (enabled); }
    void setSubtitle (const juce::String& text) override { heading.title (text); }
    // The new state is stored and counted before the hook runs, so code that the hook calls
    // already reads the new values from getState.
    void setState (const ui::GroupSettingsPanelState& state) override
    {
        shown = state;
        ++setStateCalls;
        if (onSetState)
            onSetState();
    }

    juce::String title;
    bool drumMode = false;
    RoundRobinKind roundRobinKindShown = RoundRobinKind::none;
    int roundRobinPositionShown = 0;
    int roundRobinStateCalls = 0;
    RoundRobinControlFlags flags;
    // One total for the five flag setters, raised even when a flag already has the value written.
    int flagWrites = 0;
    std::optional<ui::GroupSettingsPanelDrumCcChange> ccMixedShown;

    void setTitle (const juce::String& text) override { title = text; }
    void setDrumModeActive (bool drums) override { drumMode = drums; }
    bool isDrumModeActive() const override { return drumMode; }
    // Positions below 1 are raised to 1, so 0 is shown as 1. The mixed mark is cleared here
    // without counting as a flag write, so it has to be set after this call to remain.
    void setRoundRobinState (RoundRobinKind kind, int position) override
    {
        roundRobinKindShown = kind;
        roundRobinPositionShown = std::max (1, position);
        flags.positionMixed = false;
        ++roundRobinStateCalls;
    }
    RoundRobinControlFlags getRoundRobinControlFlags() const override { return flags; }
    void setDrumLayerCcEnabled (bool v) override { write (flags.drumLayerControlsEnabled, v); }
    void setRoundRobinAvailable (bool v) override { write (flags.roundRobinAvailable, v); }
    void setRoundRobinKindEditable (bool v) override { write (flags.roundRobinKindEditable, v); }
    void setRoundRobinPositionEditable (bool v) override { write (flags.roundRobinPositionEditable, v); }
    void setRoundRobinPositionMixed (bool v) override { write (flags.positionMixed, v); }
    // Only the latest value is kept; an empty optional means the setter has not been called.
    void setDrumLayerCcMixed (const ui::GroupSettingsPanelDrumCcChange& mixed) override { ccMixedShown = mixed; }
    void write (bool& flag, bool value)
    {
        flag = value;
        ++flagWrites;
    }
};

// Each write updates the slot in shown, runs the hook and then adds its log line. Writes made from
// inside the hook are therefore logged ahead of the one that triggered them.
struct FakeFxRackPanel : ui::FxRackPort
{
    juce::StringArray log; // "effect group 0 1", "amount send 2 0.5", ...
    fx::FxState shown;
    std::function<void()> onWrite; // called on every write, before it is logged

    // Static so that CallbackRecorder can use the same words for racks in its own log. Whatever is
    // neither send nor group is called master.
    static juce::String rackName (fx::RackType rack)
    {
        return rack == fx::RackType::send ? "send" : rack == fx::RackType::group ? "group" : "master";
    }
    // All racks share one flat array, and slotIndex turns a rack and a slot number into the
    // position. The index is not checked here, so tests have to pass existing slots.
    fx::FxSlotState& slot (fx::RackType rack, int slot) { return shown.slots[(size_t) fx::FxState::slotIndex (rack, slot)]; }

    void setSlotEffect (fx::RackType rack, int s, fx::EffectType effect) override
    {
        slot (rack, s).type = effect;
        if (onWrite)
            onWrite();
        // The effect is written as the number of its enum value, so reordering the enum changes
        // the lines tests expect.
        log.add ("effect " + rackName (rack) + " " + juce::String (s) + " " + juce::String ((int) effect));
    }
    void setSlotAmount (fx::RackType rack, int s, float amount) override
    {
        slot (rack, s).amount = amount;
        if (onWrite)
            onWrite();
        log.add ("amount " + rackName (rack) + " " + juce::String (s) + " " + juce::String (amount));
    }
    void setSlotEnabled (fx::RackType rack, int s, bool enabled) override
    {
        slot (rack, s).enabled = enabled;
        if (onWrite)
            onWrite();
        log.add ("enabled " + rackName (rack) + " " + juce::String (s) + " " + juce::String ((int) enabled));
    }
    void setSlotParameterValues (fx::RackType rack, int s, const fx::FxParameterValues& values) override
    {
        slot (rack, s).params = values;
        if (onWrite)
            onWrite();
        // The values are left out of the line; a test that needs them reads the slot in shown.
        log.add ("params " + rackName (rack) + " " + juce::String (s));
    }
};

/** A region table that lists what it is given and selects by region. */
struct FakeRegionTable : ui::RegionTablePort
{
    std::vector<RegionEditState> rows;
    int setRowsCalls = 0;
    int selectedRegion = -1;
    int selectCalls = 0;

    // The selection is left alone, so selectedRegion may name a region that the new rows no longer
    // contain.
    void setRows (const std::vector<RegionEditState>& r) override
    {
        rows = r;
        ++setRowsCalls;
    }
    // Looks for the region's own index, not its position in the list: with rows for regions 7 and
    // 9, 9 succeeds and 1 fails. A failed attempt is still counted and keeps the previous
    // selection.
    bool selectRegion (int regionIndex) override
    {
        ++selectCalls;
        for (const auto& row : rows)
            if (row.regionIndex == regionIndex)
            {
                selectedRegion = regionIndex;
                return true;
            }
        return false;
    }
};

struct FakeEditorPanel : ui::EditorPanelPort
{
    ui::EditorPanelState shown;
    FakePanelHeading heading;
    // Mixed states are collected call by call, whereas shown keeps just the latest panel state.
    std::vector<ui::EditorPanelMixedValueState> mixedShown;
    std::vector<std::pair<bool, bool>> envelopeMixedShown;
    int setStateCalls = 0;
    std::function<void()> onSetState;
    FakeFxRackPanel fxRack;
    // Set to false to have getFxRackPanel return null, as for an editor without a rack;
    // hasRegionTable does the same for the table.
    bool hasFxRack = true;

    ui::EditorPanelState getState() const override { return shown; }
    bool isSelectedGroupEnabled() const override { return heading.groupEnabled; }
    void setSelectedGroupEnabled (bool enabled) override { heading.enable (enabled); }
    void setSubtitle (const juce::String& text) override { heading.title (text); }
    void setState (const ui::EditorPanelState& state) override
    {
        shown = state;
        ++setStateCalls;
        if (onSetState)
            onSetState();
    }
    void setMixedValueState (const ui::EditorPanelMixedValueState& mixed) override { mixedShown.push_back (mixed); }
    // Each pair holds the amp flag first and the filter flag second.
    void setEnvelopeMixedStates (bool amp, bool filter) override { envelopeMixedShown.emplace_back (amp, filter); }
    ui::FxRackPort* getFxRackPanel() override { return hasFxRack ? &fxRack : nullptr; }

    bool drumMode = false;
    FakeRegionTable regionTable;
    bool hasRegionTable = true;
    int regionFocusCalls = 0;

    void setDrumModeActive (bool drums) override { drumMode = drums; }
    ui::RegionTablePort* getRegionTable() override { return hasRegionTable ? &regionTable : nullptr; }
    void focusRegionTable() override { ++regionFocusCalls; }
};

struct FakeMainViewControls : ui::MainViewControlsPort
{
    juce::StringArray captions;
    // Indexed by the numeric value of GlobalControl, so the order of these defaults has to follow
    // that enum.
    std::array<float, 4> values{ 0.9411765f, 0.5f, 2.0f / 12.0f, 2.0f / 12.0f }; // 0 dB, centre, 2 and 2
    std::array<int, 4> valueWrites{};
    int globalDisplayUpdates = 0;
    int bendDisplayUpdates = 0;

    void setFxCaptions (const juce::String& group, const juce::String& send) override { captions = { group, send }; }
    float getGlobalControlValue (GlobalControl c) const override { return values[(size_t) c]; }
    void setGlobalControlValue (GlobalControl c, float v) override
    {
        values[(size_t) c] = v;
        // Counted per control, even when the value is unchanged, so a test can tell which control
        // was written and how often.
        ++valueWrites[(size_t) c];
    }
    void updateGlobalControlDisplays() override { ++globalDisplayUpdates; }
    void updatePitchBendControlDisplays() override { ++bendDisplayUpdates; }
    juce::String projectName;
    void setProjectName (const juce::String& name) override { projectName = name; }
    std::vector<MicrotuningScale> shownScales;
    void showMicrotuningScale (const MicrotuningScale& scale) override { shownScales.push_back (scale); }

    int layouts = 0;
    void layoutAndRepaint() override { ++layouts; }
};

/** Every callback of the edit state bound to a log, one line per call. */
struct CallbackRecorder
{
    juce::StringArray log;
    // Holds the settings behind the "group" lines of the log, in the same order; noteSettings does
    // so for the "note" lines.
    std::vector<std::pair<juce::String, GroupRuntimeSettings>> groupSettings;
    std::vector<std::pair<int, GroupRuntimeSettings>> noteSettings;

    // The callbacks capture this recorder by pointer, so it has to outlive the edit state's last
    // call. Binding replaces handlers set earlier.
    void bind (ui::MainViewEditState& state)
    {
        state.onGroupEnabledChanged = [this] (const juce::String& target, bool enabled)
        { log.add ("enabled " + target + " " + juce::String ((int) enabled)); };
        state.onGroupRuntimeSettingsChanged = [this] (const juce::String& target, const GroupRuntimeSettings& s)
        {
            log.add ("group " + target);
            groupSettings.emplace_back (target, s);
        };
        state.onNoteRuntimeSettingsChanged = [this] (int note, const GroupRuntimeSettings& s)
        {
            log.add ("note " + juce::String (note));
            noteSettings.emplace_back (note, s);
        };
        // The group name is quoted so that an empty one stays visible in the line, as ''.
        state.onFxSlotEffectChanged = [this] (const juce::String& g, fx::RackType r, int slot, fx::EffectType e)
        { log.add ("fx effect '" + g + "' " + FakeFxRackPanel::rackName (r) + " " + juce::String (slot) + " " + juce::String ((int) e)); };
        state.onFxSlotAmountChanged = [this] (const juce::String& g, fx::RackType r, int slot, float a)
        { log.add ("fx amount '" + g + "' " + FakeFxRackPanel::rackName (r) + " " + juce::String (slot) + " " + juce::String (a)); };
        state.onFxSlotEnabledChanged = [this] (const juce::String& g, fx::RackType r, int slot, bool e)
        { log.add ("fx enabled '" + g + "' " + FakeFxRackPanel::rackName (r) + " " + juce::String (slot) + " " + juce::String ((int) e)); };
        state.onFxSlotParameterValuesChanged = [this] (const juce::String& g, fx::RackType r, int slot, const std::array<float, 25>&)
        { log.add ("fx params '" + g + "' " + FakeFxRackPanel::rackName (r) + " " + juce::String (slot)); };
    }
};

/** Points the settings folder (and so the defaults file) at a temporary folder of its own. */
struct ScopedSettingsFolder
{
    // Declared before environment, whose initialiser reads the folder's path. Members are
    // destroyed in reverse, so the folder is still there while environment is being torn down.
    TempFolder temp;
    // Both variables name the same folder, so a path built from either one ends up inside it.
    ScopedEnvironment environment{ { "XDG_CONFIG_HOME", temp.getFolder().getFullPathName() },
                                   { "HOME", temp.getFolder().getFullPathName() } };
};

/** The four fakes and an edit state built over them (after the fakes are set up: construct through
    make()). */
struct MainViewFixture
{
    FakeGroupsPanel groups;
    FakeGroupSettingsPanel settingsPanel;
    FakeEditorPanel editorPanel;
    FakeMainViewControls controls;
    CallbackRecorder recorder;
    // Declared last and so destroyed first, while the fakes and the recorder it refers to still
    // exist.
    std::unique_ptr<ui::MainViewEditState> state;

    // Fill the fakes before calling this, so that the constructor finds them ready. A second call
    // builds a new state over the same fakes and destroys the former one, which ends the reference
    // returned earlier.
    ui::MainViewEditState& make()
    {
        state = std::make_unique<ui::MainViewEditState> (groups, settingsPanel, editorPanel, controls);
        // Bound after construction, so the recorder holds nothing from the constructor itself.
        recorder.bind (*state);
        return *state;
    }
};

inline ui::GroupsPanelRow groupRow (int id, const juce::String& name, bool enabled = true)
{
    return { id, name, enabled, false, 0 };
}

// A lane is enabled from the start and belongs to the group whose id is parentId, the link that
// setGroupEnabled follows.
inline ui::GroupsPanelRow laneRow (int id, const juce::String& name, int parentId)
{
    return { id, name, true, true, parentId };
}

// Sets only the id, name and runtime names; the other fields keep the defaults of the structure.
inline ToneGroupStructure toneGroup (int id, const juce::String& name, juce::StringArray runtimeNames = {})
{
    ToneGroupStructure g;
    g.sourceIndex = id;
    g.name = name;
    g.runtimeGroupNames = std::move (runtimeNames);
    return g;
}
} // namespace velmora::test
