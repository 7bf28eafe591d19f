#pragma once

#include "sfz/settings/FlexEnvelopeSettings.h"

#include <algorithm>
#include <cstdint>

namespace velmora::engine
{
/** A resolved segment shape: the two rows of the shared curve table between which the shape lies and
    how far it lies between them. A straight segment is linear, with null rows and fraction 0. Points
    into the process-wide table, which lives until exit, so a copy stays valid. */
struct CurveLookup
{
    const float* lower = nullptr;
    const float* upper = nullptr;
    float fraction = 0.0f;
    bool linear = true;
};

/** The envelope generator of a voice: delay, attack, hold, two decays to two sustain levels, sustain
    and release, the attack, decays and release following shaped curves from one shared table of
    exponential curves. Owned by a voice; prepare() runs on the preparing thread before audio starts,
    everything else on the audio thread: no allocation, locks or I/O. Settings are copied, clamped and
    cleaned of non-finite values, so any double is accepted. */
class FlexEnvelope
{
public:
    enum class Stage : std::uint32_t
    {
        idle = 0,
        delay = 1,
        attack = 2,
        hold = 3,
        decay1 = 4,
        decay2 = 5,
        sustain = 6,
        release = 7
    };

    /** Sets the output rate (44100 when it is not a positive finite number) and builds the shared
        curve table if no envelope has yet, so that the first note never builds it on the audio thread.
        Not for the audio thread: the first call in the process fills the table. */
    void prepare (double newSampleRate);

    /** Begins a new note from the delay stage, skipping stages that last no time. When attack, hold,
        both decays and the second sustain level are all 0 the envelope stays idle and produces 0.
        attackStartLevel (0..1) is the level the attack starts from: the attack then rises from there to
        full level over its time, entering its curve where the curve has that level. Audio thread: no
        allocation, locks or I/O. */
    void start (const FlexEnvelopeSettings& newSettings, float attackStartLevel = 0.0f) noexcept;

    /** Retargets a running envelope without restarting it: the current stage takes its new length
        (keeping the time already spent), and the output glides to the new curve over 15 ms, or in
        the release stage continues from the current level. Audio thread: no allocation, locks or I/O. */
    void updateSettings (const FlexEnvelopeSettings& newSettings) noexcept;

    /** True when every value equals the settings last passed to start() or updateSettings(), compared
        as doubles within rounding; a NaN on either side never compares equal. */
    bool hasSettings (const FlexEnvelopeSettings& other) const noexcept;

    /** The level for the next sample, 0 to 1. Audio thread: no allocation, locks or I/O. */
    float processSample() noexcept;

    /** The levels of the next numSamples samples, as that many processSample() calls give them.
        Audio thread: no allocation, locks or I/O. */
    void processBlock (float* levels, int numSamples) noexcept;

    /** processBlock() that stops after the sample on which the envelope ends: it is idle, or releasing
        with no retarget glide pending at a level at or below endLevel. Returns the samples produced
        (numSamples when it did not end). Audio thread: no allocation, locks or I/O. */
    int processBlockUntilEnded (float* levels, int numSamples, float endLevel) noexcept;

    /** Enters the release stage from the current level, lasting releaseSeconds (rounded to samples);
        a time that rounds to no samples makes the envelope idle at once. A running retarget glide
        continues. Audio thread: no allocation, locks or I/O. */
    void enterRelease (double releaseSeconds) noexcept;

    /** For a release-triggered note: when the second decay ends, enter the release stage from its
        last level instead of holding the sustain stage. start() clears it. */
    void setReleaseAtSustain (bool shouldRelease) noexcept { releaseAtSustain = shouldRelease; }

    /** Replaces the clamped release time, so that a later recomputation of the release length keeps
        it (the voice's short fade stores its 10 ms here). */
    void setClampedRelease (double releaseSeconds) noexcept;
    /** Replaces the release's curve amount (clamped to -9..9, as the settings are) for the next release. */
    void setClampedReleaseShape (double shape) noexcept;

    /** Makes the envelope idle, as start() leaves it with all-zero settings; rate and settings stay. */
    void reset() noexcept;

    Stage getStage() const noexcept { return stage; }
    bool isActive() const noexcept { return stage != Stage::idle; }
    bool isReleasing() const noexcept { return stage == Stage::release; }

    /** A settings retarget glide is still running. */
    bool hasPendingCrossfade() const noexcept { return crossfadeLength > crossfadeCounter; }

    /** In the sustain stage with no retarget glide pending: the level is constant until release. */
    bool isSettled() const noexcept { return stage == Stage::sustain && crossfadeLength <= crossfadeCounter; }

    /** Every level to come equals the last one until the note is released or the settings change:
        settled, or in the hold or a decay stage whose remaining stages all stay where the level is (both
        sustains at full level, or the second sustain equal to the first). The stages still advance. */
    bool holdsLevel() const noexcept;

    /** The last level produced (or set by skipping zero-length stages). */
    float getLevel() const noexcept { return level; }

    /** The settings as clamped into the envelope's copy. */
    const FlexEnvelopeSettings& getClampedSettings() const noexcept { return settings; }

    double getSampleRate() const noexcept { return sampleRate; }

private:
    void updateCurveLookups() noexcept;
    int processRun (float* levels, int numSamples) noexcept;
    void advancePastZeroLengthStages() noexcept;
    void leaveStage() noexcept;
    void enterStage (Stage newStage) noexcept;
    void setStageLength (int numSamples) noexcept;
    int lengthOfStage (Stage s) const noexcept;
    std::int32_t attackLeadIn() const noexcept;
    /** How far through its stage the next sample is, 0 to 1 (inline: every sample takes it). */
    float progress() const noexcept
    {
        // The last sample of a stage lands exactly on 1, whatever 1/stageLength rounded to.
        if (stageCounter + 1 >= stageLength)
            return 1.0f;

        return std::clamp (static_cast<float> (stageCounter + 1) * increment, 0.0f, 1.0f);
    }
    void becomeIdle() noexcept;

    double sampleRate = 44100.0;
    FlexEnvelopeSettings settings;
    FlexEnvelopeSettings requestedSettings;
    CurveLookup attackLookup, decay1Lookup, decay2Lookup, releaseLookup;
    Stage stage = Stage::idle;
    float level = 0.0f;
    float releaseStartLevel = 0.0f;
    float crossfadeFrom = 0.0f;
    float increment = 1.0f; // 1 / stageLength, or 1 when the stage has no length
    std::int32_t stageLength = 0;
    std::int32_t stageCounter = 0;
    std::int32_t crossfadeLength = 0; // 0: no retarget glide running
    std::int32_t crossfadeCounter = 0;
    bool releaseAtSustain = false;
    /** Where on the attack's curve the attack starts (0..1): the stage is lengthened so that the part
        from there on lasts the attack time, and entered that far along. */
    float attackStartProgress = 0.0f;
};
} // namespace velmora::engine
