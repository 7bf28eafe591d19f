/*
 * Carries out group edits by asking the engine through a callback and then bringing the edit state
 * in line with the answer. Each group has records keyed by its edit id: settings, editor state,
 * effect slots and envelope override flags. The shown group's latest settings and editor values
 * are in the panels, so storeShownGroup must run before those records are read or another group's
 * are shown. Removal takes two calls, with handleRemoveGroupsRequested filling the pending objects
 * that handleGroupsRemoved later consumes. The group and settings clipboards are shared by all
 * views in the process.
 */
#include "ui/mainview/MainView.h"

#include "engine/instrument/ToneGroupIdentityResolver.h"
#include "ui/kit/Theme.h"
#include "ui/mainview/MainViewRows.h"
#include "ui/models/EditorMixedValueState.h"
#include "ui/models/ToneRuntimeTargetResolver.h"

#include <algorithm>

// The groups panel's structural and editing commands in tone mode (enable, add and duplicate, copy,
// paste, remove, rename), the group clipboards, the drum-note menu's forwards and the start of an
// import from the library. Every refusal is silent: the answer tells the panel what to undo.

namespace velmora::ui
{
using brevont::ui::Theme;

namespace
{
/** Empties the process-wide clipboards while JUCE shuts down. A copied group's snapshot keeps sample
    data alive, which must go before the sample pool does; the pool is made before anything can be
    copied, so this hook, made at the first copy, is deleted before it. */
class ClipboardShutdownHook : public juce::DeletedAtShutdown
{
public:
    ~ClipboardShutdownHook() override
    {
        MainView::clearSharedClipboards();
        // Lets a later ensureCreated make a new hook instead of keeping a pointer to a deleted
        // one.
        instance = nullptr;
    }

