#include "engine/voice/FlexEnvelope.h"

#include "engine/voice/EnvelopeCurveLaw.h"
#include "engine/voice/FlexEnvelopeCurves.h"

#include "engine/voice/SettingsComparison.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

namespace velmora::engine
{
namespace
{
constexpr int curveRows = 181; // shapes -9.0 to +9.0 in steps of 0.1
constexpr double shortestSegmentSeconds = 0.001;
constexpr double retargetGlideSeconds = 0.015;
constexpr double defaultSampleRate = 44100.0;

/** Row k holds expm1 (p * x) / expm1 (x) for x = k * 0.1 - 9 at p = i / 512: every row runs from 0 to
    exactly 1. Positive shapes start slowly and rise steeply at the end, negative ones the other way.
    Filled in place in static storage (about 370 KB), so building it allocates nothing. */
struct CurveTable
{
    float values[curveRows][curveSegments + 1];

    CurveTable() noexcept
    {
        for (int k = 0; k < curveRows; ++k)
        {
            const auto shape = k * 18.0 / 180.0 - 9.0;
            auto* row = values[k];

            if (envelopeCurveIsStraight (shape))
            {
                for (int i = 0; i < curveSegments; ++i)
                    row[i] = static_cast<float> (i) / static_cast<float> (curveSegments);

                row[curveSegments] = 1.0f;
                continue;
            }

            const EnvelopeCurveOfBend curve (shape);
            for (int i = 0; i <= curveSegments; ++i)
                row[i] = static_cast<float> (curve.at (i * (1.0 / curveSegments)));
        }
    }
};

/** Built once per process under the thread-safe initialisation of the local static, read-only after. */
const CurveTable& getCurveTable() noexcept
{
    static const CurveTable table;
    return table;
}

CurveLookup lookupForShape (double shape) noexcept
{
    if (shape >= -9.0 && shape <= 9.0 && std::abs (shape) < 1.0e-6)
        return {};

    const auto position = shape < -9.0 ? 0.0 : (shape > 9.0 ? 180.0 : (shape + 9.0) / 18.0 * 180.0);
    const auto lowerIndex = std::clamp (static_cast<int> (std::floor (position)), 0, curveRows - 1);
    const auto upperIndex = std::min (lowerIndex, curveRows - 2) + 1; // shape 9 uses row 180 twice
    const auto& table = getCurveTable();

    return { table.values[lowerIndex], table.values[upperIndex], static_cast<float> (position - lowerIndex), false };
}

/** Seconds to a whole number of samples, halves rounded away from zero. Times from SFZ files have no
    upper bound, so the count saturates at the largest int32 instead of overflowing the conversion;
    NaN and times of 0 or less give 0. */
std::int32_t secondsToSamples (double seconds, double sampleRate) noexcept
{
    if (! (seconds > 0.0))
        return 0;

    const auto samples = std::round (seconds * sampleRate);
    constexpr auto largest = std::numeric_limits<std::int32_t>::max();

    if (! (samples > 0.0))
        return 0;

    if (samples >= static_cast<double> (largest))
        return largest;

    return static_cast<std::int32_t> (samples);
}

struct FieldRule
{
    double FlexEnvelopeSettings::*field;
    double minimum;
    double maximum;
};

constexpr auto unbounded = std::numeric_limits<double>::max();

// Every field of the settings record with the range the envelope holds it to; only the delay has an
// upper bound on time.
constexpr FieldRule fieldRules[] = {
    { &FlexEnvelopeSettings::delay, 0.0, 10.0 },        { &FlexEnvelopeSettings::attack, 0.0, unbounded },
    { &FlexEnvelopeSettings::attackShape, -9.0, 9.0 },  { &FlexEnvelopeSettings::hold, 0.0, unbounded },
    { &FlexEnvelopeSettings::decay1, 0.0, unbounded },  { &FlexEnvelopeSettings::decay1Shape, -9.0, 9.0 },
    { &FlexEnvelopeSettings::sustain1, 0.0, 1.0 },      { &FlexEnvelopeSettings::decay2, 0.0, unbounded },
    { &FlexEnvelopeSettings::decay2Shape, -9.0, 9.0 },  { &FlexEnvelopeSettings::sustain2, 0.0, 1.0 },
    { &FlexEnvelopeSettings::release, 0.0, unbounded }, { &FlexEnvelopeSettings::releaseShape, -9.0, 9.0 },
};

/** A value that is not finite (from a modulated or hand-edited setting) takes the record's default
    before clamping: std::clamp would pass a NaN straight through into the running levels. */
double cleanValue (double value, double fallback, double minimum, double maximum) noexcept
{
    return std::clamp (std::isfinite (value) ? value : fallback, minimum, maximum);
}

/** The point of the attack's curve at which it reaches level (the curves rise steadily), held below 1
    so that a stage entered there still lasts its time. */
float progressAtAttackLevel (const CurveLookup& lookup, float level) noexcept
{
    constexpr float highest = 0.999f;
    if (! (level > 0.0f))
        return 0.0f;
    if (lookup.linear)
        return std::min (level, highest);

    float low = 0.0f, high = 1.0f;
    for (int i = 0; i < 24; ++i)
    {
        const auto middle = 0.5f * (low + high);
        (curveValue (lookup, middle) < level ? low : high) = middle;
    }
    return std::min (high, highest);
}

FlexEnvelopeSettings clampedSettings (const FlexEnvelopeSettings& requested) noexcept
{
    const FlexEnvelopeSettings defaults;
    FlexEnvelopeSettings result;

    for (const auto& rule : fieldRules)
        result.*rule.field = cleanValue (requested.*rule.field, defaults.*rule.field, rule.minimum, rule.maximum);

    return result;
}
} // namespace

void FlexEnvelope::prepare (double newSampleRate)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : defaultSampleRate;
    getCurveTable();
}

