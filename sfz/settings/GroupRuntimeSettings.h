#pragma once

#include "sfz/settings/CcCrossfadeSettings.h"
#include "sfz/settings/ExtraLfoSettings.h"
#include "sfz/settings/FilterSettings.h"
#include "sfz/settings/FlexEnvelopeSettings.h"
#include "sfz/settings/KeytrackSettings.h"
#include "sfz/settings/LfoSettings.h"
#include "sfz/settings/ModulationMatrix.h"
#include "sfz/settings/PointEnvelopeSettings.h"

#include <array>
#include <type_traits>

namespace velmora
{
/** Every editable playback setting of one scope: the global level of an instrument, one tone group or
    one drum note. Filled by the SFZ readers and the per-mode defaults, written back by the opcode
    writers, and copied by value into the published playback snapshots, whose copies the voices read on
    the audio thread. A plain aggregate of fixed-size fields: no heap members, trivially copyable, no
    locks. The defaults are the neutral settings; producers keep values in range, the record does not
    clamp. The order of the fields is fixed (designated initialisers and the defaults file follow it). */
struct GroupRuntimeSettings
{
    static constexpr int numSends = 4;
    static constexpr int numLfos = 5;
    static constexpr int numKeytracks = 3;
    static constexpr int numFilters = 2;

    /** 0 attack, 1 release, 2 first, 3 legato, 4 one-shot (plays to the end of the sample). */
    int trigger = 0;
    int keyLow = 0;         // 0..127
    int keyHigh = 127;      // keyLow..127
    int velocityLow = 1;    // 1..127
    int velocityHigh = 127; // velocityLow..127

    int ccTriggerController = -1; // 0..127; -1 is no CC condition
    int ccTriggerLow = 0;         // lowest controller value at which the scope plays
    int ccTriggerHigh = 127;      // highest controller value at which the scope plays
    CcCrossfadeSettings ccCrossfade;

    int transpose = 0; // semitones, -24..24
    /** What a repeated note does to its voice still sounding: 0 overlap, 1 stop previous (fast stop),
        2 fade previous (normal release). */
    int repeat = 0;
    int polyphony = 32;     // voice limit, 1..128
    int exclusiveGroup = 0; // choke group 1..1024; 0 is none

    double volumeDb = 0.0;
    double pan = 0.0;                   // -100 left .. 100 right
    double tuneCents = 0.0;             // coarse and fine together: semitones * 100 + cents
    int pitchKeytrackCentsPerKey = 100; // 0..200
    bool sustainPedalEnabled = true;    // controller 64 holds the scope's notes
    double bendUp = 2.0;                // semitones, 0..12
    double bendDown = 2.0;              // semitones, 0..12, a magnitude

    double portamentoMs = 0.0; // 0..500; 0 is off
    int portamentoType = 0;    // 0 re-trigger ("rtr"), 1 re-pitch ("rpi")
    /** Velocity a note of a legato phrase uses: 0 the latest note-on of the phrase (kept when returning
        to a held note), 1 the first note-on of the phrase, 2 each note's own note-on. */
    int portamentoVelocityMode = 0;
    /** True: a legato voice starts at the manual portamentoReferenceMs into the sample; false: the
        reference point is found automatically ("manual" / "auto"). */
    bool portamentoReferenceManual = false;
    double portamentoReferenceMs = 0.0;       // 0..60000
    int portamentoMode = 0;                   // 0 fixed, 1 scaled
    float portamentoCurve = 0.0f;             // -100..100; 0 is linear
    int portamentoLimit = 127;                // 1..23; 127 is no limit (shown as "All")
    double portamentoVelocityTimeDepth = 0.0; // how much velocity changes the glide time, -1..1

    std::array<float, numSends> sends{}; // send bus levels 1 to 4, 0..1 each

    ModulationMatrix pitchMatrix;
    FlexEnvelopeSettings pitchEnvelope;
    double pitchEnvelopeDepthCents = 0.0; // -12000..12000

    std::array<LfoSettings, numLfos> lfos{};
    /** LFO 1 moves the volume by its depth in dB either way, as other players' amplitude LFOs do, rather
        than toward the ends of the volume range. */
    bool lfo1VolumeInDecibels = false;
    std::array<KeytrackSettings, numKeytracks> keytracks{};

    FlexEnvelopeSettings ampEnvelope;
    ModulationMatrix ampMatrix;
    /** An envelope of the level in dB beside the amplitude envelope: its level times the depth is added
        to the volume while the note plays. Off at depth 0, as this program's own settings leave it. */
    FlexEnvelopeSettings volumeEnvelope;
    double volumeEnvelopeDepthDb = 0.0; // -96..24

    /** The filter the editor's filter section shows (0 or 1); the group writer emits that filter's
        opcodes first and the reader restores the index from that order. */
    int selectedFilterIndex = 0;
    std::array<FlexEnvelopeSettings, numFilters> filterEnvelopes{}; // cutoff envelopes of filters 1, 2
    std::array<FilterSettings, numFilters> filters{};
    std::array<ModulationMatrix, numFilters> filterMatrices{};

    /** Write the scope's own amplitude envelope even when no route needs it (the readers set it when the
        block holds amplitude envelope opcodes). */
    bool ampEnvelopeOverride = false;
    bool filterEnvelopeOverride = false; // the same for the two filter envelopes

    // Editor display flags ("Regions have different envelopes"): set and read only by the editor's
    // state mapping; never written to SFZ or the defaults file, no effect on the sound.
    bool ampEnvelopeMixed = false;
    bool filterEnvelopeMixed = false;

    /** Another player's flex envelopes of a form this program's envelopes cannot hold, or aimed where
        they aim at nothing, as point envelopes; all off in this program's own settings. */
    PointEnvelopeSet pointEnvelopes{};

    /** Another player's LFOs past the five, which move the voice directly; none in this program's own
        settings. A reference, so that the copies each note-on makes stay as small as they were. */
    ExtraLfoSetId extraLfos{};

    bool operator== (const GroupRuntimeSettings&) const = default;
};

static_assert (std::is_trivially_copyable_v<GroupRuntimeSettings>,
               "GroupRuntimeSettings is copied into playback snapshots the audio thread reads");
} // namespace velmora
