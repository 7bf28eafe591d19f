/*
 * Converts between box positions and rates or times on logarithmic scales, and computes the drawn
 * wave and the click animation. Typed text is first read as a quantity and then passed through the
 * same position functions as stored values, so both obey the same limits. Nothing here keeps
 * state.
 */
#include "ui/modulation/LfoValueMapper.h"

#include "ui/kit/LeadingNumber.h"
#include "ui/kit/UiMath.h"
#include "ui/models/RuntimeSettingsTables.h"
#include "ui/modulation/EnvelopeValueText.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
constexpr float lnRateRatio = 7.6009026f; // ln 2000
constexpr float lnTimeRatio = 9.2103405f; // ln 10000

using runtime_tables::limit; // NaN gives the lower end
} // namespace

float LfoValueMapper::rateFromPosition (float position) noexcept
{
    // Equal steps multiply the rate equally: position 0.5 gives 0.01 times the root of 2000, about
    // 0.45 Hz.
    return minRateHz * std::pow (2000.0f, limit (position, 0.0f, 1.0f));
}

float LfoValueMapper::positionFromRate (float hz) noexcept
{
    // Written as a negated comparison so that NaN also lands on ratio 1, whose logarithm gives
    // position 0.
    const float r = ! (hz >= minRateHz) ? 1.0f : std::min (hz, maxRateHz) / minRateHz;
    return limit (std::log (r) / lnRateRatio, 0.0f, 1.0f);
}

float LfoValueMapper::timeFromPosition (float position) noexcept
{
    const auto p = limit (position, 0.0f, 1.0f);
    // Position 0 is a special case, since the power alone would give 1 ms there. Position 0.5
    // gives 0.1 s.
    return p <= 0.0f ? 0.0f : 0.001f * std::pow (10000.0f, p);
}

float LfoValueMapper::positionFromTime (float seconds) noexcept
{
    const auto t = limit (seconds, 0.0f, maxTimeSeconds);
    // Zero has no logarithm and is caught first. Times below 1 ms have a negative one and are
    // limited to position 0.
    return t <= 0.0f ? 0.0f : limit (std::log (t / 0.001f) / lnTimeRatio, 0.0f, 1.0f);
}

juce::String LfoValueMapper::formatFrequency (float hz)
{
    const auto v = limit (hz, minRateHz, maxRateHz);
    if (v < 0.1f)
        return juce::String ((double) v, 2) + "Hz";
    if (v < 10.0f)
        return formatOneDecimal (v) + "Hz";
    return juce::String (roundHalfAway ((double) v)) + "Hz";
}

juce::String LfoValueMapper::formatTime (float seconds)
{
    return formatEnvelopeTime (seconds);
}

std::optional<float> LfoValueMapper::parseFrequencyNormalised (const juce::String& text)
{
    const auto hz = readLeadingNumber (text.trim());
    if (! hz)
        return std::nullopt;
    return positionFromRate ((float) *hz);
}

std::optional<float> LfoValueMapper::parseLfoTimeNormalised (const juce::String& text, bool bareNumberIsSeconds)
{
    const auto seconds = parseTimeSeconds (text, bareNumberIsSeconds);
    if (! seconds)
        return std::nullopt;
    return positionFromTime (*seconds);
}

float lfoWaveValue (int waveform, double phase) noexcept
{
    // The part of the cycle from 0 up to 1; floor makes it work for negative phases too, so -0.25
    // gives 0.75.
    const auto f = (float) (phase - std::floor (phase));
    switch ((LfoWaveform) waveform)
    {
        case LfoWaveform::sine: return std::sin (juce::MathConstants<float>::twoPi * f);
        case LfoWaveform::saw: return 1.0f - 2.0f * f;
        case LfoWaveform::square: return f < 0.5f ? 1.0f : -1.0f;
        case LfoWaveform::randomSampleAndHold:
        {
            // Two random steps per cycle: phases 1.0 to 1.5 share k = 2, and the next half uses 3.
            const auto k = (std::uint32_t) (std::int64_t) std::floor (2.0 * phase);
            std::uint32_t h = (k + 1u) * 0x9E3779B9u;
            h = (h ^ (h >> 16)) * 0x7FEB352Du;
            // The mixed bits stay below 2 to the power 24, which a float holds exactly, so the
            // result runs from -1 to just under 1.
            return 2.0f * ((float) ((h >> 8) ^ (h >> 23)) / 16777216.0f) - 1.0f;
        }
        case LfoWaveform::triangle: return f < 0.5f ? 4.0f * f - 1.0f : 3.0f - 4.0f * f;
        case LfoWaveform::pulse75: return f < 0.75f ? 1.0f : -1.0f;
        case LfoWaveform::pulse25: return f < 0.25f ? 1.0f : -1.0f;
        case LfoWaveform::pulse12: return f < 0.125f ? 1.0f : -1.0f;
    }
    return 0.0f;
}

bool lfoWaveIsStepped (int waveform) noexcept
{
    const auto w = (LfoWaveform) waveform;
    return w == LfoWaveform::square || w == LfoWaveform::randomSampleAndHold || w == LfoWaveform::pulse75
           || w == LfoWaveform::pulse25 || w == LfoWaveform::pulse12;
}

float lfoEaseInOut (float u) noexcept
{
    u = std::clamp (u, 0.0f, 1.0f);
    if (u < 0.5f)
        return 4.0f * u * u * u;
    const auto k = 2.0f - 2.0f * u;
    return 1.0f - k * k * k / 2.0f;
}

LfoToggleAnimation::Frame LfoToggleAnimation::at (double nowMs) const noexcept
{
    Frame frame;
    const auto u = (float) std::clamp ((nowMs - glideStartMs) / glideMs, 0.0, 1.0);
    frame.position = u >= 1.0f ? target : start + (target - start) * lfoEaseInOut (u);
    // The flash rises during the first 28% of its 220 ms, about 62 ms, and falls for the rest. The
    // glide takes 520 ms, so it normally decides when finished becomes true.
    const auto q = std::max (0.0, (nowMs - flashStartMs) / flashMs);
    if (q < 1.0)
        frame.flash = q < flashRise ? lfoEaseInOut ((float) (q / flashRise))
                                    : 1.0f - lfoEaseInOut ((float) ((q - flashRise) / (1.0 - flashRise)));
    frame.finished = u >= 1.0f && q >= 1.0;
    return frame;
}
} // namespace velmora::ui
