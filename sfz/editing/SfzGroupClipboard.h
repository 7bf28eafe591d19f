#pragma once

#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace velmora::engine
{
class SampleData;
}

namespace velmora::sfz
{
/** One copied region: a full copy of its block, with an explicit "sample", and the "default_path" in
    force where it was copied (empty when none). */
struct SfzGroupClipboardRegion
{
    SfzBlock block;
    juce::String defaultPath;
};

/** A copied group, self-contained: it holds no reference into the document it came from. A plain value
    that any number of pastes read unchanged. */
struct SfzGroupClipboardSnapshot
{
    juce::String groupName; // trimmed, as copied
    juce::File sourceFile;  // the document's file; may be empty
    std::optional<SfzBlock> groupBlock;
    std::vector<SfzGroupClipboardRegion> regions; // in document order
    /** Sample data kept alive with the snapshot by the copy command; not read when pasting. */
    std::vector<std::shared_ptr<const engine::SampleData>> sampleData;
};

/** A copied drum note: its MIDI note and one group snapshot per layer, in layer order. A plain value. */
struct SfzDrumNoteClipboardSnapshot
{
    int note = 0;
    std::vector<SfzGroupClipboardSnapshot> layers;
};

enum class SfzGroupPasteMode : int
{
    append = 0, // after the document's last block
    replace = 1 // in place of the target group, taking over its round-robin family place
};

/** Copies a group of an SFZ document into a snapshot and pastes snapshots into the same or another
    document. A group is named by label (ignoring case) or by runtime identity ("__velmora_group_" and
    the position of its header). Static and stateless; works on the documents given, on the message
    thread or an import thread, never the audio thread (it allocates). */
struct SfzGroupClipboard
{
    /** Nothing for a blank name; otherwise a snapshot, empty when nothing matched. Each copied region
        carries its own "sample" or, failing that, its group's or the global one. */
    static std::optional<SfzGroupClipboardSnapshot> copyGroup (const SfzDocument& document, const juce::String& name);

    /** Every region of the document as one group whose header holds every global opcode and the name as
        its label; nothing for a blank name or a document without regions. */
    static std::optional<SfzGroupClipboardSnapshot> copyWholeInstrumentAsGroup (const SfzDocument& document,
                                                                                const juce::String& name);

    /** Pastes the snapshot as a group labelled newName, appended or in place of the target group (the
        new name when the target is blank; appended when no such group exists). Relative samples are made
        absolute when the snapshot came from another file. Family opcodes ("brevont_rr_family",
        "brevont_rr_copy", and a linked group's round robin) never travel with the paste. False, with the
        document untouched, when the snapshot's name or newName is blank. */
    static bool pasteGroup (SfzDocument& document, const SfzGroupClipboardSnapshot& snapshot,
                            const juce::String& newName, const juce::String& targetName, SfzGroupPasteMode mode);
};
} // namespace velmora::sfz
