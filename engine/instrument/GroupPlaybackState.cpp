#include "engine/instrument/GroupPlaybackState.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
// Equal, or equal ignoring case. The audio thread asks for every group run of every note, and names
// of many groups share long beginnings ("__velmora_group_12"): letters both names spell in ASCII are
// compared by folding them, and only a name with other letters goes through the full comparison.
bool namesMatch (const juce::String& entryName, const juce::String& name) noexcept
{
    const auto fold = [] (unsigned char c) { return c >= 'a' && c <= 'z' ? (unsigned char) (c - ('a' - 'A')) : c; };

    const auto* a = reinterpret_cast<const unsigned char*> (entryName.getCharPointer().getAddress());
    const auto* b = reinterpret_cast<const unsigned char*> (name.getCharPointer().getAddress());
    for (;; ++a, ++b)
    {
        if (*a >= 0x80 || *b >= 0x80)
            return entryName.equalsIgnoreCase (name);
        if (fold (*a) != fold (*b))
            return false;
        if (*a == 0)
            return true;
    }
}
} // namespace

GroupRuntimeSettings GroupPlaybackState::getSettingsForNote (int note) const noexcept
{
    if (const auto* settings = findNoteSettings (note))
        return *settings;
    return {};
}

const GroupRuntimeSettings* GroupPlaybackState::findNoteSettings (int note) const noexcept
{
    for (const auto& entry : noteSettings)
        if (entry.note == note)
            return &entry.settings;

    return nullptr;
}

const GroupPlaybackState::GroupSettingsEntry*
GroupPlaybackState::findGroupEntry (const juce::String& name) const noexcept
{
    for (const auto& entry : groupSettings)
        if (namesMatch (entry.groupName, name))
            return &entry;

    return nullptr;
}

const GroupPlaybackState::GroupSettingsEntry* GroupPlaybackState::findGroupEntry (const juce::String& name,
                                                                                 std::size_t hint) const noexcept
{
    if (hint >= groupSettings.size() || ! namesMatch (groupSettings[hint].groupName, name))
        return findGroupEntry (name);

    auto known = distinctGroupNames.known.load (std::memory_order_relaxed);
    if (known == 0)
    {
        // Worked out once per snapshot; two threads doing so at once find the same answer.
        auto distinct = groupSettings.size() <= DistinctNames::maxCheckedEntries;
        for (size_t i = 0; distinct && i < groupSettings.size(); ++i)
            for (size_t j = i + 1; distinct && j < groupSettings.size(); ++j)
                distinct = ! namesMatch (groupSettings[i].groupName, groupSettings[j].groupName);
        known = distinct ? 1 : 2;
        distinctGroupNames.known.store (known, std::memory_order_relaxed);
    }

    return known == 1 ? &groupSettings[hint] : findGroupEntry (name);
}

void GroupPlaybackState::prepareGroupLookups() const
{
    if (distinctGroupNames.known.load (std::memory_order_relaxed) != 0)
        return;

    // Ordered ignoring case, names alike lie side by side. The order compares the letters as
    // equalsIgnoreCase() does, which namesMatch() agrees with.
    std::vector<const juce::String*> names;
    names.reserve (groupSettings.size());
    for (const auto& entry : groupSettings)
        names.push_back (&entry.groupName);
    std::sort (names.begin(), names.end(),
               [] (const juce::String* a, const juce::String* b) { return a->compareIgnoreCase (*b) < 0; });

    auto distinct = true;
    for (size_t i = 1; distinct && i < names.size(); ++i)
        distinct = ! namesMatch (*names[i - 1], *names[i]);
    distinctGroupNames.known.store (distinct ? 1 : 2, std::memory_order_relaxed);
}

GroupRuntimeSettings GroupPlaybackState::getSettingsForGroup (const juce::String& name, std::size_t hint) const noexcept
{
    if (name.isEmpty())
        return {};

    if (const auto* entry = findGroupEntry (name, hint))
        return entry->settings;

    return {};
}

GroupRuntimeSettings GroupPlaybackState::getSettingsForGroup (const juce::String& name) const noexcept
{
    if (name.isEmpty())
        return {};

    if (const auto* entry = findGroupEntry (name))
        return entry->settings;

    return {};
}

bool GroupPlaybackState::isGroupDisabled (const juce::String& name) const noexcept
{
    for (const auto& disabled : disabledGroups)
        if (disabled.equalsIgnoreCase (name))
            return true;

    return false;
}

std::shared_ptr<GroupPlaybackState> GroupPlaybackStateEditor::copyOf (std::shared_ptr<const GroupPlaybackState> source)
{
    if (source == nullptr)
        return std::make_shared<GroupPlaybackState>();

    return std::make_shared<GroupPlaybackState> (*source);
}

std::shared_ptr<GroupPlaybackState>
GroupPlaybackStateEditor::withGroupSettings (std::shared_ptr<const GroupPlaybackState> source,
                                             const juce::String& groupName, const GroupRuntimeSettings& settings)
{
    auto copy = copyOf (std::move (source));
    setGroupSettings (*copy, groupName, settings);
    return copy;
}

std::shared_ptr<GroupPlaybackState>
GroupPlaybackStateEditor::withNoteSettings (std::shared_ptr<const GroupPlaybackState> source, int note,
                                            const GroupRuntimeSettings& settings)
{
    auto copy = copyOf (std::move (source));
    setNoteSettings (*copy, note, settings);
    return copy;
}

std::shared_ptr<GroupPlaybackState>
GroupPlaybackStateEditor::withGroupEnabled (std::shared_ptr<const GroupPlaybackState> source,
                                            const juce::String& groupName, bool enabled)
{
    auto copy = copyOf (std::move (source));
    setGroupEnabled (*copy, groupName, enabled);
    return copy;
}

void GroupPlaybackStateEditor::setGroupSettings (GroupPlaybackState& state, const juce::String& groupName,
                                                 const GroupRuntimeSettings& settings)
{
    for (auto& entry : state.groupSettings)
    {
        if (namesMatch (entry.groupName, groupName))
        {
            entry.groupName = groupName;
            entry.settings = settings;
            entry.explicitlySet = true;
            return;
        }
    }

    state.groupSettings.push_back ({ groupName, settings, true });
}

void GroupPlaybackStateEditor::setNoteSettings (GroupPlaybackState& state, int note,
                                                const GroupRuntimeSettings& settings)
{
    // Note settings only mean something to drum playback: an edit of one puts the state in that mode.
    state.mode = InstrumentPlaybackMode::drums;
    const auto key = std::clamp (note, 0, 127);

    for (auto& entry : state.noteSettings)
    {
        if (entry.note == key)
        {
            entry.settings = settings;
            entry.explicitlySet = true;
            return;
        }
    }

    state.noteSettings.push_back ({ key, settings, true });
}

void GroupPlaybackStateEditor::setGroupEnabled (GroupPlaybackState& state, const juce::String& groupName,
                                                bool enabled)
{
    if (enabled)
    {
        for (int i = state.disabledGroups.size(); --i >= 0;)
            if (namesMatch (state.disabledGroups[i], groupName))
                state.disabledGroups.remove (i);
        return;
    }

    if (! state.isGroupDisabled (groupName))
        state.disabledGroups.add (groupName);
}
} // namespace velmora::engine