    // Can be called before every copy, as only the first call creates the hook. The plain new has
    // no matching delete here because DeletedAtShutdown registers the object and JUCE deletes it.
    static void ensureCreated()
    {
        if (instance == nullptr)
            instance = new ClipboardShutdownHook();
    }

private:
    ClipboardShutdownHook() = default;
    inline static ClipboardShutdownHook* instance = nullptr;
};

// Gives the names the engine addresses a group by. The list can hold several names or none, so
// callers test it before taking the first.
juce::StringArray runtimeTargets (const InstrumentStructure& structure, int id, const juce::String& name)
{
    return ToneRuntimeTargetResolver::getRuntimeTargets (structure, id, name);
}

// One helper for maps with different value types; erasing a key that is not there does nothing.
template <typename Map>
void eraseKey (Map& map, int key)
{
    map.erase (key);
}

// An override has three states: true, false and absent. An empty flag therefore removes the entry
// instead of storing false. flagOf reads the same three states back.
void setOrErase (OverrideFlagMap& map, int key, const std::optional<bool>& flag)
{
    if (flag.has_value())
        map[key] = *flag;
    else
        map.erase (key);
}

std::optional<bool> flagOf (const OverrideFlagMap& map, int key)
{
    if (const auto found = map.find (key); found != map.end())
        return found->second;
    return std::nullopt;
}
} // namespace

//==================================================================================================
// Clipboards.

std::optional<MainView::GroupClipboard>& MainView::sharedGroupClipboard()
{
    // Created on first use and shared by each MainView in the process, so a group copied in one
    // view can be pasted in another.
    static std::optional<GroupClipboard> clipboard;
    return clipboard;
}

std::vector<MainView::GroupSettingsClipboardEntry>& MainView::sharedGroupSettingsClipboard()
{
    static std::vector<GroupSettingsClipboardEntry> clipboard;
    return clipboard;
}

// Empties the contents, while the static objects themselves live on until the process ends and
// then have no sample data left to release.
void MainView::clearSharedClipboards()
{
    sharedGroupClipboard().reset();
    sharedGroupSettingsClipboard().clear();
    MainViewEditState::resetSharedDrumClipboardsForTesting(); // empties both drum clipboards
}

bool MainView::canPasteGroup()
{
    return sharedGroupClipboard().has_value();
}

bool MainView::canPasteGroupSettings()
{
    return ! sharedGroupSettingsClipboard().empty();
}

// Hands out only the copied group's id, name and enabled flag, not its records or content.
std::optional<GroupActionIndexModel::ClipboardGroup> MainView::getClipboardGroup()
{
    const auto& clipboard = sharedGroupClipboard();
    if (! clipboard)
        return std::nullopt;
    return GroupActionIndexModel::ClipboardGroup { clipboard->groupId, clipboard->name, clipboard->enabled };
}

//==================================================================================================
// Records of the shown group.

void MainView::storeShownGroup()
{
    // Effect slots are not collected here, because the rack's edits are written straight to the
    // edit state.
    auto& state = editState;
    if (state.selectedGroupId < 1)
        return;
    state.groupSettingsStates[state.selectedGroupId] = ports.groupSettings().getState();
    state.editorStates[state.selectedGroupId] = ports.editor().getState();
}

void MainView::showGroupRecordsInPanels (const GroupSettingsPanelState& settings, const EditorPanelState& editor,
                                         const fx::FxState* fxState)
{
    // While this is set, changes the panels report are held back, as they come from stored records
    // and not from the user. The setter puts the former value back, so calls may nest.
    const juce::ScopedValueSetter<bool> held (ports.reportsHeld, true);
    editState.applyPanelState (settings, editor, true);
    // A null pointer leaves the rack as it is.
    if (fxState != nullptr)
        editState.applyGroupFxStateToEditor (*fxState);
}

// Collects a group's records into a snapshot, with the defaults standing in for missing ones.
// Name, enabled flag and content are left for the caller. Shown groups must be stored first, or
// the snapshot misses the panels' latest values.
MainView::GroupClipboard MainView::makeGroupClipboard (int groupId) const
{
    const auto& state = editState;
    GroupClipboard clipboard;
    clipboard.groupId = groupId;
    const auto settings = state.groupSettingsStates.find (groupId);
    clipboard.settingsState = settings != state.groupSettingsStates.end() ? settings->second : state.defaultSettingsState;
    const auto editor = state.editorStates.find (groupId);
    clipboard.editorState = editor != state.editorStates.end() ? editor->second : state.defaultEditorState;
    const auto fx = state.groupFxStates.find (groupId);
    clipboard.fxState = fx != state.groupFxStates.end() ? fx->second : state.defaultFxState;
    // An absent flag stays absent in the snapshot, so that pasting can clear an override on the
    // target.
    clipboard.ampEnvelopeOverride = flagOf (state.groupAmpEnvelopeOverrides, groupId);
    clipboard.filterEnvelopeOverride = flagOf (state.groupFilterEnvelopeOverrides, groupId);
    return clipboard;
}

// Writes a snapshot over a group's records. The settings come separately because a settings paste
// adjusts them first; those inside the clipboard are not read here. Nothing is sent to the engine,
// which is left to the caller.
void MainView::writeClipboardRecords (int groupId, const GroupSettingsPanelState& settings, const GroupClipboard& clipboard)
{
    auto& state = editState;
    state.groupSettingsStates[groupId] = settings;
    state.editorStates[groupId] = clipboard.editorState;
    state.groupFxStates[groupId] = clipboard.fxState;
    setOrErase (state.groupAmpEnvelopeOverrides, groupId, clipboard.ampEnvelopeOverride);
    setOrErase (state.groupFilterEnvelopeOverrides, groupId, clipboard.filterEnvelopeOverride);
    // The panels display the shown group only, so records of other groups change without any
    // redraw.
    if (groupId == state.selectedGroupId)
        showGroupRecordsInPanels (settings, clipboard.editorState, &clipboard.fxState);
}

// Common ending of paste and rename. It sends the effects of the selected group alone, so a caller
// that changed another group's effects has to send those itself.
void MainView::refreshAfterGroupEdit (bool regionRows)
{
    auto& state = editState;
    state.updateSelectedGroupName();
    state.updateRoundRobinControlsState();
    // Needed when the structure or its names changed; a settings paste passes false.
    if (regionRows)
        state.updateRegionEditRowsForSelection();
    state.publishSelectedGroupPlaybackState();
    state.publishAllGroupRuntimeSettings();
    state.publishActiveGroupFxState();
}

//==================================================================================================
// Structure.

void MainView::handleGroupEnableToggled (int groupId, bool enabled)
{
    if (! onGroupEnabledChanged)
        return;
    // One row can stand for several runtime groups, and each of them is switched.
    const auto rows = ports.groups().getRows();
    for (const auto& target : runtimeTargets (editState.instrumentStructure, groupId, main_view_rows::nameForId (rows, groupId)))
        onGroupEnabledChanged (target, enabled);
}

// Handles a new row in the panel, either empty (source id below 1) or as a duplicate of another
// group. The panel must already hold the new row, because its name is looked up there.
void MainView::handleGroupAdded (int newGroupId, int sourceGroupId)
{
    auto& state = editState;
    if (newGroupId < 1)
        return;

    if (sourceGroupId < 1)
    {
        state.handleGroupAdded (newGroupId, sourceGroupId);
        state.groupFxStates[newGroupId] = state.defaultFxState;
    }
    else
    {
        // What the panels show is stored and sent before the engine copies the group.
        state.publishAllGroupRuntimeSettings();
        const auto rows = ports.groups().getRows();
        const auto sourceName = main_view_rows::nameForId (rows, sourceGroupId);
        const auto newName = main_view_rows::nameForId (rows, newGroupId);
        const auto sourceTargets = runtimeTargets (state.instrumentStructure, sourceGroupId, sourceName);
        // Falls back to the source's label when no runtime target is known.
        const auto sourceTarget = sourceTargets.isEmpty() ? sourceName : sourceTargets[0];
        // Kept so that findAddedGroup can tell which group the returned structure has gained.
        const auto before = state.instrumentStructure;

        // The records are copied further down even if this step is skipped or returns no
        // structure.
        if (sourceName.isNotEmpty() && newName.isNotEmpty() && onDuplicateGroup)
            if (const auto structure = onDuplicateGroup (sourceTarget, newName))
            {
                state.instrumentStructure = *structure;
                ++state.structureEdits;
                // The panel's id alone does not say what the engine calls the new group, so its
                // runtime names are taken from the group that was added.
                if (const auto added = engine::ToneGroupIdentityResolver::findAddedGroup (before, *structure))
                    state.toneGroupRuntimeNames[newGroupId] = engine::ToneGroupIdentityResolver::runtimeTargetsFor (*added);
            }

        state.handleGroupAdded (newGroupId, sourceGroupId);
        // A source without its own effect state adds nothing here.
        if (const auto source = state.groupFxStates.find (sourceGroupId); source != state.groupFxStates.end())
            state.groupFxStates[newGroupId] = source->second;
    }

    if (const auto fx = state.groupFxStates.find (newGroupId); fx != state.groupFxStates.end())
        state.publishGroupFxStateForId (newGroupId, fx->second);
    state.publishAllGroupRuntimeSettings();
}

// Copies the records of one group onto another that already exists; the instrument structure is
// not changed.
void MainView::handleCopyGroupState (int sourceGroupId, int targetGroupId)
{
    auto& state = editState;
    if (sourceGroupId < 1 || targetGroupId < 1)
        return;
    // As source, the shown group must give its latest values. As target, it keeps them wherever
    // the source has no record to copy.
    if (state.selectedGroupId == sourceGroupId || state.selectedGroupId == targetGroupId)
        storeShownGroup();

    // A missing source record leaves the target's own in place.
    const auto copyEntry = [sourceGroupId, targetGroupId] (auto& map)
    {
        if (const auto source = map.find (sourceGroupId); source != map.end())
            map[targetGroupId] = source->second;
    };
    // For flags a missing entry means no override, which is a value to copy too, so the target's
    // entry is erased.
    const auto copyFlag = [sourceGroupId, targetGroupId] (auto& overrides)
    {
        if (const auto source = overrides.find (sourceGroupId); source != overrides.end())
            overrides[targetGroupId] = source->second;
        else
            overrides.erase (targetGroupId);
    };
    copyEntry (state.groupSettingsStates);
    copyEntry (state.editorStates);
    copyFlag (state.groupAmpEnvelopeOverrides);
    copyFlag (state.groupFilterEnvelopeOverrides);
    copyEntry (state.groupFxStates);
    // Looked up after the copy, so it finds the target's new state; the panel update below uses it
    // again.
    const auto fx = state.groupFxStates.find (targetGroupId);
    if (fx != state.groupFxStates.end())
        state.publishGroupFxStateForId (targetGroupId, fx->second);

    // The target is on screen, so its panels are filled again from the records just written.
    if (state.selectedGroupId == targetGroupId)
    {
        if (const auto settings = state.groupSettingsStates.find (targetGroupId); settings != state.groupSettingsStates.end())
        {
            const juce::ScopedValueSetter<bool> guard (state.applyingGroupSettingsState, true);
            ports.groupSettings().setState (settings->second);
        }
        if (const auto editor = state.editorStates.find (targetGroupId); editor != state.editorStates.end())
        {
            const juce::ScopedValueSetter<bool> guard (state.applyingEditorState, true);
            ports.editor().setState (editor->second);
            // The mixed marks of the two envelopes are handed over in a call of their own, after
            // the state.
            ports.editor().setEnvelopeMixedStates (editor->second.ampEnvelopeMixed, editor->second.filterEnvelopeMixed);
        }
        if (fx != state.groupFxStates.end())
        {
            state.applyGroupFxStateToEditor (fx->second);
            state.publishActiveGroupFxState();
        }
    }
    state.updateRoundRobinControlsState();
}

//==================================================================================================
// Copy, and the library import.

bool MainView::handleCopyGroupRequested (const GroupActionIndexModel::ClipboardGroup& group)
{
    // Takes the group's content from the engine and its records from the edit state. The shared
    // clipboard is replaced only at the end, so a refused copy leaves the earlier one usable.
    auto& state = editState;
    if (group.editGroupId < 1 || group.name.trim().isEmpty() || ! onCopyGroup)
        return false;
    // Other groups' records are already up to date, as only the shown one is being edited in the
    // panels.
    if (group.editGroupId == state.selectedGroupId)
        storeShownGroup();

    const auto targets = runtimeTargets (state.instrumentStructure, group.editGroupId, group.name);
    auto content = onCopyGroup (targets.isEmpty() ? group.name : targets[0]);
    if (! content)
        return false;

    auto clipboard = makeGroupClipboard (group.editGroupId);
    clipboard.name = group.name;
    clipboard.enabled = group.enabled;
    clipboard.content = std::move (*content);
    // The hook has to exist before the clipboard holds any sample data.
    ClipboardShutdownHook::ensureCreated();
    sharedGroupClipboard() = std::move (clipboard);
    return true;
}

// Copies settings, effects and overrides of one or more groups, each with its distance from the
// first copied one in display order. No content is taken, so the structure plays no part.
bool MainView::handleCopyGroupSettingsRequested (int groupId)
{
    auto& state = editState;
    const auto order = groupsPanel.getEditGroupIdsInDisplayOrder();
    if (state.drumModeActive || std::find (order.begin(), order.end(), groupId) == order.end())
        return false;

    // A click on a selected group copies the whole selection; a click on any other group copies
    // that group alone.
    auto copied = state.selectedGroupIds;
    if (std::find (copied.begin(), copied.end(), groupId) == copied.end())
        copied = { groupId };
    storeShownGroup();

    std::vector<GroupSettingsClipboardEntry> entries;
    int first = -1;
    // Walking the display order sorts the entries whatever order the selection has. With the order
    // {7, 3, 9, 5} and groups 3 and 5 copied, the offsets are 0 and 2, so the gap is kept for
    // pasting.
    for (int position = 0; position < (int) order.size(); ++position)
    {
        if (std::find (copied.begin(), copied.end(), order[(size_t) position]) == copied.end())
            continue;
        if (first < 0)
            first = position;
        entries.push_back ({ position - first, makeGroupClipboard (order[(size_t) position]) });
    }
    ClipboardShutdownHook::ensureCreated();
    sharedGroupSettingsClipboard() = std::move (entries);
    return true;
}

// Puts the library into import mode and shows it. A note of -1 means that no particular drum note
// was chosen; kind 1 asks for an instrument, any other kind for a drum instrument.
void MainView::startLibraryImport (int note, int promptKind)
{
    libraryImportNote = note;
    libraryImportActive = true;
    libraryButton.setAccentColour (Theme::accentGroup);
    libraryButton.repaint();
    libraryButton.setSelectedTextColour (Theme::accentGroup.brighter (0.42f));
    libraryButton.repaint();
    // The table is switched to import mode before the library is shown.
    libraryTable.importMode = true;
    libraryTable.importKind = promptKind;
    libraryTable.importPrompt = juce::String (promptKind == 1 ? "Select an instrument to import groups from"
                                                              : "Select a drum instrument to import notes from")
                                    .trim();
    libraryTable.repaint();
    // setContentView does nothing while the library already shows: the overlay follows the import here.
    applyGroupsOverlayRule();
    setContentView (ContentView::Library);
}

void MainView::handleImportGroupRequested()
{
    // In drum mode the same command asks for a drum instrument, still without a target note.
    startLibraryImport (-1, editState.drumModeActive ? 2 : 1);
}

void MainView::handleImportDrumNoteRequested (int note)
{
    // Limiting the note keeps -1 reserved for imports without a target note.
    startLibraryImport (std::clamp (note, 0, 127), 2);
}

void MainView::handleCopyDrumNoteRequested (int note)
{
    if (onCopyDrumNoteContent)
        onCopyDrumNoteContent (note);
}

void MainView::handlePasteDrumNoteRequested (int note)
{
    if (onPasteDrumNoteContent)
        onPasteDrumNoteContent (note);
}

bool MainView::canPasteDrumNote()
{
    // Without a callback the answer is no.
    return hasDrumNoteContentClipboard && hasDrumNoteContentClipboard();
}

//==================================================================================================
// Remove, paste and rename.

bool MainView::handleRemoveGroupsRequested (const std::vector<int>& groupIds, const PendingStructure& pending,
                                            const PendingTargets& pendingTargets)
{
    // Results of an earlier request must go first, since handleGroupsRemoved acts on whatever is
    // pending.
    pending->reset();
    pendingTargets->clear();

    // Names shared by several of the ids are listed once, so the engine is asked a single time for
    // each.
    juce::StringArray names;
    for (const auto id : groupIds)
        if (const auto found = editState.toneGroupRuntimeNames.find (id); found != editState.toneGroupRuntimeNames.end())
            for (const auto& name : found->second)
                names.addIfNotAlreadyThere (name);

    // Rows the engine never heard of go without asking it.
    if (names.isEmpty())
        return true;
    // A true answer would let the rows go while the engine still had the groups.
    if (! onRemoveGroups)
        return false;

    // Saves the shown group's panel values while its id is still valid, so that they survive if
    // another group is the one removed.
    storeShownGroup();
    *pending = onRemoveGroups (names);
    // On refusal the target list stays empty and the panel is told to keep its rows.
    if (! pending->has_value())
        return false;
    *pendingTargets = names;
    return true;
}

// Second half of a removal, run once the panel has dropped the rows: it deletes the records,
// renumbers the survivors, takes in the new structure and rebuilds the selection.
void MainView::handleGroupsRemoved (const PendingStructure& pending, const PendingTargets& pendingTargets)
{
    auto& state = editState;
    // Nothing is pending when the removed rows were unknown to the engine, and then there is no
    // structure to take in.
    if (! pending->has_value())
        return;

    // One shared name is enough to count a group as removed.
    const auto listsRemoved = [&pendingTargets] (const juce::StringArray& names)
    {
        return std::any_of (names.begin(), names.end(), [&] (const juce::String& n) { return pendingTargets->contains (n); });
    };

    for (const auto& [id, names] : state.toneGroupRuntimeNames)
        if (listsRemoved (names))
        {
            eraseKey (state.groupSettingsStates, id);
            eraseKey (state.editorStates, id);
            eraseKey (state.groupFxStates, id);
            eraseKey (state.groupAmpEnvelopeOverrides, id);
            eraseKey (state.groupFilterEnvelopeOverrides, id);
        }

    // Line the old structure up with the ids the panel still shows, so that the intake below carries
    // each surviving group's records over to its new number.
    auto& groups = state.instrumentStructure.toneGroups;
    // Removed groups leave the old structure first, so that only survivors are matched to panel
    // ids.
    std::erase_if (groups, [&] (const ToneGroupStructure& g) { return listsRemoved (g.runtimeGroupNames); });
    for (auto& group : groups)
    {
        if (group.runtimeGroupNames.isEmpty())
            continue;
        for (const auto& [id, names] : state.toneGroupRuntimeNames)
            if (std::any_of (group.runtimeGroupNames.begin(), group.runtimeGroupNames.end(),
                             [&names = names] (const juce::String& label) { return names.contains (label); }))
            {
                // Suppose the panel shows 1, 2 and 3 and group 2 is removed. The survivor keeps 3
                // in the old structure even if the new one numbers it 2, and its records under 3
                // can be found.
                group.sourceIndex = id;
                break;
            }
    }

    {
        // The steps in this block pass through half-finished states, which must not be sent; the
        // complete result goes out after it.
        const juce::ScopedValueSetter<bool> blocked (state.publishingBlocked, true);
        // With no group selected, the panels' contents cannot be stored under an id that is about
        // to change its meaning.
        state.selectedGroupId = 0;
        state.selectedGroupIds.clear();
        state.setImportedInstrumentStructure (**pending);
        // Cleared again so that the selection is read afresh, whatever the intake left behind.
        state.selectedGroupId = 0;
        state.selectedGroupIds.clear();

        // The panel's selection after the removal, handled as a new one (nothing is stored under the
        // removed group).
        state.readSelectionFromGroupsPanel();
        const auto focused = state.getFocusedGroup (ports.groups().getRows());
        const auto ids = state.selectedGroupIds;
        // The ids were saved above; going back to no selection makes handleSelectionChanged treat
        // the focused group as newly chosen.
        state.selectedGroupId = 0;
        state.selectedGroupIds.clear();
        state.handleSelectionChanged (focused.id, focused.enabled, ids);
    }
    state.publishAllGroupRuntimeSettings();
    state.publishAllGroupFxStates();
    // A second call for the same removal now ends at the first check.
    pending->reset();
}

// Pastes the copied group into a row that exists and has a name. A replacedName that is not blank
// means the row's former group is replaced; otherwise the group is added.
bool MainView::handlePasteGroupRequested (int groupId, const juce::String& replacedName)
{
    auto& state = editState;
    if (! sharedGroupClipboard() || groupId < 1 || ! onPasteGroup)
        return false;
    // A copy of its own, so the paste stays whole even if the shared clipboard changes during the
    // callback.
    const auto clipboard = *sharedGroupClipboard();

    const auto groupName = main_view_rows::nameForId (ports.groups().getRows(), groupId);
    if (groupName.trim().isEmpty())
        return false;
    const auto before = state.instrumentStructure;

    const bool replace = replacedName.trim().isNotEmpty();
    juce::StringArray replacedTargets;
    juce::String replacedTarget = replacedName;
    if (replace)
    {
        // Runtime names already on record are preferred to those worked out from the structure.
        if (const auto known = state.toneGroupRuntimeNames.find (groupId);
            known != state.toneGroupRuntimeNames.end() && ! known->second.isEmpty())
            replacedTargets = known->second;
        else
            replacedTargets = runtimeTargets (state.instrumentStructure, groupId, replacedName);
        // If neither source gives a target, the replaced row's own name is used.
        if (! replacedTargets.isEmpty())
            replacedTarget = replacedTargets[0];
    }

    const auto structure = onPasteGroup (clipboard.content, groupName, replacedTarget, replace);
    // No state has been written yet, so a refusal needs no undoing.
    if (! structure)
        return false;
    state.instrumentStructure = *structure;
    ++state.structureEdits;

    // A replaced group keeps its runtime names. An added one gets those of the group the structure
    // gained, and if none can be told apart, they are worked out from the row's id and name.
    if (replace && ! replacedTargets.isEmpty())
        state.toneGroupRuntimeNames[groupId] = replacedTargets;
    else if (const auto added = engine::ToneGroupIdentityResolver::findAddedGroup (before, *structure))
        state.toneGroupRuntimeNames[groupId] = engine::ToneGroupIdentityResolver::runtimeTargetsFor (*added);
    else
        state.toneGroupRuntimeNames[groupId] = runtimeTargets (*structure, groupId, groupName);

    // The target itself is not stored, since its records are about to be overwritten.
    if (state.selectedGroupId >= 1 && state.selectedGroupId != groupId)
        storeShownGroup();
    writeClipboardRecords (groupId, clipboard.settingsState, clipboard);
    // Sent here because the target need not be the selected group, whose effects are all that the
    // refresh sends.
    state.publishGroupFxStateForId (groupId, clipboard.fxState);

    refreshAfterGroupEdit (true);
    return true;
}

bool MainView::handlePasteGroupSettingsRequested (int groupId)
{
    auto& state = editState;
    // A copy, which stays the same while the groups below are written.
    const auto entries = sharedGroupSettingsClipboard();
    const auto order = groupsPanel.getEditGroupIdsInDisplayOrder();
    const auto at = std::find (order.begin(), order.end(), groupId);
    if (state.drumModeActive || entries.empty() || at == order.end())
        return false;

    // The copied run must fit from the clicked group to the end of the list.
    const auto start = (int) std::distance (order.begin(), at);
    // All targets are worked out before anything is written, so the paste happens for every entry
    // or not at all.
    std::vector<int> targets;
    for (const auto& entry : entries)
    {
        // The sum is made in 64 bits so that it cannot overflow. With five groups and offsets 0
        // and 2, a click on position 2 gives 2 and 4, while a click on position 3 gives 3 and 5
        // and is refused.
        const auto position = (std::int64_t) start + entry.offset;
        if (entry.offset < 0 || position >= (std::int64_t) order.size())
            return false;
        targets.push_back (order[(size_t) position]);
    }

    groupsPanel.selectGroupsByIds (targets, groupId);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto target = targets[i];
        // Saves the shown group's panel values before another group's records are written.
        if (state.selectedGroupId >= 1 && state.selectedGroupId != target)
            storeShownGroup();

        // Pasted settings never move a group in its round robin.
        const auto current = state.groupSettingsStates.find (target);
        const auto& own = current != state.groupSettingsStates.end() ? current->second : state.defaultSettingsState;
        auto settings = entries[i].clipboard.settingsState;
        // Read before writeClipboardRecords, which overwrites the record that own may refer to.
        settings.roundRobinId = own.roundRobinId;
        settings.roundRobinPosition = own.roundRobinPosition;

        writeClipboardRecords (target, settings, entries[i].clipboard);
        state.publishGroupFxStateForId (target, entries[i].clipboard.fxState);
    }

