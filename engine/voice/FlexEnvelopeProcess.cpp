/*
 * Generates an envelope's level as it moves through delay, attack, hold, decay1, decay2, sustain,
 * release and idle. processSample() computes one level, applies any glide and performs the stage
 * changes that time brings; processRun() fills many samples at once but stops before a stage's
 * last one. The block methods alternate the two, so both paths must give matching levels and share
 * stageCounter, stageLength, increment and level. leaveStage() picks the next stage, and
 * zero-length stages are skipped before the next sample is computed.
 */
#include "engine/voice/FlexEnvelope.h"

#include "engine/voice/FlexEnvelopeCurves.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace velmora::engine
{
namespace
{
/** The index of the first of count values at or below limit, count when there is none. */
int firstAtOrBelow (const float* values, int count, float limit) noexcept
{
    auto i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const auto limits = _mm_set1_ps (limit);
    // Each pass compares four values, and the mask has bit k set when values[i + k] qualifies. The
    // lowest set bit is therefore the first match: mask 0b1100 gives i + 2. The zero test must
    // come first because __builtin_ctz is undefined for 0.
    for (; i + 4 <= count; i += 4)
        if (const auto below = _mm_movemask_ps (_mm_cmple_ps (_mm_loadu_ps (values + i), limits)); below != 0)
            return i + __builtin_ctz (static_cast<unsigned> (below));
#endif
    // Takes the values left over from the groups of four, such as indices 8 and 9 of ten, or all
    // of them without SSE2.
    for (; i < count; ++i)
        if (values[i] <= limit)
            return i;
    return count;
}
} // namespace

float FlexEnvelope::processSample() noexcept
{
    if (stage == Stage::idle)
        return 0.0f;

    const auto p = progress();
    const auto sustain1 = static_cast<float> (settings.sustain1);
    const auto sustain2 = static_cast<float> (settings.sustain2);
    auto out = 0.0f;

    switch (stage)
    {
        // A delay leaves the target at 0, though a running glide below can still make the output
        // non-zero.
        case Stage::idle:
        case Stage::delay:
            break;
        case Stage::attack:
            out = curveValue (attackLookup, p);
            break;
        case Stage::hold:
            out = 1.0f;
            break;
        case Stage::decay1:
            // The curve value scales the distance from 1 to sustain1: with sustain1 at 0.6 and a
            // curve value of 0.5, the level is -0.4 * 0.5 + 1 = 0.8.
            out = (sustain1 - 1.0f) * curveValue (decay1Lookup, p) + 1.0f;
            break;
        case Stage::decay2:
            out = (sustain2 - sustain1) * curveValue (decay2Lookup, p) + sustain1;
            break;
        case Stage::sustain:
            out = sustain2;
            break;
        case Stage::release:
            out = releaseStartLevel * (1.0f - curveValue (releaseLookup, p));
            break;
    }

    // Glides from crossfadeFrom to the level of the current stage, which keeps moving meanwhile.
    // With a length of 4 the weights are 0.25, 0.5, 0.75 and 1, so the last step lands on the
    // stage's own level and clearing the length ends the glide.
    if (crossfadeLength > 0 && crossfadeCounter < crossfadeLength)
    {
        const auto n = crossfadeCounter + 1;
        const auto amount = std::clamp (static_cast<float> (n) / static_cast<float> (crossfadeLength), 0.0f, 1.0f);
        out = crossfadeFrom + (out - crossfadeFrom) * amount;
        crossfadeCounter = n;

        if (n >= crossfadeLength)
            crossfadeLength = 0;
    }

    level = out;

    // The sustain stage holds for as long as the note does; counting its samples would overflow the
    // int32 counter after about 13 hours at 44.1 kHz, and it leaves only by release.
    if (stage == Stage::sustain)
        return out;

    ++stageCounter;

    if (stageCounter < stageLength)
        return out;

    // level must already hold this sample, since leaving decay2 may copy it as the release's
    // starting point. Skipping stages can then change level, but the caller still gets the last
    // sample of the old stage.
    leaveStage();
    advancePastZeroLengthStages();
    return out;
}

// Returns how many levels were written, possibly fewer than requested. On 0 nothing has changed,
// and the caller has to use processSample() to get further.
int FlexEnvelope::processRun (float* levels, int numSamples) noexcept
{
    // A run stays inside one stage with no retarget glide: every sample takes the same formula, and
    // the bookkeeping of processSample() is done once for the whole run.
    if (numSamples <= 0 || hasPendingCrossfade())
        return 0;

    if (stage == Stage::idle || stage == Stage::sustain)
    {
        const auto value = stage == Stage::idle ? 0.0f : static_cast<float> (settings.sustain2);
        std::fill (levels, levels + numSamples, value);
        level = value;
        return numSamples;
    }

    // The samples before the stage's last one: their progress stays below 1 and the stage holds.
    const auto count = std::min (numSamples, stageLength - 1 - stageCounter);
    // With a length of 100 and the counter at 40, at most 59 samples fit, numbered 41 to 99. The
    // counter then stands at 99 and the next call returns 0, leaving the last sample and the stage
    // change to processSample().
    if (count <= 0)
        return 0;

    const auto first = stageCounter + 1;
    const auto sustain1 = static_cast<float> (settings.sustain1);
    const auto sustain2 = static_cast<float> (settings.sustain2);

    switch (stage)
    {
        case Stage::idle:
        case Stage::sustain:
        case Stage::delay:
            std::fill (levels, levels + count, 0.0f);
            break;
        case Stage::hold:
            std::fill (levels, levels + count, 1.0f);
            break;
        case Stage::attack:
            curveValues<CurveUse::Kind::plain> (attackLookup, first, increment, count, {}, levels);
            break;
        case Stage::decay1:
            // A decay to full level stays there: the curve is multiplied by 0 (it is always finite).
            if (sustain1 == 1.0f)
            {
                std::fill (levels, levels + count, 1.0f);
                break;
            }
            curveValues<CurveUse::Kind::affine> (decay1Lookup, first, increment, count, { sustain1 - 1.0f, 1.0f },
                                                 levels);
            break;
        case Stage::decay2:
            if (sustain2 == sustain1)
            {
                std::fill (levels, levels + count, sustain1);
                break;
            }
            curveValues<CurveUse::Kind::affine> (decay2Lookup, first, increment, count,
                                                 { sustain2 - sustain1, sustain1 }, levels);
            break;
        case Stage::release:
            curveValues<CurveUse::Kind::release> (releaseLookup, first, increment, count, { releaseStartLevel, 0.0f },
                                                  levels);
            break;
    }

    stageCounter += count;
    level = levels[count - 1];
    return count;
}

// True when the output stays at its present level until something outside the stage sequence
// changes it. Before sustain this needs every remaining stage to share that level, and
// releaseAtSustain rules it out because decay2 would then lead into the release. Idle reports
// false although its output is constant.
bool FlexEnvelope::holdsLevel() const noexcept
{
    if (hasPendingCrossfade())
        return false;

    const auto sustain1 = static_cast<float> (settings.sustain1);
    const auto sustain2 = static_cast<float> (settings.sustain2);

    switch (stage)
    {
        case Stage::sustain:
            return true;
        case Stage::hold:
        case Stage::decay1:
            return ! releaseAtSustain && sustain1 == 1.0f && sustain2 == 1.0f && level == 1.0f;
        case Stage::decay2:
            return ! releaseAtSustain && sustain2 == sustain1 && level == sustain1;
        case Stage::idle:
        case Stage::delay:
        case Stage::attack:
        case Stage::release:
            return false;
    }
    return false;
}

void FlexEnvelope::processBlock (float* levels, int numSamples) noexcept
{
    for (int i = 0; i < numSamples;)
    {
        // A run may yield 0 samples, at a stage's end or during a glide; the single sample that
        // follows guarantees progress.
        i += processRun (levels + i, numSamples - i);
        if (i < numSamples)
            levels[i++] = processSample();
    }
}

// Returns the number of samples up to and including the one that ended the envelope, or numSamples
// if it did not end. Entries beyond the returned count may already have been overwritten by a run.
int FlexEnvelope::processBlockUntilEnded (float* levels, int numSamples, float endLevel) noexcept
{
    for (int i = 0; i < numSamples;)
    {
        if (stage == Stage::release && ! hasPendingCrossfade())
        {
            const auto counterBefore = stageCounter;
            const auto count = processRun (levels + i, numSamples - i);
            if (const auto j = firstAtOrBelow (levels + i, count, endLevel); j < count)
            {
                // processRun() has advanced past the ending sample, so the state is wound back to
                // it. With the counter at 10 before the run and j = 2, three samples count as
                // played and the counter becomes 13.
                stageCounter = counterBefore + j + 1;
                level = levels[i + j];
                return i + j + 1;
            }
            i += count;
        }
        else if (stage != Stage::idle)
        {
            // Outside the release nothing ends within a run.
            i += processRun (levels + i, numSamples - i);
        }

        if (i >= numSamples)
            break;

        levels[i++] = processSample();
        // A low level ends the envelope only in release, so a silent delay or a quiet attack does
        // not, and neither does a glide that is still under way.
        if (stage == Stage::idle || (stage == Stage::release && ! hasPendingCrossfade() && level <= endLevel))
            return i;
    }

    return numSamples;
}

void FlexEnvelope::advancePastZeroLengthStages() noexcept
{
    // Ends because each pass moves forward to sustain or idle. level is set before leaveStage(),
    // so a skipped decay2 with sustain2 at 0.5 starts an immediate release from 0.5.
    while (stage != Stage::idle && stage != Stage::sustain && stageLength <= 0)
    {
        // A skipped segment still lands on its end level, which holds until the next sample.
        if (stage == Stage::attack)
            level = 1.0f;
        else if (stage == Stage::decay1)
            level = static_cast<float> (settings.sustain1);
        else if (stage == Stage::decay2)
            level = static_cast<float> (settings.sustain2);

        leaveStage();
    }
}

void FlexEnvelope::leaveStage() noexcept
{
    switch (stage)
    {
        case Stage::idle:
        case Stage::sustain: // held until release
            break;
        case Stage::delay:
            enterStage (Stage::attack);
            break;
        case Stage::attack:
            enterStage (Stage::hold);
            break;
        case Stage::hold:
            enterStage (Stage::decay1);
            break;
        case Stage::decay1:
            enterStage (Stage::decay2);
            break;
        case Stage::decay2:
            if (releaseAtSustain)
            {
                releaseStartLevel = level;
                enterStage (Stage::release);
            }
            else
            {
                enterStage (Stage::sustain);
            }
            break;
        case Stage::release:
            becomeIdle();
            break;
    }
}

void FlexEnvelope::enterStage (Stage newStage) noexcept
{
    stage = newStage;
    stageCounter = 0;
    setStageLength (lengthOfStage (newStage));
    // The lead-in replaces the zeroed counter, so the attack starts partway: 10 of 100 leaves 90
    // samples to play.
    if (newStage == Stage::attack)
        stageCounter = attackLeadIn();
}

void FlexEnvelope::setStageLength (int numSamples) noexcept
{
    stageLength = numSamples;
    // Progress per sample, 0.01 for 100 samples; lengths below 1 get 1 to avoid dividing by zero.
    increment = numSamples >= 1 ? 1.0f / static_cast<float> (numSamples) : 1.0f;
}

// Clears the glide and releaseAtSustain along with the stage, so neither carries over into the
// next start.
void FlexEnvelope::becomeIdle() noexcept
{
    stage = Stage::idle;
    level = 0.0f;
    releaseStartLevel = 0.0f;
    crossfadeFrom = 0.0f;
    increment = 1.0f;
    stageLength = 0;
    stageCounter = 0;
    crossfadeLength = 0;
    crossfadeCounter = 0;
    releaseAtSustain = false;
}
} // namespace velmora::engine
