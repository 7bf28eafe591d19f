#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/settings/GroupRuntimeSettings.h"
#include "sfz/structure/InstrumentGroupView.h"
#include "sfz/structure/InstrumentStructure.h"

#include <juce_core/juce_core.h>

namespace velmora::engine
{
/** Reads the settings of one tone group or drum note from its SFZ group block, and finds that block.
    Accepts what the group runtime opcode writer produces and the standard forms other programs write
    ("key", "loop_mode", "bend_up", filter type aliases, a portamento type inside the mode opcode).
    Static functions over caller-owned data; no state. They build strings: loader threads and the
    message thread, never the audio thread. */
class RuntimeSettingsBlockReader
{
public:
    /** Applies the block's opcodes to settings the caller has already filled: a field whose opcodes are
        absent, or whose value does not parse, keeps its value. Never fails. Does not touch transpose,
        the envelope overrides or the mixed flags. For a block of a file written for other players
        (writtenForOtherPlayers) the SFZ v1 envelopes ("ampeg_release") are shaped as those players shape
        them, and "note_selfmask" is left to the regions, which play SFZ's meaning of it, instead of
        setting what a repeated note does; its LFOs are read onto the program's LFOs that play them
        (SfzStandardLfoTranslator). */
    static void applyGroupBlockSettings (const sfz::SfzBlock& block, GroupRuntimeSettings& settings,
                                         bool writtenForOtherPlayers = false);

    /** The opcodes of the instrument's global level: "volume" and "pan", read and clamped as in a group
        block, and the pitch-bend range. Fields whose opcodes are absent or do not parse keep their
        value. */
    static void applyGlobalBlockSettings (const sfz::SfzBlock& block, GroupRuntimeSettings& settings);

    /** "bend_up" and "bend_down" in integer cents into bendUp and bendDown, in semitones (magnitude, at
        most 12); shared by the group blocks and the global block. */
    static void applyBendRangeOpcodes (const sfz::SfzBlock& block, GroupRuntimeSettings& settings);

    /** The first group block the name names, in one pass over the document: its position as a runtime
        identity ("__velmora_group_2"), its "group_label" (trimmed, ignoring case), or, for a block
        without a label, "Group " and its position. Null when none does, when the name is empty, and for
        the identity of the regions before the first group header (sfz_group_identity::
        beforeFirstGroupId), which addresses no block. The pointer is valid until the document changes. */
    static const sfz::SfzBlock* findGroupBlockForNameOrSyntheticIndex (const sfz::SfzDocument& document,
                                                                       const juce::String& name);

    /** The group name of a drum note: the trimmed group identity of its first region that has one, else
        the first non-empty source label of its lanes (as it stands) or a group identity of their
        regions; empty when there is none. References past the instrument's regions are skipped. */
    static juce::String getSourceGroupNameForDrumNote (const InstrumentGroupView& instrument,
                                                       const DrumNoteStructure& drumNote);

    /** An LFO's rate, delay, fade-in, start phase, count, width and equaliser amounts, wave, steps and
        polarity under a prefix ("lfo01"), each clamped to its range; what the block does not state stays. */
    static void readLfoParameters (const sfz::SfzBlock& block, const juce::String& prefix, LfoSettings& lfo);

private:
    static void readGroupBlock (const sfz::SfzBlock& block, GroupRuntimeSettings& settings,
                                bool writtenForOtherPlayers);
};
} // namespace velmora::engine