    refreshAfterGroupEdit (false);
    // Several selected groups may now hold different values, so the marks for mixed values are
    // worked out again.
    ports.editor().setMixedValueState (EditorMixedValueState::fromStates (state.getSelectedEditorStatesForMixedValues()));
    return true;
}

// Renames a group in the engine and then in the structure. False tells the panel to restore the
// old name; a request that changes nothing counts as done.
bool MainView::handleRenameGroupRequested (int groupId, const juce::String& oldName, const juce::String& newName)
{
    auto& state = editState;
    const auto from = oldName.trim(), to = newName.trim();
    if (groupId < 1 || from.isEmpty() || to.isEmpty() || from == to)
        return true;

    // Resolved with the old name, before any label changes.
    const auto targets = runtimeTargets (state.instrumentStructure, groupId, from);
    if (targets.isEmpty())
        return false;
    const auto target = targets[0];
    // Only a refusal stops the rename; without a callback the structure is still updated.
    if (onRenameGroup && ! onRenameGroup (target, to))
        return false;

    // The loop changes names as it goes, so targets are looked up in this untouched copy and do
    // not depend on the order of the groups.
    const auto before = state.instrumentStructure;
    for (auto& group : state.instrumentStructure.toneGroups)
    {
        // The group's runtime identities, and the names the panel's edits address it by (its label
        // where it has no runtime names).
        auto names = engine::ToneGroupIdentityResolver::runtimeTargetsFor (group);
        names.addArray (runtimeTargets (before, group.sourceIndex, group.name));
        // The true argument makes the comparison ignore case. Each structure entry that answers to
        // the target is renamed, not just the first.
        if (names.contains (target, true))
        {
            group.name = to;
            group.sourceLabel = to;
        }
    }
    ++state.structureEdits;

    refreshAfterGroupEdit (true);
    return true;
}
} // namespace velmora::ui
