#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/settings/GroupRuntimeSettings.h"
#include "sfz/structure/InstrumentGroupView.h"
#include "sfz/structure/InstrumentStructure.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::engine
{
/** Builds the editable settings of an instrument's global level, tone groups and drum notes from its SFZ
    document: each record starts from defaults and takes the opcodes of the group block that belongs to
    the group or note (RuntimeSettingsBlockReader), layered over its master and the global SFZ v1
    envelopes, and, with useModeDefaults (a file of another program), the group settings its regions
    carry (RuntimeSettingsScopes). Groups are named by group label, runtime identity
    ("__velmora_group_2"), "Group N" for an unlabelled block N, or "Note N" for a drum note.
    useModeDefaults picks the starting record: the mode's default group (or global) settings, or else
    neutral settings that keep only the mode's default envelopes and envelope overrides (the global
    reader: plain neutral settings).

    Stateless and pure: reads the document and the instrument view, returns new records. Runs on loader
    threads and the message thread, never the audio thread (it allocates). */
class RuntimeSettingsReader
{
public:
    /** The volume, pan and pitch-bend range of the first global block ("volume" in dB, "pan",
        "bend_up" and "bend_down" in cents); nothing else. The voices add the global volume and pan to
        each group's. */
    GroupRuntimeSettings readGlobalSettings (const sfz::SfzDocument& document, InstrumentPlaybackMode mode,
                                             bool useModeDefaults) const;

    /** One tone group. A shown group name is first mapped to its group block's label through the
        structure's tone groups. An empty name gives the starting record, one without a block the
        starting record with the global block's pitch-bend range (which a group's block overrides). */
    GroupRuntimeSettings readGroupSettings (const sfz::SfzDocument& document, const InstrumentGroupView& instrument,
                                            const juce::String& groupName, InstrumentPlaybackMode mode,
                                            bool useModeDefaults) const;

    /** One drum note (clamped to 0..127), read from the group block of its regions or else the block
        labelled "Note N"; carries the note's key and velocity range and, with mode defaults, its
        default send levels. */
    GroupRuntimeSettings readNoteSettings (const sfz::SfzDocument& document, const InstrumentGroupView& instrument,
                                           int note, InstrumentPlaybackMode mode, bool useModeDefaults) const;

    /** readGroupSettings for every name, in order, with one index of the document's group blocks. Unlike
        the single lookup, a runtime identity past the last group block finds nothing. Warnings (when
        given) receive, once each, the lines about regions that disagree on a group setting. */
    std::vector<GroupRuntimeSettings> readAllGroupSettings (const sfz::SfzDocument& document,
                                                            const InstrumentGroupView& instrument,
                                                            const juce::StringArray& groupNames,
                                                            InstrumentPlaybackMode mode, bool useModeDefaults,
                                                            juce::StringArray* warnings = nullptr) const;

    /** The settings of every drum note of the structure, in structure order, always from the drum
        mode's defaults (mode is not consulted). Warnings as for readAllGroupSettings, per note. */
    std::vector<GroupRuntimeSettings> readAllNoteSettings (const sfz::SfzDocument& document,
                                                           const InstrumentGroupView& instrument,
                                                           InstrumentPlaybackMode mode, bool useModeDefaults,
                                                           juce::StringArray* warnings = nullptr) const;
};
} // namespace velmora::engine
