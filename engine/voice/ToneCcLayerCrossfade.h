#pragma once

#include "engine/instrument/GroupPlaybackState.h"
#include "engine/voice/MidiModulationState.h"
#include "sfz/compiler/EffectiveRegion.h"

#include <juce_core/juce_core.h>

namespace velmora::engine
{
/** The gain of a controller layer for the current value of its controller: tone groups that crossfade
    into their neighbours on the same controller, drum regions that fade in at the low and out at the
    high edge of their range, or either with explicit fade-in and fade-out ranges. Pure functions of
    their arguments, single precision; any thread, no allocation or locks. The region matcher applies
    them at each start and the voice again every block. */
struct ToneCcLayerCrossfade
{
    ToneCcLayerCrossfade() = delete;

    /** 0..1 for the tone group named groupName (ignoring case); 1 in drum mode, for an unknown group or a
        group that is no layer. */
    static float calculateGain (const GroupPlaybackState& state, const juce::String& groupName,
                                const MidiModulationState& midi) noexcept;

    /** 0..1 for a drum region's own layer; 1 when the region has none. */
    static float calculateRegionGain (const sfz::EffectiveRegion& region, const MidiModulationState& midi) noexcept;

    /** 0..1 for a value 0..127 on explicit fade-in and fade-out ranges alone (the velocity and key
        crossfades of a region read their note-on velocity or key through it). */
    static float explicitGain (float value, const CcCrossfadeSettings& crossfade) noexcept;
};
} // namespace velmora::engine
