#include "engine/voice/FlexEnvelope.h"

#include "engine/voice/EnvelopeCurveLaw.h"

#include "engine/voice/SettingsComparison.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace velmora::engine
{
namespace
{
constexpr int curveRows = 181;     // shapes -9.0 to +9.0 in steps of 0.1
constexpr int curveSegments = 512; // points per row, less one
constexpr int straightRow = 90;    // shape 0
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

[[gnu::always_inline]] inline float curveValue (const CurveLookup& lookup, float progress) noexcept
{
    if (lookup.linear)
        return progress;

    const auto q = progress * static_cast<float> (curveSegments);
    const auto i = std::clamp (static_cast<int> (q), 0, curveSegments);
    const auto j = std::min (i, curveSegments - 1);
    const auto t = q - static_cast<float> (i);
    const auto a = lookup.lower[i] + (lookup.lower[j + 1] - lookup.lower[i]) * t;
    const auto b = lookup.upper[i] + (lookup.upper[j + 1] - lookup.upper[i]) * t;
    return a + (b - a) * lookup.fraction;
}

/** What a stage makes of its curve value v: the attack takes it as it is, a decay scales and offsets
    it (scale * v + offset, from full level or the first sustain down to the next), the release takes
    its start level times 1 - v. */
struct CurveUse
{
    enum class Kind
    {
        plain,
        affine,
        release
    };

    float scale = 1.0f;  // affine: the level change; release: the start level
    float offset = 0.0f; // affine only

    template <Kind kind>
    float apply (float v) const noexcept
    {
        if constexpr (kind == Kind::affine)
            return scale * v + offset;
        else if constexpr (kind == Kind::release)
            return scale * (1.0f - v);
        else
            return v;
    }

#if defined(__SSE2__) || defined(_M_X64)
    template <Kind kind>
    __m128 apply (__m128 v) const noexcept
    {
        if constexpr (kind == Kind::affine)
            return _mm_add_ps (_mm_mul_ps (_mm_set1_ps (scale), v), _mm_set1_ps (offset));
        else if constexpr (kind == Kind::release)
            return _mm_mul_ps (_mm_set1_ps (scale), _mm_sub_ps (_mm_set1_ps (1.0f), v));
        else
            return v;
    }
#endif
};

#if defined(__SSE2__) || defined(_M_X64)
/** The groups of four of curveValues(); returns the samples done. Exact is the common case of a
    stage below 2^24 samples whose last progress value stays at or below 1: then the sample counts
    are whole floats that count up by 4 exactly, and the clamp to 0 ... 1 changes no value (every
    value is positive and none is above the last), so both are left out. OnLowerRow is a shape that
    falls on a row of the table (fraction 0, as every whole tenth does, the default -5 among them):
    then a + (b - a) * 0 is a, because b - a is finite and a is never -0 (the table holds no -0, and
    a sum with a first term that is not -0 is never -0 either), so the upper row is not read. */
template <CurveUse::Kind Kind, bool Exact, bool OnLowerRow>
int curveGroups (const CurveLookup& lookup, std::int32_t first, float increment, int count, const CurveUse& use,
                 float* values) noexcept
{
    const auto progressAt = [=] (int i) { return std::clamp (static_cast<float> (first + i) * increment, 0.0f, 1.0f); };
    const auto step = _mm_set1_ps (increment);
    const auto segments = _mm_set1_ps (static_cast<float> (curveSegments));
    const auto fraction = _mm_set1_ps (lookup.fraction);
    auto counts = _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (first), _mm_set_epi32 (3, 2, 1, 0)));
    auto segment = -1; // the table segment whose values are below
    __m128 lowerFrom{}, lowerChange{}, upperFrom{}, upperChange{};
    auto i = 0;

    for (; i + 4 <= count; i += 4)
    {
        __m128 p;
        if constexpr (Exact)
        {
            p = _mm_mul_ps (counts, step);
            counts = _mm_add_ps (counts, _mm_set1_ps (4.0f));
        }
        else
        {
            const auto whole = _mm_add_epi32 (_mm_set1_epi32 (first + i), _mm_set_epi32 (3, 2, 1, 0));
            p = _mm_max_ps (_mm_min_ps (_mm_mul_ps (_mm_cvtepi32_ps (whole), step), _mm_set1_ps (1.0f)),
                            _mm_setzero_ps());
        }

        const auto q = _mm_mul_ps (p, segments);
        const auto rows = _mm_cvttps_epi32 (q);
        const auto firstRow = _mm_cvtsi128_si32 (rows);
        const auto lastRow = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (rows, _MM_SHUFFLE (3, 3, 3, 3)));

        if (firstRow != lastRow || firstRow >= curveSegments)
        {
            // The group spans two segments (or ends on the table's last point): each lane reads its
            // own, with the indices of curveValue().
            alignas (16) int at[4], next[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (at), rows);
            for (int k = 0; k < 4; ++k)
                next[k] = std::min (at[k], curveSegments - 1) + 1;
            const auto gather = [] (const float* row, const int (&index)[4])
            { return _mm_setr_ps (row[index[0]], row[index[1]], row[index[2]], row[index[3]]); };

            const auto t = _mm_sub_ps (q, _mm_cvtepi32_ps (rows));
            const auto lowerAt = gather (lookup.lower, at), upperAt = gather (lookup.upper, at);
            const auto a = _mm_add_ps (lowerAt, _mm_mul_ps (_mm_sub_ps (gather (lookup.lower, next), lowerAt), t));
            const auto b = _mm_add_ps (upperAt, _mm_mul_ps (_mm_sub_ps (gather (lookup.upper, next), upperAt), t));
            _mm_storeu_ps (values + i, use.apply<Kind> (_mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), fraction))));
            continue;
        }

        if (firstRow != segment)
        {
            segment = firstRow;
            lowerFrom = _mm_set1_ps (lookup.lower[segment]);
            lowerChange = _mm_sub_ps (_mm_set1_ps (lookup.lower[segment + 1]), lowerFrom);
            if constexpr (! OnLowerRow)
            {
                upperFrom = _mm_set1_ps (lookup.upper[segment]);
                upperChange = _mm_sub_ps (_mm_set1_ps (lookup.upper[segment + 1]), upperFrom);
            }
        }

        const auto t = _mm_sub_ps (q, _mm_cvtepi32_ps (rows));
        const auto a = _mm_add_ps (lowerFrom, _mm_mul_ps (lowerChange, t));
        if constexpr (OnLowerRow)
        {
            _mm_storeu_ps (values + i, use.apply<Kind> (a));
            continue;
        }
        const auto b = _mm_add_ps (upperFrom, _mm_mul_ps (upperChange, t));
        _mm_storeu_ps (values + i, use.apply<Kind> (_mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), fraction))));
    }

    (void) progressAt;
    return i;
}
#endif

