#pragma once

// The amounts at or below which the voice's render files take a part as off. Included only by those
// files.

namespace velmora::engine
{
namespace
{
constexpr double pitchDepthThreshold = 0.0001; // pitch envelope depth, cents
constexpr double volumeEnvelopeThresholdDb = 0.0001; // volume envelope depth
constexpr float sendThreshold = 0.0001f;       // send level, linear gain
} // namespace
} // namespace velmora::engine
