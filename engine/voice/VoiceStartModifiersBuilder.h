#pragma once

#include "engine/voice/VoiceStartModifiers.h"
#include "sfz/settings/GroupRuntimeSettings.h"

namespace velmora::engine
{
/** Fills the start record of a voice from a group's settings as a playback snapshot holds them (the
    callers then add the snapshot's global volume, pan and bend ranges). Used by region matching, the
    editor's preview and a voice following a new snapshot. Pure; any thread, no allocation. */
struct VoiceStartModifiersBuilder
{
    VoiceStartModifiersBuilder() = delete;

    /** Every field from the settings, except those that come from the start itself: the MIDI state, the
        trigger that decided the start, the glide time (0 when the start may not glide), the free-running
        LFO phase in seconds and, for a release start, how long the note was held (-1 otherwise). */
    static VoiceStartModifiers build (const GroupRuntimeSettings& settings, const MidiModulationState& midi,
                                      int trigger, double portamentoMs, double lfoStartSeconds,
                                      double noteHeldSeconds) noexcept;

    /** The settings a voice of no group's entry plays by, made before any audio thread runs. */
    static const GroupRuntimeSettings& noGroupSettings() noexcept;
};
} // namespace velmora::engine
