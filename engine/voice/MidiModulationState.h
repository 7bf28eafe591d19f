#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

namespace velmora::engine
{
/** The MIDI controller state that modulation sources read. The voice manager owns one, the audio
    processor's MIDI handling writes it on the audio thread before passing note events on, and every
    voice keeps a copy. Plain and trivially copyable: copying it allocates nothing. A default-constructed
    state is the cleared one: controllers at 0, expression 1, revision 1, pedal up. */
struct MidiModulationState
{
    static constexpr int numControllers = 128;
    static constexpr int numNotes = 128;

    std::array<float, numControllers> controllers{}; // MIDI value / 127
    std::array<float, numNotes> polyPressure{};      // polyphonic aftertouch per note, value / 127
    float channelPressure = 0.0f;                    // value / 127
    float lastPolyPressure = 0.0f; // the last polyphonic aftertouch message's value / 127, whatever its key
    float pitchBend = 0.0f;                          // (14-bit value - 8192) / 8192, clamped to -1..1
    float expression = 1.0f;                         // gain 0..1 from controller 11
    /** Increased on every change so that voices can tell a state they have seen; never 0. */
    std::uint32_t revision = 1;
    bool sustainPedal = false; // controller 64 at 64 or above

    /** The expression gain for a controller 11 value (above 127 reads as 127): a square law up to 100,
        then +5 dB over the last 27 steps, scaled so that 127 gives exactly 1 and 0 gives 0. */
    static float expressionFromController (int value) noexcept;

    /** Marks a change: the revision increases, continuing at 1 after 0xFFFFFFFF. */
    void advanceRevision() noexcept;
};

static_assert (std::is_trivially_copyable_v<MidiModulationState>);
} // namespace velmora::engine
