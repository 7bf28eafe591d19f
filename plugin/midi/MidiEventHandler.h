#pragma once

#include "engine/voice/VoiceManager.h"

#include <cstdint>
#include <memory>

namespace velmora::plugin
{
/** How one MIDI event of an audio block reaches the voices, at its own sample: first the modulation
    inputs the voices read (controllers, pressures, pitch bend, expression, the sustain flag) are
    updated, then the event acts through the voice manager (note on and off, the sustain pedal, all
    notes off, all sound off, reset all controllers, and a program change where the instrument states
    programs). Every channel is treated alike. Static functions
    over the engine's voice manager; audio thread only: no allocation, locks or I/O. */
struct MidiEventHandler
{
    MidiEventHandler() = delete;

    /** The expression gain of a controller 11 value (above 127 reads as 127). */
    static float expressionGain (int value) noexcept;

    /** Writes the inputs an event changes; true when one of them took a new value, in which case the
        state's revision has moved on once. Events that name no input change nothing. */
    static bool updateModulationInputs (engine::MidiModulationState& state, const std::uint8_t* data,
                                        int numBytes) noexcept;

    /** Applies one event given as its raw bytes: the inputs, then the voice action. Short, overlong or
        system messages and stray data bytes are handled as far as they are understood, never read past. */
    static void applyMidiEvent (engine::VoiceManager& voices, const std::uint8_t* data, int numBytes,
                                const std::shared_ptr<const engine::PlaybackInstrument>& instrument,
                                const std::shared_ptr<const engine::GroupPlaybackState>& state) noexcept;
};
} // namespace velmora::plugin