void FlexEnvelope::start (const FlexEnvelopeSettings& newSettings, float attackStartLevel) noexcept
{
    releaseAtSustain = false;
    requestedSettings = newSettings;
    settings = clampedSettings (newSettings);
    updateCurveLookups();
    attackStartProgress = progressAtAttackLevel (attackLookup, attackStartLevel);

    if (settings.attack <= 0.0 && settings.hold <= 0.0 && settings.decay1 <= 0.0 && settings.decay2 <= 0.0 &&
        settings.sustain2 <= 0.0)
    {
        becomeIdle();
        return;
    }

    level = 0.0f;
    releaseStartLevel = 0.0f;
    crossfadeFrom = 0.0f;
    crossfadeLength = 0;
    crossfadeCounter = 0;
    enterStage (Stage::delay);
    advancePastZeroLengthStages();
}

void FlexEnvelope::updateSettings (const FlexEnvelopeSettings& newSettings) noexcept
{
    requestedSettings = newSettings;
    const auto oldLevel = level;
    settings = clampedSettings (newSettings);
    updateCurveLookups();

    if (stage == Stage::idle)
        return;

    // The time already spent stays, so a stage that became shorter than that ends on the next sample.
    setStageLength (lengthOfStage (stage));

    if (stage != Stage::release)
    {
        crossfadeFrom = oldLevel;
        crossfadeLength = secondsToSamples (retargetGlideSeconds, sampleRate);
        crossfadeCounter = 0;
    }
    else
    {
        if (stageLength == 0 || stageCounter >= stageLength)
        {
            becomeIdle();
            return;
        }

        // Rescale the start level so that the new curve continues from where the old one was.
        const auto remaining = 1.0f - curveValue (releaseLookup, progress());
        releaseStartLevel = remaining > 1.0e-6f ? oldLevel / remaining : 0.0f;
    }

    advancePastZeroLengthStages();
}

bool FlexEnvelope::hasSettings (const FlexEnvelopeSettings& other) const noexcept
{
    return std::all_of (std::begin (fieldRules), std::end (fieldRules),
                        [&] (const FieldRule& rule)
                        { return approximatelyEqual (requestedSettings.*rule.field, other.*rule.field); });
}

void FlexEnvelope::enterRelease (double releaseSeconds) noexcept
{
    // An envelope that has ended stays ended: releasing it from level 0 would only keep its voice busy.
    if (stage == Stage::idle)
        return;

    releaseStartLevel = level;
    stage = Stage::release;
    stageCounter = 0;
    setStageLength (secondsToSamples (releaseSeconds, sampleRate));

    if (stageLength < 1)
        becomeIdle();
}

void FlexEnvelope::setClampedRelease (double releaseSeconds) noexcept
{
    settings.release = cleanValue (releaseSeconds, FlexEnvelopeSettings{}.release, 0.0, unbounded);
}

void FlexEnvelope::setClampedReleaseShape (double shape) noexcept
{
    settings.releaseShape = cleanValue (shape, FlexEnvelopeSettings{}.releaseShape, -9.0, 9.0);
    releaseLookup = lookupForShape (settings.releaseShape);
}

void FlexEnvelope::reset() noexcept
{
    becomeIdle();
}

void FlexEnvelope::updateCurveLookups() noexcept
{
    attackLookup = lookupForShape (settings.attackShape);
    decay1Lookup = lookupForShape (settings.decay1Shape);
    decay2Lookup = lookupForShape (settings.decay2Shape);
    releaseLookup = lookupForShape (settings.releaseShape);
}

int FlexEnvelope::lengthOfStage (Stage s) const noexcept
{
    switch (s)
    {
        case Stage::idle:
            return 0;
        case Stage::delay:
            return secondsToSamples (settings.delay, sampleRate);
        case Stage::attack:
            return secondsToSamples (std::max (settings.attack, shortestSegmentSeconds) / (1.0 - attackStartProgress),
                                     sampleRate);
        case Stage::hold:
            return secondsToSamples (settings.hold, sampleRate);
        case Stage::decay1:
            // A first decay that ends below full level always takes at least 1 ms, or it would click.
            return secondsToSamples (settings.decay1 < shortestSegmentSeconds && settings.sustain1 < 1.0
                                         ? shortestSegmentSeconds
                                         : settings.decay1,
                                     sampleRate);
        case Stage::decay2:
            return secondsToSamples (approximatelyEqual (settings.sustain1, settings.sustain2)
                                         ? settings.decay2
                                         : std::max (settings.decay2, shortestSegmentSeconds),
                                     sampleRate);
        case Stage::sustain:
            return 1;
        case Stage::release:
            return secondsToSamples (std::max (settings.release, shortestSegmentSeconds), sampleRate);
    }

    return 0;
}
std::int32_t FlexEnvelope::attackLeadIn() const noexcept
{
    if (attackStartProgress <= 0.0f)
        return 0;
    const auto rising = secondsToSamples (std::max (settings.attack, shortestSegmentSeconds), sampleRate);
    return std::max (stageLength - rising, 0);
}
} // namespace velmora::engine
