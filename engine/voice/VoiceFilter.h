#pragma once

#include "engine/voice/SvfBlockSystem.h"
#include "sfz/settings/FilterSettings.h"

#include <cmath>
#include <cstdint>

namespace velmora::engine
{
/** One of a voice's four filters: filters a stereo signal sample by sample with either a state-variable
    model (one or two cascaded trapezoidal sections) or a saturating four-stage ladder. Cutoff,
    resonance and an on/off mix glide toward their settings, so changes and switching on or off never
    jump. Owned by a voice; prepare() and setLadderModel() run in the owner's prepare step, everything
    else on the audio thread. Nothing allocates, locks or does I/O. */
class VoiceFilter
{
public:
    /** Sets both models' rate (44100 when it is not a positive finite number) and their smoothing
        coefficients (8 ms for cutoff, resonance and mix, 2.5 ms for the modulated cutoff), then reset(). */
    void prepare (double newSampleRate) noexcept;

    /** Clears the running state of both models: mixes jump to their targets, filter states, primed
        flags and caches are cleared. The settings and current cutoff and resonance stay. */
    void reset() noexcept;

    /** A new note: both models take the settings at once, without gliding from the previous note.
        Audio thread: no allocation, locks or I/O. */
    void start (const FilterSettings& newSettings) noexcept;

    /** New settings while the note plays: cutoff, resonance and mix glide to them. A filter switched off
        (type 0) keeps filtering with its old type while its mix fades out. Audio thread: no
        allocation, locks or I/O. */
    void updateTarget (const FilterSettings& newSettings) noexcept;

    /** True when start() or updateTarget() ran with settings equal to these (the doubles compared within
        rounding; a NaN never matches). */
    bool hasSettings (const FilterSettings& other) const noexcept;

    /** Chooses the ladder (true) or the state-variable model (false). A change clears the running state
        and, when settings were given, takes them again as start() does. Not while the voice renders. */
    void setLadderModel (bool useLadder) noexcept;

    /** Filters one stereo sample in place. cutoffCents moves the cutoff exponentially (the filter
        envelope); cutoffModulation in [-1, 1] pushes it on a logarithmic scale toward the highest
        cutoff (positive) or 20 Hz (negative), by that fraction of the way. Audio thread: no
        allocation, locks or I/O. */
    void processStereo (float& left, float& right, float cutoffCents, float cutoffModulation) noexcept;

    /** processStereo() over a run of samples in place, with the same results; the cutoff offset is
        centsPerSample[i] when that is not null, else constantCents. While nothing glides the
        coefficients stay put and the run is one tight loop. Audio thread: no allocation, locks or I/O. */
    void processStereoBlock (float* left, float* right, int numSamples, const float* centsPerSample,
                             float constantCents, float cutoffModulation) noexcept;

    /** The running model's current or target mix is above the bypass threshold: processStereo() has
        something to do. */
    bool isActive() const noexcept;

    bool isLadderModel() const noexcept { return ladder; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    /** What both models smooth per sample. */
    struct Glide
    {
        std::int32_t type = 0;
        float cutoffHz = 20000.0f;
        float resonanceDb = 0.0f;
        float cutoffTargetHz = 20000.0f;
        float resonanceTargetDb = 0.0f;
        float mix = 0.0f; // 0 dry, 1 fully filtered
        float mixTarget = 0.0f;
        float parameterCoefficient = 1.0f; // per sample, for cutoff, resonance and mix
        float cutoffCoefficient = 1.0f;    // per sample, for the modulated cutoff
        float smoothedCutoffHz = 20000.0f;
        bool isPrimed = false; // smoothedCutoffHz holds a value
    };

    struct SvfStage
    {
        float s1 = 0.0f; // band-pass integrator
        float s2 = 0.0f; // low-pass integrator
    };

    struct LadderChannel
    {
        float x0 = 0.0f, y1 = 0.0f, y2 = 0.0f, y3 = 0.0f, y4 = 0.0f; // the previous sample's values
    };

    void clearStates() noexcept;
    void resetCaches() noexcept;
    void takeSettingsAtOnce() noexcept;
    void processStateVariable (float& left, float& right, float cutoffCents, float cutoffModulation) noexcept;
    void processLadder (float& left, float& right, float cutoffCents, float cutoffModulation) noexcept;
    void updateSvfCoefficients() noexcept;
    bool isSvfStationary (float cutoffCents, float cutoffModulation) const noexcept;
    void runStationarySvf (float* left, float* right, int numSamples) noexcept;
    void runStationaryChunk (float* left, float* right, int numSamples) noexcept;

    double sampleRate = 44100.0;
    bool ladder = false;
    FilterSettings settings;
    Glide svf;

    // The modulated cutoff is recomputed only when its inputs move, so exp2 and log2 run rarely.
    float cutoffKeyHz = -1.0f;
    float centsKey = 0.0f;
    float modulationKey = 0.0f;
    float modulatedCutoffHz = -1.0f; // below 0: nothing cached

    // The coefficients, recomputed only when the smoothed cutoff, the resonance or the type move.
    float coefficientCutoffHz = -1.0f;
    float coefficientResonanceDb = -1.0f;
    float g = 0.0f;
    float k = 1.0f;
    float a1 = 1.0f; // the solved section's coefficients, from g and k
    float a2 = 0.0f;
    float a3 = 0.0f;
    std::int32_t coefficientType = 0;
    SvfStage svfState[2][2];    // [channel][stage]
    SvfBlockSystem blockSystem; // the stationary form of the coefficients above, kept while they stay

    double ladderSampleRate = 44100.0;
    Glide ladderGlide;
    std::int32_t ladderStateType = 0; // the type ladderState was built by
    LadderChannel ladderState[2];

    bool hasAnySettings = false;
};
} // namespace velmora::engine
