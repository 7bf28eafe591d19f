#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/settings/FlexEnvelopeSettings.h"

#include <optional>
#include <vector>

namespace velmora::sfz
{
/** Reads a flex envelope of a file written for other players ("eg01_pitch=1200" with its "eg01_timeK",
    "eg01_levelK", "eg01_shapeK" and "eg01_sustain") onto one of this program's envelopes, whose shape is a
    start at level 0, a rise to the peak, an optional hold at it, up to two falls to the held point and
    one fall to 0 after it. Each segment keeps the curve its "shapeK" states (the segment that ends at
    point K, bent as this program's envelopes bend: 0 straight, positive slow first, negative fast
    first, past 9 either way as 9). The levels are taken relative to the peak, so the depth is the
    target's amount times the peak level. An envelope of another form and the controller forms stay
    unread here, for the point envelopes (SfzPointEnvelopeOpcodes) to play; every name read counts as
    used. Pure; load thread. */
struct SfzStandardFlexEnvelopeReader
{
    SfzStandardFlexEnvelopeReader() = delete;

    /** What an envelope is aimed at: the name of its target opcode after the prefix. */
    enum class Target
    {
        pitch,    // cents
        cutoff,   // cents on the first filter
        amplitude, // percent of the level, multiplied
        volume     // dB added to the level
    };

    /** The stage of this program's envelope that a point's time becomes. */
    enum class Stage
    {
        none,
        delay,
        attack,
        hold,
        decay1,
        decay2,
        release
    };

    /** How one envelope of the file plays on this program's envelope. */
    struct Mapping
    {
        juce::String prefix; // "eg01_"
        FlexEnvelopeSettings settings;
        double peak = 1.0;              // the level the envelope's levels are relative to (-1..1, not 0)
        double amount = 0.0;            // the target opcode's value
        std::vector<Stage> timeStages;  // by point number
        int heldPoint = 0;              // the point the envelope holds while the key is down
        bool heldLevelAlone = false;    // the held point's level is the only sustain level (one fall)
        std::vector<juce::String> names; // the opcodes of the envelope that the mapping plays
    };

    /** The block's first envelope aimed at the target that this program's envelope can play, with the
        defaults it starts from. Envelopes in this program's own form (with "egNN_points") are left out. */
    static std::optional<Mapping> find (const SfzBlock& block, Target target, const FlexEnvelopeSettings& defaults);

    /** Fills settings (already holding defaults) and depth (cents, dB for the volume, or for the amplitude
        the fraction of full level, 0..1) from the block's first envelope aimed at the target that this program's
        envelope can play, and counts its names as read. Returns false, changing nothing, when there is
        none, or when the envelope states controller forms this program's envelope cannot take (they are
        left to the point envelopes). prefix, when given, receives the envelope's. */
    static bool read (const SfzBlock& block, Target target, FlexEnvelopeSettings& settings, double& depth,
                      juce::String* prefix = nullptr);

    /** The block states a stage of the SFZ v1 amplitude envelope before its release ("ampeg_attack", ...),
        so that a flex envelope on the amplitude has no envelope of its own to play on. Counts nothing as
        read. */
    static bool statesAmplitudeStages (const SfzBlock& block);

    /** The name of the target opcode after the prefix. */
    static const char* targetName (Target target) noexcept;
};
} // namespace velmora::sfz