/** use.apply (curveValue()) at the progress values clamp ((first + i) * increment, 0, 1) of a run of
    count samples. Where four samples in a row fall on one segment of the table (most of a stage longer
    than a few milliseconds), they share its four table values and are interpolated side by side, with
    the same arithmetic as curveValue(); the values and differences of the segment are kept while the
    following groups stay on it. */
template <CurveUse::Kind Kind>
void curveValues (const CurveLookup& lookup, std::int32_t first, float increment, int count, const CurveUse& use,
                  float* values) noexcept
{
    const auto progressAt = [=] (int i) { return std::clamp (static_cast<float> (first + i) * increment, 0.0f, 1.0f); };
    auto i = 0;

    if (lookup.linear)
    {
        for (; i < count; ++i)
            values[i] = use.apply<Kind> (progressAt (i));
        return;
    }

#if defined(__SSE2__) || defined(_M_X64)
    const auto exact = count > 0 && first >= 0 && increment > 0.0f && first + count <= (1 << 24) &&
                       static_cast<float> (first + count - 1) * increment <= 1.0f;
    if (lookup.fraction == 0.0f)
        i = exact ? curveGroups<Kind, true, true> (lookup, first, increment, count, use, values)
                  : curveGroups<Kind, false, true> (lookup, first, increment, count, use, values);
    else
        i = exact ? curveGroups<Kind, true, false> (lookup, first, increment, count, use, values)
                  : curveGroups<Kind, false, false> (lookup, first, increment, count, use, values);
#endif

    for (; i < count; ++i)
        values[i] = use.apply<Kind> (curveValue (lookup, progressAt (i)));
}

/** The index of the first of count values at or below limit, count when there is none. */
int firstAtOrBelow (const float* values, int count, float limit) noexcept
{
    auto i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const auto limits = _mm_set1_ps (limit);
    for (; i + 4 <= count; i += 4)
        if (const auto below = _mm_movemask_ps (_mm_cmple_ps (_mm_loadu_ps (values + i), limits)); below != 0)
            return i + __builtin_ctz (static_cast<unsigned> (below));
#endif
    for (; i < count; ++i)
        if (values[i] <= limit)
            return i;
    return count;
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

void FlexEnvelope::start (const FlexEnvelopeSettings& newSettings) noexcept
{
    releaseAtSustain = false;
    requestedSettings = newSettings;
    settings = clampedSettings (newSettings);
    updateCurveLookups();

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

    leaveStage();
    advancePastZeroLengthStages();
    return out;
}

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
        i += processRun (levels + i, numSamples - i);
        if (i < numSamples)
            levels[i++] = processSample();
    }
}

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
        if (stage == Stage::idle || (stage == Stage::release && ! hasPendingCrossfade() && level <= endLevel))
            return i;
    }

    return numSamples;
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

void FlexEnvelope::advancePastZeroLengthStages() noexcept
{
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
}

void FlexEnvelope::setStageLength (int numSamples) noexcept
{
    stageLength = numSamples;
    increment = numSamples >= 1 ? 1.0f / static_cast<float> (numSamples) : 1.0f;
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
            return secondsToSamples (std::max (settings.attack, shortestSegmentSeconds), sampleRate);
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

float FlexEnvelope::progress() const noexcept
{
    // The last sample of a stage lands exactly on 1, whatever 1/stageLength rounded to.
    if (stageCounter + 1 >= stageLength)
        return 1.0f;

    return std::clamp (static_cast<float> (stageCounter + 1) * increment, 0.0f, 1.0f);
}
} // namespace velmora::engine
