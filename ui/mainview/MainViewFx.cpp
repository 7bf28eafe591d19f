/*
 * Keeps the effect slots in the edit state, mirrors them into the rack panel and reports them
 * through the onFxSlot callbacks. Send and master slots live in one default state, while
 * group-rack slots live in a copy per tone group or, in drum mode, per drum note. Where such a
 * copy is missing, getActiveFxState and editFxSlot make it from the default. Edits from the panel
 * go through editFxSlot, which writes each linked target and sends the result. The setters and
 * restore functions write state and panel without sending, except for applyFxState when asked to
 * publish. While publishingBlocked is set, state still changes but nothing is sent.
 */
#include "ui/mainview/MainViewEditState.h"

#include "fx/FxSlotDefaults.h"
#include "ui/mainview/MainViewRows.h"
#include "ui/models/ToneRuntimeTargetResolver.h"

#include <algorithm>
#include <cstdint>

namespace velmora::ui
{
namespace
{
// The slots array is flat and the group rack's run starts one rack length in, so group slot 2 is
// element numSlotsPerRack + 2.
constexpr int firstGroupSlot = fx::FxState::numSlotsPerRack;

// Used for edits from the panel, which are dropped when out of range; the restore setters fold
// such values instead.
bool isRealSlot (int slot) noexcept
{
    return slot >= 0 && slot < fx::FxState::numSlotsPerRack;
}

// An enum can hold a number cast from elsewhere that matches none of its names, so the three racks
// are tested one by one.
bool isRealRack (fx::RackType rack) noexcept
{
    return rack == fx::RackType::send || rack == fx::RackType::group || rack == fx::RackType::master;
}

/** Where the restore setters put a value: the slot read as unsigned and limited to the last slot; rack 1
    the group rack, a lower value (negative ones too) the send rack, a higher one the master rack. */
struct SetterSlot
{
    fx::RackType rack;
    int slot;
};

SetterSlot setterSlotOf (fx::RackType rack, int slot) noexcept
{
    const auto last = (std::uint32_t) (fx::FxState::numSlotsPerRack - 1);
    // A negative slot ends on the last slot, not the first: -1 read as unsigned is 4294967295,
    // which the minimum cuts to the last index.
    const auto mappedSlot = (int) std::min ((std::uint32_t) slot, last);
    const auto value = (std::int32_t) static_cast<std::uint32_t> (rack);
    // For example, 7 lands on the master rack and -3 on the send rack.
    const auto mappedRack = value == 1 ? fx::RackType::group : value < 1 ? fx::RackType::send : fx::RackType::master;
    return { mappedRack, mappedSlot };
}

// Builds the address of a drum note's group rack, such as note:36; parseDrumNoteFxName reads the
// same form back, so the two must change together.
juce::String drumNoteFxName (int note)
{
    return "note:" + juce::String (note);
}
} // namespace

// Gives the groups an edit applies to, sorted, positive and without duplicates: {4, 0, 2, 4}
// becomes {2, 4}. The result can be empty, which callers must handle.
std::vector<int> MainViewEditState::normaliseLinkedGroupIds (std::vector<int> ids, int shownId)
{
    // The shown group stands in only for an empty list. This comes before the filter, so {0} with
    // group 5 shown ends up empty rather than as {5}.
    if (ids.empty() && shownId > 0)
        ids.push_back (shownId);
    std::erase_if (ids, [] (int id) { return id < 1; });
    std::sort (ids.begin(), ids.end());
    // std::unique drops only equal neighbours, hence the sort before it.
    ids.erase (std::unique (ids.begin(), ids.end()), ids.end());
    return ids;
}

// Gives the notes an edit applies to. Unlike the group version it cannot return an empty list,
// because the focused note fills in.
std::vector<int> MainViewEditState::normaliseLinkedDrumNotes (std::vector<int> notes, int focusedNote)
{
    if (notes.empty())
        notes.push_back (focusedNote);
    // Limiting comes before sorting so that values folded onto the same note merge: {130, 127, -4}
    // becomes {127, 127, 0} and then {0, 127}.
    for (auto& note : notes)
        note = std::clamp (note, 0, 127);
    std::sort (notes.begin(), notes.end());
    notes.erase (std::unique (notes.begin(), notes.end()), notes.end());
    return notes;
}

// Returns the state whose group rack is being shown. Asking is not free of effects: a note or
// group without an entry gets one copied from the default, and publishAllGroupFxStates sends it
// from then on. An existing entry is left as it is.
fx::FxState& MainViewEditState::getActiveFxState()
{
    if (instrumentMode == InstrumentMode::drums)
        return drumNoteFxStates.try_emplace (std::clamp (focusedDrumNote, 0, 127), defaultFxState).first->second;
    if (selectedGroupId >= 1)
        return groupFxStates.try_emplace (selectedGroupId, defaultFxState).first->second;
    // With no group selected the caller gets the default itself, so writing through the reference
    // changes what later copies start from.
    return defaultFxState;
}

// Finds the slot a restore setter writes. Both arguments are changed in place, so that the caller
// passes the same folded rack and slot on to the panel.
fx::FxSlotState& MainViewEditState::setterSlot (fx::RackType& rack, int& slot)
{
    // The restore setters fold what the processor cannot have onto its nearest slot and rack.
    const auto mapped = setterSlotOf (rack, slot);
    rack = mapped.rack;
    slot = mapped.slot;
    if (rack == fx::RackType::group)
        return getActiveFxState().slots[(size_t) (firstGroupSlot + slot)];
    // Send and master slots exist once for the whole instrument, whatever group or note is shown.
    return defaultFxState.slots[(size_t) fx::FxState::slotIndex (rack, slot)];
}

// Writes the state first and then the panel, if there is one. The notification argument is unused
// here, and the setter itself calls none of the onFxSlot callbacks.
void MainViewEditState::setFxSlotEffect (fx::RackType rack, int slot, fx::EffectType effect, juce::NotificationType)
{
    setterSlot (rack, slot).type = effect;
    if (auto* panel = editorPanel.getFxRackPanel())
        panel->setSlotEffect (rack, slot, effect);
}

void MainViewEditState::setFxSlotAmount (fx::RackType rack, int slot, float amount, juce::NotificationType)
{
    auto& state = setterSlot (rack, slot);
    // The panel below is given the limited value, so state and display agree: 1.4 is stored and
    // shown as 1.0.
    state.amount = std::clamp (amount, 0.0f, 1.0f);
    if (auto* panel = editorPanel.getFxRackPanel())
        panel->setSlotAmount (rack, slot, state.amount);
}

void MainViewEditState::setFxSlotEnabled (fx::RackType rack, int slot, bool enabled, juce::NotificationType)
{
    setterSlot (rack, slot).enabled = enabled;
    if (auto* panel = editorPanel.getFxRackPanel())
        panel->setSlotEnabled (rack, slot, enabled);
}

void MainViewEditState::setFxSlotParameterValues (fx::RackType rack, int slot, const fx::FxParameterValues& values,
                                                  juce::NotificationType)
{
    // The values are kept as passed; fitting them to the slot's effect belongs to the panel's edit
    // path.
    setterSlot (rack, slot).params = values;
    if (auto* panel = editorPanel.getFxRackPanel())
        panel->setSlotParameterValues (rack, slot, values);
}

// Shows a slot's four properties in the panel without touching the stored state; the amount is
// limited for the display only.
void MainViewEditState::showFxSlot (fx::RackType rack, int slot, const fx::FxSlotState& state)
{
    if (auto* panel = editorPanel.getFxRackPanel())
    {
        panel->setSlotEffect (rack, slot, state.type);
        panel->setSlotAmount (rack, slot, std::clamp (state.amount, 0.0f, 1.0f));
        panel->setSlotEnabled (rack, slot, state.enabled);
        panel->setSlotParameterValues (rack, slot, state.params);
    }
}

// Reads just the group run of the given state. Its send and master slots are ignored, as those are
// shown from the default state.
void MainViewEditState::applyGroupFxStateToEditor (const fx::FxState& state)
{
    for (int slot = 0; slot < fx::FxState::numSlotsPerRack; ++slot)
        showFxSlot (fx::RackType::group, slot, state.slots[(size_t) (firstGroupSlot + slot)]);
}

// Replaces the default and the active group or note's state, then shows all three racks. Copies
// stored for other groups or notes keep their values.
void MainViewEditState::applyFxState (const fx::FxState& state, bool publish)
{
    // The default goes first, because getActiveFxState may copy it into a new entry.
    defaultFxState = state;
    auto& active = getActiveFxState();
    // With no group selected in tone mode, active is the default itself and already holds the new
    // state.
    if (&active != &defaultFxState)
        active = state;

    for (const auto rack : { fx::RackType::send, fx::RackType::master })
        for (int slot = 0; slot < fx::FxState::numSlotsPerRack; ++slot)
            showFxSlot (rack, slot, defaultFxState.slots[(size_t) fx::FxState::slotIndex (rack, slot)]);
    applyGroupFxStateToEditor (active);

    if (publish)
        publishFxState();
}

namespace
{
// Sends all four properties of a slot, each only if its callback is set, so an edit of one
// property repeats the other three. It does not look at publishingBlocked; callers must. An empty
// name goes with send and master slots, and with group slots edited while no group is selected.
template <typename Callbacks>
void sendSlot (const Callbacks& c, const juce::String& name, fx::RackType rack, int slot, const fx::FxSlotState& state)
{
    if (c.onFxSlotEffectChanged)
        c.onFxSlotEffectChanged (name, rack, slot, state.type);
    if (c.onFxSlotAmountChanged)
        c.onFxSlotAmountChanged (name, rack, slot, state.amount);
    if (c.onFxSlotEnabledChanged)
        c.onFxSlotEnabledChanged (name, rack, slot, state.enabled);
    if (c.onFxSlotParameterValuesChanged)
        c.onFxSlotParameterValuesChanged (name, rack, slot, state.params);
}
} // namespace

void MainViewEditState::publishFxState()
{
    if (publishingBlocked)
        return;
    for (const auto rack : { fx::RackType::send, fx::RackType::master })
        for (int slot = 0; slot < fx::FxState::numSlotsPerRack; ++slot)
            sendSlot (*this, {}, rack, slot, defaultFxState.slots[(size_t) fx::FxState::slotIndex (rack, slot)]);
    publishAllGroupFxStates();
}

void MainViewEditState::publishAllGroupFxStates()
{
    if (publishingBlocked)
        return;

    // Only notes with a stored state are sent; a note that was never edited or shown has no entry
    // here.
    if (instrumentMode == InstrumentMode::drums)
    {
        for (const auto& [note, state] : drumNoteFxStates)
            publishGroupFxState (drumNoteFxName (std::clamp (note, 0, 127)), state);
        return;
    }

    // In tone mode the ids come from the panel's rows, the stored states and the selection, then
    // are merged so that no group is sent twice.
    const auto rows = groupsPanel.getRows();
    auto ids = main_view_rows::allEditGroupIds (rows);
    for (const auto& entry : groupFxStates)
        if (entry.first >= 1)
            ids.push_back (entry.first);
    if (selectedGroupId >= 1)
        ids.push_back (selectedGroupId);
    std::sort (ids.begin(), ids.end());
    ids.erase (std::unique (ids.begin(), ids.end()), ids.end());

    for (const auto id : ids)
    {
        // A group without its own entry sends the default, and find keeps this from adding an
        // entry for it.
        const auto found = groupFxStates.find (id);
        publishGroupFxStateForId (id, found != groupFxStates.end() ? found->second : defaultFxState, rows);
    }
}

void MainViewEditState::publishGroupFxState (const juce::String& name, const fx::FxState& state)
{
    if (publishingBlocked)
        return;
    const auto target = name.trim();
    // An empty name would address no group in particular, so a blank target is dropped.
    if (target.isEmpty())
        return;
    for (int slot = 0; slot < fx::FxState::numSlotsPerRack; ++slot)
        sendSlot (*this, target, fx::RackType::group, slot, state.slots[(size_t) (firstGroupSlot + slot)]);
}

// Reads the panel's rows itself; loops over several groups use the other overload to read them
// once.
void MainViewEditState::publishGroupFxStateForId (int groupId, const fx::FxState& state)
{
    publishGroupFxStateForId (groupId, state, groupsPanel.getRows());
}

void MainViewEditState::publishGroupFxStateForId (int groupId, const fx::FxState& state,
                                                  const std::vector<GroupsPanelRow>& rows)
{
    if (groupId < 1)
        return;
    const auto targets = ToneRuntimeTargetResolver::getRuntimeTargets (instrumentStructure, groupId,
                                                                       main_view_rows::nameForId (rows, groupId));
    // One edit group can stand for several runtime targets, and each one receives the whole group
    // rack.
    for (const auto& target : targets)
        publishGroupFxState (target, state);
}

// In tone mode with no group selected this sends nothing, since the id check in
// publishGroupFxStateForId refuses ids below 1.
void MainViewEditState::publishActiveGroupFxState()
{
    if (instrumentMode == InstrumentMode::drums)
        publishGroupFxState (getActiveFxGroupName(), getActiveFxState());
    else
        publishGroupFxStateForId (selectedGroupId, getActiveFxState());
}

// Gives a single name where a group may have several: the first target, or an empty string if
// there is no group or no target.
juce::String MainViewEditState::getActiveFxGroupName() const
{
    if (instrumentMode == InstrumentMode::drums)
        return drumNoteFxName (focusedDrumNote);
    if (selectedGroupId < 1)
        return {};
    const auto targets = ToneRuntimeTargetResolver::getRuntimeTargets (
        instrumentStructure, selectedGroupId, main_view_rows::nameForId (groupsPanel.getRows(), selectedGroupId));
    return targets.isEmpty() ? juce::String() : targets[0];
}

// Applies one change to every linked target and sends each. Since write touches just the edited
// property, linked targets keep their differences elsewhere: an amount edit on notes 36 and 38
// leaves their effects as they were.
void MainViewEditState::editFxSlot (fx::RackType rack, int slot, const std::function<void (fx::FxSlotState&)>& write)
{
    if (! isRealSlot (slot) || ! isRealRack (rack))
        return;

    // These racks are shared, so a linked selection makes no difference and the change is written
    // once.
    if (rack != fx::RackType::group)
    {
        auto& state = defaultFxState.slots[(size_t) fx::FxState::slotIndex (rack, slot)];
        write (state);
        if (! publishingBlocked)
            sendSlot (*this, {}, rack, slot, state);
        return;
    }

    const auto groupSlot = (size_t) (firstGroupSlot + slot);
    if (instrumentMode == InstrumentMode::drums)
    {
        for (const auto key : normaliseLinkedDrumNotes (selectedDrumNotes, focusedDrumNote))
        {
            // Each linked note gets its own copy before the write, so the default stays unchanged.
            auto& state = drumNoteFxStates.try_emplace (key, defaultFxState).first->second;
            write (state.slots[groupSlot]);
            publishGroupFxState (drumNoteFxName (key), state);
        }
        return;
    }

    const auto ids = normaliseLinkedGroupIds (selectedGroupIds, selectedGroupId);
    // With no group to write to, the default's group slot takes the edit and becomes the starting
    // point of later copies.
    if (ids.empty())
    {
        write (defaultFxState.slots[groupSlot]);
        if (! publishingBlocked)
            sendSlot (*this, {}, rack, slot, defaultFxState.slots[groupSlot]);
        return;
    }
    const auto rows = groupsPanel.getRows();
    for (const auto id : ids)
    {
        auto& state = groupFxStates.try_emplace (id, defaultFxState).first->second;
        write (state.slots[groupSlot]);
        publishGroupFxStateForId (id, state, rows);
    }
}

void MainViewEditState::handleFxSlotEffectEdited (fx::RackType rack, int slot, fx::EffectType effect)
{
    editFxSlot (rack, slot, [effect] (fx::FxSlotState& s) { s.type = effect; });
}

void MainViewEditState::handleFxSlotAmountEdited (fx::RackType rack, int slot, float amount)
{
    editFxSlot (rack, slot, [amount] (fx::FxSlotState& s) { s.amount = std::clamp (amount, 0.0f, 1.0f); });
}

void MainViewEditState::handleFxSlotEnabledEdited (fx::RackType rack, int slot, bool enabled)
{
    editFxSlot (rack, slot, [enabled] (fx::FxSlotState& s) { s.enabled = enabled; });
}

void MainViewEditState::handleFxSlotParameterValuesEdited (fx::RackType rack, int slot,
                                                           const fx::FxParameterValues& values)
{
    // Each target keeps values its own effect can take (linked targets may hold different effects).
    editFxSlot (rack, slot, [&values] (fx::FxSlotState& s) { s.params = fx::clampParameterValues (s.type, values); });
}

// Returns 0 to 127, or -1 for anything else; signs and spaces are refused by the digits check.
int MainViewEditState::parseDrumNoteFxName (const juce::String& name)
{
    if (! name.startsWith ("note:"))
        return -1;
    const auto digits = name.substring (5);
    // At most three digits, so that a long run cannot overflow the conversion.
    if (digits.isEmpty() || digits.length() > 3 || ! digits.containsOnly ("0123456789"))
        return -1;
    const auto note = digits.getIntValue();
    // Three digits reach 999, so the range is checked last: note:127 gives 127 and note:128 gives
    // -1.
    return note < 128 ? note : -1;
}

// Rebuilds the per-group or per-note states from a map keyed by name. Names that fit nothing are
// skipped, and groups or notes without a match fall back to the default.
void MainViewEditState::restoreNamedGroupFxStates (const fx::GroupFxStateMap& states)
{
    // Stays in force to the end of the function, so the panel update at the bottom is covered too.
    const juce::ScopedValueSetter<bool> silence (publishingBlocked, true);
    // Both maps are emptied whatever the mode, so no state of the other mode outlives the restore.
    groupFxStates.clear();
    drumNoteFxStates.clear();

    if (instrumentMode == InstrumentMode::drums)
    {
        for (const auto& [name, state] : states)
            if (const auto note = parseDrumNoteFxName (name); note >= 0)
                drumNoteFxStates[note] = state;
    }
    else
    {
        const auto rows = groupsPanel.getRows();
        auto ids = main_view_rows::allEditGroupIds (rows);
        if (selectedGroupId >= 1)
            ids.push_back (selectedGroupId);
        // Groups in the structure count even if the panel has no row for them.
        for (const auto& group : instrumentStructure.toneGroups)
            if (group.sourceIndex >= 1)
                ids.push_back (group.sourceIndex);
        std::sort (ids.begin(), ids.end());
        ids.erase (std::unique (ids.begin(), ids.end()), ids.end());

        for (const auto id : ids)
        {
            // What the group's voices play: the rack under one of its targets, else (older states, a
            // rename) the one under its label.
            auto names = ToneRuntimeTargetResolver::getRuntimeTargets (instrumentStructure, id,
                                                                       main_view_rows::nameForId (rows, id));
            for (const auto& group : instrumentStructure.toneGroups)
                if (group.sourceIndex == id && group.sourceLabel.trim().isNotEmpty())
                    names.add (group.sourceLabel.trim());

            // The first match wins, and since labels were added last, a runtime target is
            // preferred to a label.
            for (const auto& name : names)
                if (const auto found = states.find (name); found != states.end())
                {
                    groupFxStates[id] = found->second;
                    break;
                }
        }
    }

    // If the shown group or note was not in the map, this call gives it a copy of the default.
    applyGroupFxStateToEditor (getActiveFxState());
}
} // namespace velmora::ui
