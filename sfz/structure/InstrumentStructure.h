#pragma once

#include "sfz/settings/CcCrossfadeSettings.h"
#include "sfz/settings/InstrumentPlaybackMode.h"
#include "sfz/settings/MicrotuningScale.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace velmora
{
/** How a round-robin lane takes turns. Stored as an int; a lane holding any other value is not written
    as round robin. */
enum class RoundRobinKind : int
{
    none = 0, // not round robin; selection and writing ignore such a lane
    sequential = 1,
    random = 2
};

/** A region of the SFZ document: its 0-based position among the document's region blocks, in document
    order, counting blocks that name no sample too (the round-robin document writer and the CC-condition
    translation count regions so). The compiler leaves sample-less regions out of its region list and
    out of InstrumentStructure::regions, so from the first such block on a row index is smaller than the
    block position; each row keeps both (RegionEditState::regionIndex and regionBlockIndex). Consumers
    skip a reference that is not smaller than the number of regions they hold. */
struct RegionRef
{
    std::uint32_t regionIndex = 0;

    bool operator== (const RegionRef&) const = default;
};

/** One round-robin lane of a tone group, a drum layer or a drum note. */
struct RoundRobinLane
{
    juce::String name;        // caption; a linked lane is "RR" and its position; may be empty
    juce::String sourceLabel; // group label of the group block the lane came from, to find it again
    int sourceIndex = 0;      // 1-based index of that block among the group blocks; 0 when none
    RoundRobinKind kind = RoundRobinKind::sequential;
    int position = 0;       // 1-based position in the sequential cycle
    int length = 0;         // number of positions in the cycle
    double randomLow = 0.0; // the lane's share of the random range, 0..1
    double randomHigh = 1.0;
    std::vector<RegionRef> regions;

    bool operator== (const RoundRobinLane&) const = default;
};

/** One tone group. A linked group (non-empty linkId) has exactly one lane and no unlaned regions. */
struct ToneGroupStructure
{
    juce::String name;        // shown name
    juce::String sourceLabel; // group label of its group block
    int sourceIndex = 0;      // 1-based index of its group block among the group blocks; 0 when none
    /** Names under which the group's runtime settings are published; when empty, consumers use
        "__velmora_group_" followed by sourceIndex. */
    juce::StringArray runtimeGroupNames;
    std::vector<RegionRef> regions; // regions that belong to no lane
    std::vector<RoundRobinLane> lanes;
    juce::String linkId; // shared by every group of one linked round-robin family; empty when unlinked

    bool operator== (const ToneGroupStructure&) const = default;
};

/** One layer of a drum note. */
struct DrumLayerStructure
{
    /** The visible name of the layer's group, else "Layer " and its 1-based number among the note's
        layers when it was created. */
    juce::String name;
    juce::String layerKey;          // identity by which regions merge into this layer
    juce::String sourceLabel;       // group label of the layer's first region
    int sourceIndex = 0;            // 1-based group block index of the first source group; 0 when none
    std::vector<int> sourceIndices; // every contributing group block index, once each, first-seen order
    std::vector<RegionRef> regions; // regions that belong to no lane
    std::vector<RoundRobinLane> lanes;

    bool operator== (const DrumLayerStructure&) const = default;
};

/** One drum note with its layers. */
struct DrumNoteStructure
{
    int note = 0;      // MIDI note 0..127, unique within an instrument
    int keyCenter = 0; // the builder sets it equal to note
    int keyLow = 0;    // lowest key of its regions
    int keyHigh = 0;   // highest key of its regions
    int velocityLow = 1;
    int velocityHigh = 127;
    std::vector<DrumLayerStructure> layers;
    std::vector<RegionRef> regions;    // regions that belong to no lane
    std::vector<RoundRobinLane> lanes; // note-level lanes
    /** The source split this note's round robin by velocity, which is not supported; only the first
        detected cycle was kept. */
    bool roundRobinTranslated = false;

    bool operator== (const DrumNoteStructure&) const = default;
};

/** One row of the region table, with the SFZ opcode each field edits. */
struct RegionEditState
{
    /** The row's own index in InstrumentStructure::regions, which is the region's index in the
        compiler's region list; rows with equal sort keys stay in this order. */
    int regionIndex = 0;
    int keyCenter = 60;         // "pitch_keycenter"
    juce::String name;          // "region_label"
    int keyLow = 0;             // "lokey"
    int keyHigh = 127;          // "hikey"
    int velocityLow = 1;        // "lovel"
    int velocityHigh = 127;     // "hivel"
    double volumeDb = 0.0;      // the region's own "volume" trim
    double pan = 0.0;           // its own "pan" trim
    double tuneCents = 0.0;     // its own "tune" trim
    int offset = 0;             // "offset", in sample frames
    int roundRobinPosition = 1; // "seq_position", 1 or more
    int ccController = -1;      // controller of the region's "locc"/"hicc" condition; -1 when none
    int ccLow = 0;              // 0..127
    int ccHigh = 127;           // 0..127
    CcCrossfadeSettings ccCrossfade;
    juce::String samplePath;
    bool sampleMissing = false;

    /** The region's position among the document's region blocks (the RegionRef numbering), counting
        blocks without a sample; -1 for a row that did not come from a document. */
    int regionBlockIndex = -1;

    bool operator== (const RegionEditState&) const = default;
};

/** The editing model of a loaded instrument that the engine and the interface share: playback mode,
    microtuning, tone groups with their round-robin lanes, drum notes with their layers, and one row per
    compiled region. A plain value: copies are independent, nothing is shared or locked; it is handed to
    other threads as a copy. In tone mode drumNotes is empty, in drum mode toneGroups is empty. */
struct InstrumentStructure
{
    InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone;
    MicrotuningScale microtuning;
    std::vector<ToneGroupStructure> toneGroups; // tone mode, in display order
    std::vector<DrumNoteStructure> drumNotes;   // drum mode
    std::vector<RegionEditState> regions;       // one row per compiled region, in region order

    /** Joins tone groups into one round-robin family: the groups whose sourceIndex is listed, together
        with every group of a family one of them already belongs to. Each member becomes (or stays) a
        group of one lane, the lanes take positions 1 to n with "RR" names and equal shares of the random
        range, their region rows take the positions, and all members share one linkId (the one existing
        id, else a new UUID). False, with nothing changed, outside tone mode, when a member has more than
        one lane, a lane beside unlaned regions or no regions, or when fewer than two groups would form a
        new family. */
    bool linkToneGroups (std::vector<int> sourceIndices, RoundRobinKind kind);

    /** Moves the linked lane that holds the region to the position (clamped to 1..n) and gives the lane
        that held that position the old one, refreshing names, random ranges and region rows of the whole
        family. The region is named in the RegionRef numbering (a row passes its regionBlockIndex). False
        when no linked single-lane group holds the region. */
    bool setLinkedToneRoundRobinPosition (int regionIndex, int position);

    /** The index into regions of the row that describes the region block, or -1 when there is none. A row
        with a regionBlockIndex answers for that block; a row without one (-1) for its own position. */
    int findRegionRow (RegionRef region) const noexcept;

    bool operator== (const InstrumentStructure&) const = default;
};
} // namespace velmora
