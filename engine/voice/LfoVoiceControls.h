#pragma once

#include "engine/voice/MidiModulationState.h"
#include "engine/voice/NoteEventControllers.h"
#include "engine/voice/play/RegionVoicePlay.h"
#include "sfz/settings/LfoSettings.h"

#include <array>

namespace velmora::engine
{
/** What a voice's LFOs move past the modulation matrices, from their amplitude, width and equaliser
    amounts and their controller forms: the rate, delay, fade-in and start phase each LFO starts with,
    and per block what the LFOs' values add to the pitch, level, pan, filters, width and equaliser.
    Part of a voice; plain and trivially copyable; audio thread, no allocation, locks or I/O. */
class LfoVoiceControls
{
public:
    static constexpr int numLfos = 5;
    using Lfos = std::array<LfoSettings, numLfos>;
    using Values = std::array<float, numLfos>;

    /** What an LFO's controller forms add at the note's start to its rate (Hz), delay and fade-in
        (seconds). */
    struct StartAmounts
    {
        float rateHz = 0.0f, delaySeconds = 0.0f, fadeSeconds = 0.0f;
    };

    /** At the note's start, with the MIDI state then: the rate, delay, fade-in and steps each LFO's
        forms add (their controllers read now), kept for the note. */
    void start (const Lfos& lfos, const MidiModulationState& midi, int note, int velocity,
                const NoteEventControllers& noteEvent) noexcept;

    /** Adds what the note's start gave an LFO's rate, delay, fade-in and steps to its settings. */
    void adjust (int lfoIndex, LfoSettings& settings) const noexcept;

    /** The start amounts of any LFO's forms at the note's start (after start()), and the same settings
        moved by them, by its step forms and by the phase controller then: for LFOs past the five. */
    StartAmounts startAmounts (const LfoSettings& lfo, const MidiModulationState& midi) const noexcept;
    void adjustStart (const StartAmounts& amounts, LfoSettings& settings, const MidiModulationState& midi) const noexcept;

    /** adjust, and the start phase moved by the phase controller's value at the note's start. */
    void adjustStart (int lfoIndex, LfoSettings& settings, const MidiModulationState& midi) const noexcept;

    /** The Hz an LFO's full value adds to the rate of LFO target: its stated swing and its controller
        forms at their controllers' values now. */
    double rateSwingHz (const LfoSettings& lfo, int target, const MidiModulationState& midi) const noexcept;

    /** What the LFOs' values of a block add to the voice: each value times its LFO's amounts, the forms'
        amounts at their controllers' values now (those of a note event as the note started). */
    RegionVoicePlay::LfoShifts shifts (const Lfos& lfos, const Values& values,
                                       const MidiModulationState& midi) const noexcept;

    /** What one LFO's value adds to the shifts through its width, equaliser and amplitude amounts and
        its controller forms. */
    void addShifts (const LfoSettings& lfo, double value, const MidiModulationState& midi,
                    RegionVoicePlay::LfoShifts& s) const noexcept;

private:
    float valueOf (int controller, const MidiModulationState& midi) const noexcept;
    static void adjust (const StartAmounts& amounts, LfoSettings& settings) noexcept;
    static void moveStep (LfoSettings& settings, int step, float share) noexcept;
    void addStartAmounts (const LfoSettings& lfo, const MidiModulationState& midi, float& rate, float& delay,
                          float& fade) const noexcept;
    void movePhase (LfoSettings& settings, const MidiModulationState& midi) const noexcept;

    std::array<float, numLfos> rateHz{}, delaySeconds{}, fadeSeconds{};
    // What each step form of an LFO adds to its step, by the form's place; bit k of stepsMoved: LFO k has
    // such forms (the shares of the others are stale).
    std::array<std::array<float, LfoSettings::maxControllerForms>, numLfos> stepShares{};
    std::uint8_t stepsMoved = 0;
    NoteEventControllers event;
    int note = 60;
    int velocity = 127;
};
} // namespace velmora::engine
