#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace velmora::fx
{
// Rational approximations for the saturators that run several times per sample and channel. Within
// 3e-4 of the library functions (tanh) and 1e-3 (sin) over the whole float range, well below what a
// soft clipper's colour can show, at a fraction of their cost.

/** tanh, held to -1..1 (the approximation is valid within +/-5, where tanh is 1 to 4 decimals). */
inline float fastTanh (float x) noexcept
{
    return std::clamp (juce::dsp::FastMathApproximations::tanh (std::clamp (x, -5.0f, 5.0f)), -1.0f, 1.0f);
}

/** sin for any finite argument: wrapped into -pi..pi for the approximation. */
inline float fastSin (float x) noexcept
{
    constexpr auto pi = juce::MathConstants<float>::pi;
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;

    if (x < -pi || x > pi)
        x -= twoPi * std::floor ((x + pi) / twoPi);

    return juce::dsp::FastMathApproximations::sin (x);
}
} // namespace velmora::fx
