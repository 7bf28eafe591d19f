#pragma once

#include "sfz/settings/LfoSettings.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace velmora
{
/** An LFO of another player's file past the five of a scope: it moves the voice directly, as the
    five's amplitude, width and equaliser amounts do, rather than through the modulation matrices. Its
    rate, wave, delay, fade-in, phase, count, steps and controller forms (every controller, on every
    target) are those of LfoSettings; its depths on the targets the five reach through the matrices
    are its own. Plain, trivially copyable value. */
struct ExtraLfoSettings
{
    /** The five LFOs of a scope, then the extra ones, as rate-swing targets. */
    static constexpr int numRateTargets = 10;

    LfoSettings lfo;

    // What its full value adds: cents of pitch, dB of volume, pan (-100..100), and cents of cutoff and
    // dB of resonance on the first and second filter.
    float pitchCents = 0.0f;
    float volumeDb = 0.0f;
    float pan = 0.0f;
    std::array<float, 2> cutoffCents{}, resonanceDb{};

    // Hz its full value adds to the rate of each LFO (0..4 the scope's five, 5.. the extra ones), and
    // Hz the values of the five add to its own rate.
    std::array<float, numRateTargets> rateSwingHz{};
    std::array<float, LfoSettings::numRateTargets> rateSwingFromHz{};

    /** Its value moves something: a depth, a controller form on a depth, another's rate. */
    bool isAudible() const noexcept;
    bool movesRate (int target) const noexcept
    {
        return target >= 0 && target < numRateTargets && rateSwingHz[(std::size_t) target] != 0.0f;
    }

    bool operator== (const ExtraLfoSettings&) const = default;
};

/** The extra LFOs of one scope; numLfos counts the used ones from the first. Room for five, so that any
    eight LFOs of a file play, whichever of the five they leave free. */
struct ExtraLfoSet
{
    static constexpr int maxLfos = 5;

    std::array<ExtraLfoSettings, maxLfos> lfos{};
    int numLfos = 0;

    bool movesEq() const noexcept;
    bool operator== (const ExtraLfoSet&) const = default;
};

static_assert (std::is_trivially_copyable_v<ExtraLfoSet>);

/** A scope's extra LFOs by reference: the set lives in ExtraLfoSets for the rest of the process, so
    the settings that hold the reference stay small and copy freely. 0 is no extra LFO; equal sets
    share one id, so equal ids are equal settings. */
struct ExtraLfoSetId
{
    std::uint32_t value = 0;

    bool isEmpty() const noexcept { return value == 0; }
    bool operator== (const ExtraLfoSetId&) const = default;
};

/** The process's extra LFO sets. add() takes a lock and may allocate: load and message threads only.
    find() takes neither and is for any thread, the audio thread included; a set, once added, never
    moves or changes. */
struct ExtraLfoSets
{
    ExtraLfoSets() = delete;

    /** The id of a set equal to this one, added if none was; the empty id for a set of no LFO, or when
        the process has added so many sets that no room is left. */
    static ExtraLfoSetId add (const ExtraLfoSet& set);

    /** The set of an id; null for the empty id or one never given out. */
    static const ExtraLfoSet* find (ExtraLfoSetId id) noexcept;
};
} // namespace velmora
