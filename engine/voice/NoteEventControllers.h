#pragma once

#include "sfz/compiler/play/RegionPlay.h"

#include <cmath>
#include <type_traits>

namespace velmora::engine
{
/** The values of the extended controllers a note event gives (note-off velocity, the note gate, the
    random values, the alternation and the key deltas), as the voice manager works them out for each
    note-on and note-off. The regions the event matches read them in their conditions and a voice
    started by it keeps them for its routes. Plain and trivially copyable; audio thread. */
struct NoteEventControllers
{
    float noteOffVelocity = 0.0f; // the last note-off's velocity / 127
    float noteGate = 0.0f;        // 1 while another key is held, else 0
    float unipolarRandom = 0.0f;  // 0..1, drawn for each note-on
    float bipolarRandom = 0.0f;   // -1..1, drawn for each note-on
    float alternate = 0.0f;       // 0 and 1 by turns, from note-on to note-on
    float keyDelta = 0.0f;        // keys from the previous note-on to this one, -127..127
    float absoluteKeyDelta = 0.0f;

    /** The value of an extended controller 132..141 this record holds (keys for the key deltas, -1..1 for
        the bipolar random, 0..1 for the rest); 0 for any other number. */
    float valueOf (int controller) const noexcept
    {
        namespace x = sfz::extended_controller;
        switch (controller)
        {
            case x::noteOffVelocity: return noteOffVelocity;
            case x::noteGate: return noteGate;
            case x::unipolarRandom: return unipolarRandom;
            case x::bipolarRandom: return bipolarRandom;
            case x::alternate: return alternate;
            case x::keyDelta: return keyDelta;
            case x::absoluteKeyDelta: return absoluteKeyDelta;
            default: return 0.0f;
        }
    }

    /** Whether the controller's value is counted in keys rather than on a 0..1 scale. */
    static bool countsKeys (int controller) noexcept
    {
        return controller == sfz::extended_controller::keyDelta || controller == sfz::extended_controller::absoluteKeyDelta;
    }
};

static_assert (std::is_trivially_copyable_v<NoteEventControllers>);
} // namespace velmora::engine
