#pragma once

// The moving-gain stage of a voice's two channels in one pass: the gain ramps' values worked out in
// the vector lanes where the samples take them, instead of being filled into arrays first.

#include "engine/voice/GainSmoothing.h"

namespace velmora::engine::voice_detail
{
/** True when addRampedStereoSamples can run: with the 512-bit kernels. The narrower ones fill the gains
    (GainSmoothing::StereoRamp::fill) and take them with gainAndAddSamples, which gives the same to the bit. */
bool addsRampedSamples() noexcept;

/** For each channel, out[j] += ((in[j] * gain) * level) * glideGain, its gain the ramp's for sample
    first + j and level levels[j] (level itself where levels is null), the products rounded in that
    order: what the ramp's fill() and gainAndAddSamples then give, to the bit. Moves the ramps on
    through the n samples as fill() would. Only where addsRampedSamples(); on the audio thread, without
    allocation, locks or I/O. */
void addRampedStereoSamples (GainSmoothing::StereoRamp& ramp, int first, const float* left, const float* right,
                             const float* levels, float level, float glideGain, float* outLeft, float* outRight,
                             int n) noexcept;
} // namespace velmora::engine::voice_detail
