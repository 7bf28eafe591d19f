#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/editing/DrumLayerGroupOrder.h"
#include "sfz/settings/GroupRuntimeSettings.h"
#include "sfz/settings/MicrotuningScale.h"

#include <juce_core/juce_core.h>

#include <functional>

#include <vector>

namespace velmora::sfz
{
/** Writes settings edited in the program into an SFZ document: a group's runtime settings and the region
    opcodes that would override them, the global bend range, level and pan, the microtuning opcodes, the
    bake of a group's mapping transpose into its key opcodes, a new order of groups and a region's sample.

    A group is named by its label or by its runtime identity ("__velmora_group_" and the 1-based position
    of its header). A region belongs to a group named by identity when it follows that group header with
    no other group header between; to a group named by label when the nearest group header before it
    carries the label (ignoring case) or the region carries it itself.

    Stateless: every operation works only on the document it is given, on the message thread or the thread
    that saves, never the audio thread (they allocate). Bad input changes nothing and never throws. */
class SfzDocumentEditor
{
public:
    /** A document without group headers whose regions carry "group_label" gets one group header per
        distinct label (ignoring case, first spelling kept): other headers first, then each group with its
        regions in document order, then the unlabelled regions. Any other document is left as it is. */
    static void normaliseRegionLabelGroups (SfzDocument& document);

    /** Writes the settings into the named group's header (a label that no group header carries gets a new
        one, before its first labelled region or at the end) and clears on the group's regions what would
        override them: envelopes and filters the settings take over, "note_selfmask", "off_mode" (but
        "off_mode=time", the region's own stop), "polyphony" and "amp_veltrack", and a full own velocity
        range when the group's is narrower. A blank name, an empty document or an identity past the last
        group header changes nothing. */
    void setGroupRuntimeSettings (SfzDocument& document, const juce::String& groupName,
                                  const GroupRuntimeSettings& settings) const;

    /** The same, with the group header's opcodes written by the caller's function (which must write what
        SfzRuntimeOpcodeWriter::writeGroupRuntimeOpcodes writes for the settings): for a save that writes
        many headers alike and can reuse what it wrote before. */
    void setGroupRuntimeSettings (SfzDocument& document, const juce::String& groupName,
                                  const GroupRuntimeSettings& settings,
                                  const std::function<void (SfzBlock&)>& writeGroupHeader) const;

    /** The group header that setGroupRuntimeSettings writes for the name: by identity the header at that
        position (or an earlier one carrying the name as its label), by label the first header carrying
        it, ignoring case. Null when none does; nothing is created. Valid until the blocks change. */
    static SfzBlock* findGroupHeader (SfzDocument& document, const juce::String& groupName);

    /** Writes the bend range ("bend_up"/"bend_down" in whole cents, 0..1200), the volume and the pan into
        the first global header, inserting one after the leading control headers when there is none; a
        volume or pan of 0 is removed instead. False, changing nothing, for a document without blocks. */
    bool setGlobalRuntimeSettings (SfzDocument& document, const GroupRuntimeSettings& settings) const;

    /** The scale's opcodes on the first global header (one is inserted at the very start when an active
        scale needs it), or their removal for a neutral scale. False only for a document without blocks. */
    bool setMicrotuningScale (SfzDocument& document, const MicrotuningScale& scale) const;

    /** Moves the named group's regions' own key opcodes against the transpose (limited to -24..24) and
        stretches the outer regions of each velocity layer back to the layer's former lowest and highest
        key where the shifted range allows. Inherited key opcodes of group and global headers stay. */
    void bakeGroupMappingTranspose (SfzDocument& document, const juce::String& runtimeName, int transpose) const;

    /** Shifts the block's own "key", "lokey", "hikey" and "pitch_keycenter" by the shift, each result
        limited to 0..127 and written as a number; an unreadable value is kept. */
    static void transposeKeyOpcodes (SfzBlock& block, int shift);

    /** Permutes whole groups within their sets (by drumNote, each set over the places its groups hold) in
        the order of the positions. All or nothing: a bad or conflicting order, a missing group, a region
        cut off from its group or a move across a control or global header returns false and leaves the
        document exactly as it was. */
    bool setDrumLayerOrders (SfzDocument& document, const std::vector<DrumLayerGroupOrder>& orders) const;

    /** Sets "sample" of the region block with that index (region blocks counted from 0 in document order,
        sample-less ones included) to the path exactly as given. A negative or missing index, an empty
        document or a blank path changes nothing. */
    void setRegionSamplePath (SfzDocument& document, int regionIndex, const juce::String& path) const;
};
} // namespace velmora::sfz
