#pragma once

#include "engine/instrument/PlaybackInstrument.h"
#include "tests/support/InstrumentStructureBuilders.h"

#include <juce_core/juce_core.h>

// Header-only: small playable instruments for the canonical save's tests, built by hand so a test can
// give the structure shapes the builder would not make.
namespace velmora::test
{
/** count regions "r0.wav", "r1.wav", .. on keys 40, 41, .., region i in group block i + 1, each with its
    own edit row, in the mode; the structure has no groups or notes yet. */
inline engine::PlaybackInstrument makeSaveInstrument (int count, InstrumentPlaybackMode mode)
{
    engine::PlaybackInstrument instrument;
    instrument.structure.mode = mode;
    for (int i = 0; i < count; ++i)
    {
        engine::PlaybackRegion playable;
        playable.region.samplePath = "r" + juce::String (i) + ".wav";
        playable.region.keyLow = playable.region.keyHigh = playable.region.pitchKeycenter = 40 + i;
        playable.region.groupId = "__velmora_group_" + juce::String (i + 1);
        instrument.regions.push_back (playable);

        RegionEditState row;
        row.regionIndex = i;
        instrument.structure.regions.push_back (row);
    }
    return instrument;
}

inline DrumLayerStructure drumLayer (const juce::String& name, std::initializer_list<std::uint32_t> regions,
                                     std::vector<RoundRobinLane> lanes = {})
{
    DrumLayerStructure layer;
    layer.name = name;
    layer.regions = regionRefs (regions);
    layer.lanes = std::move (lanes);
    return layer;
}

inline DrumNoteStructure drumNote (int note, std::vector<DrumLayerStructure> layers)
{
    DrumNoteStructure result;
    result.note = result.keyCenter = note;
    result.layers = std::move (layers);
    return result;
}
} // namespace velmora::test
