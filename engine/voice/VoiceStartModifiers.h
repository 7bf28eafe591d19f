#pragma once

#include "engine/voice/MidiModulationState.h"
#include "engine/voice/NoteEventControllers.h"
#include "sfz/settings/ExtraLfoSettings.h"
#include "sfz/settings/FilterSettings.h"
#include "sfz/settings/FlexEnvelopeSettings.h"
#include "sfz/settings/KeytrackSettings.h"
#include "sfz/settings/LfoSettings.h"
#include "sfz/settings/ModulationMatrix.h"
#include "sfz/settings/PointEnvelopeSettings.h"

#include <array>
#include <type_traits>

namespace velmora::engine
{
/** Everything about a voice start that comes from the group rather than the region: the voice
    manager's start code fills it from the group's live runtime settings and hands it to the voice.
    Plain and trivially copyable, so the audio thread copies it freely. The defaults are a neutral
    group: flat envelopes (instant attack, full sustain, instant release), empty matrices, default
    LFOs and open filters, and the cleared MIDI state. */
struct VoiceStartModifiers
{
    static constexpr int numSends = 4;
    static constexpr int numLfos = 5;
    static constexpr int numKeytracks = 3;
    static constexpr int numFilters = 2;

    double volumeDb = 0.0; // group and global together
    double pan = 0.0;      // group and global together, -100..100
    double tuneCents = 0.0;
    int pitchKeytrackCentsPerKey = 100;
    bool sustainPedalEnabled = true;
    double bendUp = 2.0;   // semitones, from the global settings
    double bendDown = 2.0; // semitones, from the global settings
    std::array<float, numSends> sendLevels{};
    ModulationMatrix pitchMatrix;
    FlexEnvelopeSettings pitchEnvelope;
    double pitchEnvelopeDepthCents = 0.0;
    std::array<LfoSettings, numLfos> lfos{};
    bool lfo1VolumeInDecibels = false; // as GroupRuntimeSettings::lfo1VolumeInDecibels
    /** Where free-running LFOs are in their cycle: the manager's sample clock in seconds. */
    double lfoStartSeconds = 0.0;
    std::array<KeytrackSettings, numKeytracks> keytracks{};
    int transpose = 0; // semitones
    FlexEnvelopeSettings ampEnvelope;
    ModulationMatrix ampMatrix;
    FlexEnvelopeSettings volumeEnvelope; // as GroupRuntimeSettings::volumeEnvelope
    double volumeEnvelopeDepthDb = 0.0;
    /** The point envelopes of the settings the modifiers were built from, read by the voice's start
        alone, while those settings still live (the builder's caller holds them through the start); null
        for none. A pointer, so that the copies a voice makes of its modifiers stay small. */
    const PointEnvelopeSet* pointEnvelopes = nullptr;
    std::array<FlexEnvelopeSettings, numFilters> filterEnvelopes{};
    std::array<FilterSettings, numFilters> filters{};
    std::array<ModulationMatrix, numFilters> filterMatrices{};
    MidiModulationState midiState; // the manager's state when the voice starts
    NoteEventControllers noteEvent; // what the starting event gives the extended controllers
    int trigger = 0;               // 0 attack, 1 release, 2 first, 3 legato, 4 one-shot
    double portamentoMs = 0.0;     // 0 when the start may not glide
    bool ampEnvelopeOverride = false;
    bool filterEnvelopeOverride = false;
    /** As GroupRuntimeSettings::extraLfos (in what would be the padding before the next field). */
    ExtraLfoSetId extraLfos{};
    /** For a release-triggered start, how long the released note was held; -1 otherwise. */
    double noteHeldSeconds = -1.0;
};

static_assert (std::is_trivially_copyable_v<VoiceStartModifiers>);
} // namespace velmora::engine
