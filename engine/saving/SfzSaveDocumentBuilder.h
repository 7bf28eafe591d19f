#pragma once

#include "engine/instrument/GroupPlaybackState.h"
#include "engine/instrument/PlaybackInstrument.h"
#include "engine/samples/SampleData.h"
#include "engine/saving/SfzSaveFeaturePolicy.h"
#include "fx/FxState.h"
#include "sfz/document/SfzDocument.h"
#include "sfz/editing/SfzDocumentEditor.h"
#include "sfz/structure/InstrumentStructure.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace velmora::engine
{
/** The canonical save: the SFZ document rebuilt from the instrument as it plays (its compiled regions
    and structure, the playback state and the effects) in one fixed layout whatever the layout of the
    file it was loaded from, the region blocks of it, and the audio of a sample held only in memory
    (decoded by an importer under a virtual name, say) written as a WAV file. Static and stateless; the
    save, export, capture and drum-note copy call it on their own threads, never the audio thread (it
    allocates and writes files). */
struct SfzSaveDocumentBuilder
{
    /** CC number to (low, high), ascending by CC number. */
    using CcConditionMap = std::map<int, std::pair<int, int>>;

    /** The opcodes a save copies from the source document's group blocks instead of rebuilding them from
        what plays: the round-robin family and copy identity, and the release envelope's version mark. */
    static constexpr std::array<const char*, 2> roundRobinIdentityOpcodes{ "brevont_rr_family", "brevont_rr_copy" };
    static constexpr const char* releaseEnvelopeVersionOpcode = "brevont_release_envelope_version";
    /** The instrument's name, which every save writes into the global block from the file's name. */
    static constexpr const char* instrumentLabelOpcode = "global_label";

    /** Empties output and rebuilds it as the canonical document: one <global> with the global settings,
        microtuning and effect racks; in tone mode a <group> per named tone group (its group-level CC
        conditions, round-robin family and lanes, settings, crossfades and effects) with its regions
        in region order; in drum mode a <group> per drum layer (the conditions all its regions share,
        the note's settings and effects) with its regions in layer then lane order; otherwise the bare
        regions. Regions no group wrote follow the last group. Without an instrument or regions only the
        global and the state's group or note settings are written. headerLabel becomes "Velmora: Tone"
        or "Velmora: Drums"; regionIndexList gets, per output region block in order, the index of the
        instrument region it was written from. The policy's options are accepted and passed on by the
        callers but not consulted: everything is written. groupFx, when given, replaces the group
        effects read from the source's group blocks. Never fails; bad names and indices are skipped. */
    static void buildDocument (const sfz::SfzDocumentEditor& editor, const sfz::SfzDocument& source,
                               const PlaybackInstrument* instrument, const GroupPlaybackState* state,
                               const fx::FxState& fx, sfz::SfzDocument& output, juce::String& headerLabel,
                               std::vector<int>& regionIndexList, const SfzSaveFeaturePolicy& policy = {},
                               const fx::GroupFxStateMap* groupFx = nullptr);

    /** Points "sample" of every region block of a canonical document at its region's sample file as seen
        from the file the document is about to be saved as: relative (with "/") when the sample lies in
        the target's folder or below it, else absolute. The document has no <control> block to carry a
        "default_path", so a file loaded with one, or saved into another folder, needs this to keep its
        samples. Blocks whose region has no sample file keep their text. */
    static void rewriteSamplePathsForTarget (sfz::SfzDocument& document, const std::vector<int>& regionIndexList,
                                             const PlaybackInstrument& instrument, const juce::File& target);

    /** Calls visit for every region block of a canonical document whose entry in the region index list
        (region blocks counted from 0) names a region of the instrument, with that region. */
    static void forEachMappedRegionBlock (sfz::SfzDocument& document, const std::vector<int>& regionIndexList,
                                          const PlaybackInstrument& instrument,
                                          const std::function<void (sfz::SfzBlock&, const PlaybackRegion&)>& visit);

    /** Readies a canonical document to be kept as text without the files around it: every mapped region
        names its sample by absolute path (the loaded sample's file, else the compiled one), loop ends are
        clamped to the loaded samples and "default_path" is removed. Without an instrument only the last. */
    static void prepareDocumentForPluginState (const sfz::SfzDocumentEditor& editor, sfz::SfzDocument& document,
                                               const PlaybackInstrument* instrument,
                                               const std::vector<int>& regionIndexList);

    /** Clamps each mapped region's integer "loop_end" to 0..frames - 1 of its loaded sample; blocks
        without sample data, without "loop_end" or with a value that is no integer stay as they are. */
    static void clampLoopEndsToInclusiveSampleRange (sfz::SfzDocument& document, const PlaybackInstrument& instrument,
                                                     const std::vector<int>& regionIndexList);

    /** Removes "default_path" from every <control> block, then every <control> block left empty. */
    static void removeControlDefaultPath (sfz::SfzDocument& document);

    /** Sets "global_label" of the first <global> (inserted at the top when there is none) to the file's
        name without extension, trimmed; a blank name writes nothing. */
    static void writeInstrumentGlobalLabel (sfz::SfzDocument& document, const juce::File& file);

    /** The edit row of the region: the row at its own index when that row names it (as every compiled
        structure's rows do), else the first row that names it, or null. */
    static const RegionEditState* findEditRow (const InstrumentStructure& structure, int regionIndex);

    /** Sets the opcode to the value with 3 decimals (trailing zeros dropped) only when its magnitude
        exceeds 0.0001; otherwise writes nothing. */
    static void writeOptionalDouble (sfz::SfzBlock& block, const juce::String& name, double value);

    /** Writes one region block of the canonical document: sample, label, keys, velocities, trims,
        offset, loop, round robin (a given position and length, or -1 for the region's own), CC
        conditions (without group ones unless includeGroupConditions, without those in shared, without
        the crossfade's controller), the row's crossfade when writeCrossfade, envelopes and filters that
        are not neutral. The row may be null. A loop is written with an inclusive end, as SFZ reads it.
        Without writeRoundRobin the round-robin opcodes are left out, for a layout that writes every
        region's lane afterwards. */
    static void writeCanonicalRegionBlock (sfz::SfzBlock& block, const PlaybackRegion& region,
                                           const RegionEditState* row, bool includeGroupConditions,
                                           const CcConditionMap* shared, int roundRobinPosition, int roundRobinLength,
                                           bool writeCrossfade, bool writeRoundRobin = true);

    /** The region's compiled conditions, ordered and clamped; with a row its primary condition is replaced
        by the row's. */
    static CcConditionMap getEffectiveCcConditions (const PlaybackRegion& region, const RegionEditState* row);

    /** The conditions every region of the layer has with the same range; empty without regions. */
    static CcConditionMap getSharedLayerCcConditions (const PlaybackInstrument& instrument,
                                                      const DrumLayerStructure& layer);

    /** The same over rows already gathered (as getLayerRegionIndices gives them, each below the number of
        regions), with each row's effective conditions read from conditionsOf. */
    static CcConditionMap getSharedCcConditions (std::span<const int> rows,
                                                 const std::function<const CcConditionMap& (int)>& conditionsOf);

    /** The rows of the layer's regions (its own list, then its lanes'), each once, in that order;
        references without a row are left out. */
    static std::vector<int> getLayerRegionIndices (const InstrumentStructure& structure,
                                                   const DrumLayerStructure& layer);

    /** getLayerRegionIndices appended to rows, for a caller gathering many layers in one list: only the
        rows it appends are checked for repeats. */
    static void appendLayerRegionIndices (const InstrumentStructure& structure, const DrumLayerStructure& layer,
                                          std::vector<int>& rows);

    /** "cc:low-high;" per entry in order, or "none" for an empty map. */
    static juce::String getCcSignature (const CcConditionMap& conditions);

    /** Writes the whole sample as 24-bit PCM WAV at its own rate and channel count, creating missing
        folders. The file is written beside the target first and moved over it only when complete, so a
        failure leaves an existing target as it was. False on failure, with the reason in error when
        given: the audio is not all in memory, the folder or file cannot be created, no WAV writer, or the
        write failed. */
    static bool writeSampleDataToWav (const SampleData& sample, const juce::File& file, juce::String* error);
};
} // namespace velmora::engine
