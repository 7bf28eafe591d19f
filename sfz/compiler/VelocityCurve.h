#pragma once

#include "sfz/document/SfzDocument.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace velmora::sfz
{
/** The velocity curve of a region's level as "amp_velcurve_N" states it: the normalised amplitude
    (0..1) at velocity N (0..127), ascending by velocity, one point per velocity. */
using VelocityCurve = std::vector<std::pair<int, float>>;

/** The points a block's "amp_velcurve_N" opcodes state (the last value of each velocity counts; names
    that are no velocity and values that are no number are passed over, amplitudes clamped to 0..1). */
VelocityCurve readVelocityCurve (const SfzBlock& block);

/** The same for the opcodes of a level, each name once: (name, value) pairs in any order. */
template <typename Opcodes>
VelocityCurve readVelocityCurveFrom (const Opcodes& opcodes);

/** Adds a point; of one velocity the later point counts. */
void addVelocityCurvePoint (VelocityCurve& curve, const juce::String& name, const juce::String& value);

/** The amplitude the curve gives a velocity: linear between its points, 0 at velocity 0 and 1 at 127
    where the curve states none there. An empty curve gives 1. Audio thread: allocates nothing. */
inline float velocityCurveGain (const VelocityCurve& curve, int velocity) noexcept
{
    if (curve.empty())
        return 1.0f;

    const auto v = std::clamp (velocity, 0, 127);
    auto lowVelocity = 0;
    auto lowGain = 0.0f;
    for (const auto& [pointVelocity, gain] : curve)
    {
        if (pointVelocity == v)
            return gain;
        if (pointVelocity > v)
            return lowGain + (gain - lowGain) * (float) (v - lowVelocity) / (float) (pointVelocity - lowVelocity);
        lowVelocity = pointVelocity;
        lowGain = gain;
    }

    return lowVelocity == 127 ? lowGain : lowGain + (1.0f - lowGain) * (float) (v - lowVelocity) / (float) (127 - lowVelocity);
}

template <typename Opcodes>
VelocityCurve readVelocityCurveFrom (const Opcodes& opcodes)
{
    VelocityCurve curve;
    for (const auto& [name, value] : opcodes)
        addVelocityCurvePoint (curve, name, value);
    return curve;
}
} // namespace velmora::sfz
