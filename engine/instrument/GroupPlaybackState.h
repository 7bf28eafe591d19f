#pragma once

#include "sfz/settings/GroupRuntimeSettings.h"
#include "sfz/settings/InstrumentPlaybackMode.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace velmora::engine
{
/** What the audio thread needs beside the playable instrument to decide which regions start and how:
    the playback mode, the global settings, the groups switched off and the settings of each tone group
    or drum note. The engine publishes it as std::shared_ptr<const GroupPlaybackState> with atomic load
    and store; a published snapshot is never changed (edits copy it with GroupPlaybackStateEditor).
    Building and copying allocate; the lookups only copy a plain settings record and may run on the
    audio thread. */
struct GroupPlaybackState
{
    struct GroupSettingsEntry
    {
        juce::String groupName; // the runtime group name, kept as last given
        GroupRuntimeSettings settings;
        /** Stored by an edit (true) rather than read from the document by a load or rebuild. */
        bool explicitlySet = false;
    };

    struct NoteSettingsEntry
    {
        int note = 0; // 0..127
        GroupRuntimeSettings settings;
        bool explicitlySet = false;
    };

    InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone;
    /** Its volumeDb and pan add to each group's; its bend ranges replace the groups'. */
    GroupRuntimeSettings globalSettings;
    /** Runtime group names switched off, in the order they were switched off; compared ignoring case. */
    juce::StringArray disabledGroups;
    /** Tone mode, in insertion order; the first entry whose name matches (ignoring case) wins. */
    std::vector<GroupSettingsEntry> groupSettings;
    /** Drum mode, in insertion order; the first entry of the note wins. */
    std::vector<NoteSettingsEntry> noteSettings;

    /** The settings of the first entry of the note, or default settings. The note is not clamped. */
    GroupRuntimeSettings getSettingsForNote (int note) const noexcept;
    /** The settings of the first entry of the note, or null: what getSettingsForNote() copies. */
    const GroupRuntimeSettings* findNoteSettings (int note) const noexcept;

    /** The settings of the first entry named like the name (same text or equal ignoring case), or default
        settings; an empty name always gives the defaults, even when an entry has an empty name. */
    GroupRuntimeSettings getSettingsForGroup (const juce::String& name) const noexcept;

    /** The first group entry named like the name, or null; the name may be empty. */
    const GroupSettingsEntry* findGroupEntry (const juce::String& name) const noexcept;

    /** findGroupEntry() looking at entry hint first: a snapshot built from an instrument's group names
        keeps them in that order, so the instrument's index of a name is where its entry lies. Where no
        two entries are named alike (ignoring case), an entry there named like the name is the first
        one; otherwise, or when it is named otherwise, every entry is searched as findGroupEntry() does. */
    const GroupSettingsEntry* findGroupEntry (const juce::String& name, std::size_t hint) const noexcept;
    GroupRuntimeSettings getSettingsForGroup (const juce::String& name, std::size_t hint) const noexcept;

    /** Whether no two group entries are named alike (ignoring case): worked out by
        prepareGroupLookups() for any number of entries, or otherwise on the first lookup that needs it
        for snapshots of up to maxCheckedEntries entries (larger ones are then searched whole). A copy
        works it out afresh. */
    struct DistinctNames
    {
        static constexpr std::size_t maxCheckedEntries = 64;
        mutable std::atomic<int> known{ 0 }; // 0 not worked out, 1 distinct, 2 not (or not checked)

        DistinctNames() = default;
        DistinctNames (const DistinctNames&) noexcept {}
        DistinctNames& operator= (const DistinctNames&) noexcept
        {
            known.store (0, std::memory_order_relaxed);
            return *this;
        }
    };
    DistinctNames distinctGroupNames;

    /** Works out distinctGroupNames for a snapshot of any size, with a sort of its names: the engine
        does so for every snapshot it publishes, so that the audio thread's lookups neither compare the
        names pair by pair nor search a large snapshot whole. Allocates: not for the audio thread. */
    void prepareGroupLookups() const;

    /** True when the name is in the disabled list, compared ignoring case. */
    bool isGroupDisabled (const juce::String& name) const noexcept;

    /** Makes a group's or note's settings the ones a voice plays: the global volume and pan added (the pan
        limited to -100..100, a NaN sum centred), the global bend ranges in place of the group's. */
    void applyGlobalSettings (GroupRuntimeSettings& settings) const noexcept { applyGlobalSettingsTo (settings); }

    /** The same on anything with a group's volumeDb, pan, bendUp and bendDown (a voice's start
        modifiers built from a group's settings as they are), so that those need no copy first. */
    template <typename Settings>
    void applyGlobalSettingsTo (Settings& settings) const noexcept
    {
        settings.volumeDb += globalSettings.volumeDb;
        const auto pan = settings.pan + globalSettings.pan;
        settings.pan = std::isnan (pan) ? 0.0 : std::clamp (pan, -100.0, 100.0);
        settings.bendUp = globalSettings.bendUp;
        settings.bendDown = globalSettings.bendDown;
    }
};

/** Copy-on-write edits of playback snapshots. Each function copies its source (allocates) and returns the
    unshared copy for the caller to change and publish; nothing is published here. Message and loader
    threads only. */
struct GroupPlaybackStateEditor
{
    /** A writable copy of every field of the source; with no source, tone mode, default global settings
        and empty lists. */
    static std::shared_ptr<GroupPlaybackState> copyOf (std::shared_ptr<const GroupPlaybackState> source);

    /** A copy whose first group entry named like the name (ignoring case) takes the name's spelling, the
        settings and the explicit flag; without such an entry one is appended. The name is not trimmed. */
    static std::shared_ptr<GroupPlaybackState> withGroupSettings (std::shared_ptr<const GroupPlaybackState> source,
                                                                  const juce::String& groupName,
                                                                  const GroupRuntimeSettings& settings);

    /** A copy in drum mode whose first entry of the note (limited to 0..127) takes the settings and the
        explicit flag; without such an entry one is appended. */
    static std::shared_ptr<GroupPlaybackState> withNoteSettings (std::shared_ptr<const GroupPlaybackState> source,
                                                                 int note, const GroupRuntimeSettings& settings);

    /** A copy in which the runtime group name is switched on (every entry equal to it ignoring case leaves
        the disabled list) or off (added once, unless it is there in any case). The name is not trimmed. */
    static std::shared_ptr<GroupPlaybackState> withGroupEnabled (std::shared_ptr<const GroupPlaybackState> source,
                                                                 const juce::String& groupName, bool enabled);

    // The same edits on a copy the caller already holds, so that a batch of them costs one copy.
    static void setGroupSettings (GroupPlaybackState& state, const juce::String& groupName,
                                  const GroupRuntimeSettings& settings);
    static void setNoteSettings (GroupPlaybackState& state, int note, const GroupRuntimeSettings& settings);
    static void setGroupEnabled (GroupPlaybackState& state, const juce::String& groupName, bool enabled);
};
} // namespace velmora::engine
