#pragma once

#include "fx/FxState.h"
#include "sfz/settings/GroupRuntimeSettings.h"
#include "sfz/settings/InstrumentPlaybackMode.h"

#include <array>
#include <map>

namespace velmora::hardcoded_defaults
{
/** The built-in defaults of one playback mode: what a new global level and a new group (or drum note)
    start from, the effect racks of a new instrument and, in drum mode, each note's send levels. The
    settings stores fall back to it when no defaults file holds the mode, and use it as the factory
    reset. Plain value, built on any thread. */
struct ModeDefaults
{
    GroupRuntimeSettings global;
    GroupRuntimeSettings group; // a tone group, or a drum note in drum mode
    fx::FxState fx;

    /** MIDI note to its levels of send buses 1 to 4 (0..1 each); empty in tone mode. */
    std::map<int, std::array<float, GroupRuntimeSettings::numSends>> drumNoteSends;
};

/** The drum set for InstrumentPlaybackMode::drums, the tone set for every other value (also values that
    name no mode). Reads no file and cannot fail. */
ModeDefaults makeForMode (InstrumentPlaybackMode mode);
} // namespace velmora::hardcoded_defaults
