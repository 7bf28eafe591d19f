#pragma once

#include "engine/instrument/PlaybackInstrument.h"
#include "engine/samples/SampleData.h"
#include "sfz/document/SfzDocument.h"
#include "sfz/structure/InstrumentStructure.h"

#include <juce_core/juce_core.h>

#include <map>
#include <utility>
#include <vector>

namespace velmora::engine
{
/** The parts of a canonical save: the region blocks written from playable regions and their edited
    rows, with the CC conditions a region carries itself or its drum layer carries for it, and the audio
    of a sample held only in memory (decoded by an importer under a virtual name, say) written as a WAV
    file. Static and stateless; the save, export, capture and drum-note copy call it on their own
    threads, never the audio thread (it allocates and writes files). */
struct SfzSaveDocumentBuilder
{
    /** CC number to (low, high), ascending by CC number. */
    using CcConditionMap = std::map<int, std::pair<int, int>>;

    /** Sets the opcode to the value with 3 decimals (trailing zeros dropped) only when its magnitude
        exceeds 0.0001; otherwise writes nothing. */
    static void writeOptionalDouble (sfz::SfzBlock& block, const juce::String& name, double value);

    /** Writes one region block of the canonical document: sample, label, keys, velocities, trims,
        offset, loop, round robin (a given position and length, or -1 for the region's own), CC
        conditions (without group ones unless includeGroupConditions, without those in shared, without
        the crossfade's controller), the row's crossfade when writeCrossfade, envelopes and filters that
        are not neutral. The row may be null. A loop is written with an inclusive end, as SFZ reads it. */
    static void writeCanonicalRegionBlock (sfz::SfzBlock& block, const PlaybackRegion& region,
                                           const RegionEditState* row, bool includeGroupConditions,
                                           const CcConditionMap* shared, int roundRobinPosition, int roundRobinLength,
                                           bool writeCrossfade);

    /** The region's compiled conditions, ordered and clamped; with a row its primary condition is replaced
        by the row's. */
    static CcConditionMap getEffectiveCcConditions (const PlaybackRegion& region, const RegionEditState* row);

    /** The conditions every region of the layer has with the same range; empty without regions. */
    static CcConditionMap getSharedLayerCcConditions (const PlaybackInstrument& instrument,
                                                      const DrumLayerStructure& layer);

    /** The rows of the layer's regions (its own list, then its lanes'), each once, in that order;
        references without a row are left out. */
    static std::vector<int> getLayerRegionIndices (const InstrumentStructure& structure,
                                                   const DrumLayerStructure& layer);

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
