#include "engine/voice/PortamentoVoiceState.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace velmora::engine
{
namespace
{
constexpr float minCutoff = 20.0f;
constexpr float maxCutoff = 20000.0f;
constexpr float halfPi = std::numbers::pi_v<float> * 0.5f;

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

// std::clamp passes a NaN through, so a NaN cutoff is read as the open filter instead.
float clampedCutoff (float hz) noexcept
{
    return std::isnan (hz) ? maxCutoff : std::clamp (hz, minCutoff, maxCutoff);
}

/** The glide curve: t raised to 2^(curve / 50), so the exponent runs from 0.25 at -100 (most of the
    glide early) to 4 at 100 (most of it late). The ends stay exact. */
float shapedProgress (float t, float curve) noexcept
{
    if (std::isnan (curve) || std::abs (curve) <= 1.0e-4f || t <= 0.0f || t >= 1.0f)
        return t;

    const auto exponent = std::exp2 (std::clamp (curve / 50.0f, -2.0f, 2.0f));
    return std::pow (t, exponent);
}

/** Rises from 1 at both ends of the glide to boostGain at its middle, flat around the middle. */
float boostAt (float t, float boostGain) noexcept
{
    const auto v = std::abs (1.0f - 2.0f * t);
    return (finiteOr (boostGain, 1.0f) - 1.0f) * (1.0f - v * v * v) + 1.0f;
}

/** Sweeps exponentially from the start cutoff down to the tone cutoff at mid-glide, then back up to
    the open filter at the end. */
float cutoffAt (float t, float startCutoff, float toneCutoff) noexcept
{
    const auto tone = clampedCutoff (toneCutoff);

    if (t < 0.5f)
    {
        const auto start = clampedCutoff (startCutoff);
        return start * std::pow (tone / start, 2.0f * t);
    }

    return tone * std::pow (maxCutoff / tone, 2.0f * t - 1.0f);
}
} // namespace

PortamentoSample PortamentoVoiceState::processSample() noexcept
{
    if (mode == modeNone || totalSamples <= 0)
        return { 1.0f, finiteOr (pitchOffset, 0.0f), maxCutoff, false, false, false, false };

    const auto t = std::clamp (static_cast<float> (elapsedSamples) / static_cast<float> (totalSamples), 0.0f, 1.0f);

    // A non-finite pitch is read as the voice's own note. The interpolation runs in double so that
    // pitches near the float limits cannot overflow on the way.
    const auto note = static_cast<double> (baseNote);
    const auto from = std::isfinite (fromPitch) ? static_cast<double> (fromPitch) : note;
    const auto to = std::isfinite (toPitch) ? static_cast<double> (toPitch) : note;
    const auto s = static_cast<double> (shapedProgress (t, curve));
    pitchOffset = static_cast<float> (from + (to - from) * s - note);

    auto g = boostEnabled ? boostAt (t, boostGain) : 1.0f;

    if (mode == modeRepitch)
    {
        const auto w = linearFade ? 1.0f - t : std::cos (t * halfPi);
        g *= finiteOr (startGain, 0.0f) * w;
    }
    else if (mode == modeGlideIn)
    {
        // Without its own fade a glide in plays at full level: the boost belongs to the crossfade.
        g = fadeEnabled ? g * (linearFade ? t : std::sin (t * halfPi)) : 1.0f;
    }

    if (fadeSamples > 0)
    {
        // Counts as floats: a difference of two int32 values can overflow.
        const auto fade = static_cast<float> (fadeSamples);

        if (mode == modeRepitch)
        {
            const auto remaining = static_cast<float> (totalSamples) - static_cast<float> (elapsedSamples);
            g *= std::min (std::max (remaining, 0.0f) / fade, 1.0f);
        }
        else if (mode == modeGlideIn)
        {
            g *= std::clamp (static_cast<float> (elapsedSamples) / fade, 0.0f, 1.0f);
        }
    }

    cutoff = cutoffAt (t, startCutoff, toneCutoff);
    gain = g;

    if (elapsedSamples < std::numeric_limits<std::int32_t>::max())
        ++elapsedSamples;

    if (elapsedSamples < totalSamples)
        return { g, pitchOffset, cutoff, true, lowpassEnabled, fadeEnabled, false };

    const auto wasRepitch = mode == modeRepitch;
    pitchOffset = static_cast<float> (to - note);
    gain = wasRepitch ? 0.0f : 1.0f;
    cutoff = maxCutoff;
    mode = modeNone;
    return { gain, pitchOffset, cutoff, true, lowpassEnabled, fadeEnabled, wasRepitch };
}
} // namespace velmora::engine
