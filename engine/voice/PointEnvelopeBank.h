#pragma once

#include "engine/voice/MidiModulationState.h"
#include "engine/voice/NoteEventControllers.h"
#include "sfz/settings/PointEnvelopeSettings.h"

#include <array>
#include <cstdint>
#include <memory>

namespace velmora::engine
{
/** A voice's point envelopes: each started at note-on with its controllers read then, and its level a
    function of the samples the voice has sounded (and of when it was released), so the render's stages
    can each read the levels of the samples they work on without advancing a shared state. The pitch and
    the level follow sample by sample; the pan, width, filter and equaliser take the level at the start
    of each block. Owned by a voice; prepare() off the audio thread (it allocates the envelopes' running
    state once, apart from the voice, which a voice without point envelopes never touches), everything
    else on it: no allocation, locks or I/O. */
class alignas (64) PointEnvelopeBank
{
public:
    PointEnvelopeBank() = default;
    /** Allocates when other is prepared: not for the audio thread. */
    PointEnvelopeBank (const PointEnvelopeBank& other);
    /** Takes other's envelopes as they run into this bank's own state, without allocating: an
        unprepared bank takes none. */
    PointEnvelopeBank& operator= (const PointEnvelopeBank& other) noexcept;

    /** What the envelopes add at the start of a block to the voice's controls. */
    struct BlockValues
    {
        double panPercent = 0.0, widthPercent = 0.0, cutoffCents = 0.0, resonanceDb = 0.0;
        std::array<double, 3> eqGainDb{}, eqFrequencyHz{}, eqBandwidthOctaves{};
        bool operator== (const BlockValues&) const = default;
    };

    void prepare (double newSampleRate);

    /** Starts the set's active envelopes from the voice's first sample, their times and levels and
        depths moved by the controllers' values now. */
    void start (const PointEnvelopeSet& set, const MidiModulationState& midi, int note, int velocity,
                const NoteEventControllers& noteEvent) noexcept;

    /** Leaves each sustain point (held or still ahead) for the points after it, from the level now. */
    void release() noexcept;

    void reset() noexcept;

    /** The voice sounded numSamples more samples. */
    void advance (int numSamples) noexcept { clock += numSamples; }

    bool isActive() const noexcept { return numRunning > 0; }
    bool movesPitch() const noexcept { return pitchMoves; }
    bool movesGain() const noexcept { return gainMoves; }
    /** The pan, the filter or the stereo image and equaliser follow the envelopes block by block. */
    bool movesControls() const noexcept { return controlsMove; }
    bool movesImage() const noexcept { return imageMoves; }
    bool movesEq() const noexcept { return eqMoves; }

    /** The cents the envelopes add to the pitch on the numSamples samples from offset samples after the
        clock. */
    void pitchCents (int offset, float* cents, int numSamples) const noexcept;

    /** Multiplies the level of the numSamples samples from offset samples after the clock by the
        envelopes' volume and amplitude. */
    void applyGain (int offset, float* levels, int numSamples) const noexcept;

    /** Works out the block values at the clock; true when they changed since the last call. */
    bool updateBlockValues() noexcept;
    const BlockValues& blockValues() const noexcept { return values; }

private:
    struct Runner
    {
        std::array<std::int64_t, PointEnvelopeSettings::maxPoints> lengths{}; // samples; [0] the delay
        std::array<float, PointEnvelopeSettings::maxPoints> levels{};
        std::array<float, PointEnvelopeSettings::maxPoints> bends{};    // the curve law's k, 0 straight
        std::array<float, PointEnvelopeSettings::maxPoints> divisors{}; // expm1 (k)
        std::array<float, PointEnvelopeSettings::numTargets> depths{};
        int numPoints = 0;
        int heldPoint = 0;             // the last point reached before the release
        std::int64_t releasedAt = -1; // the clock at the release, -1 before it
        float releaseLevel = 0.0f;

        float levelAt (std::int64_t t) const noexcept;
        void fill (std::int64_t from, float* out, int numSamples) const noexcept;
    };

    void copyRunning (const PointEnvelopeBank& other) noexcept;

    // What every block of every voice reads or moves comes first, in the bank's first cache line (the
    // bank is aligned to one): the clock, the count and what the envelopes move.
    std::int64_t clock = 0;
    int numRunning = 0;
    bool pitchMoves = false, gainMoves = false, controlsMove = false, imageMoves = false, eqMoves = false;
    std::unique_ptr<Runner[]> runners; // maxPointEnvelopes of them once prepared
    double sampleRate = 44100.0;
    BlockValues values;
};
} // namespace velmora::engine
