#include "engine/voice/GainSmoothing.h"
#include "engine/voice/ProcessorFeatures.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
/** out[k] = target + scale * powers[k], a product and a sum (never fused, so that every processor gets
    the same values), four or eight at a time. The 256-bit form is picked at run time rather than by
    the compiler's function clones, whose resolvers run before a sanitiser's runtime is ready. */
inline void rampLoop (float target, float scale, const float* powers, float* out, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = target + scale * powers[k];
}

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__ ((target ("avx")))
#endif
void rampRunWide (float target, float scale, const float* powers, float* out, int n) noexcept
{
    rampLoop (target, scale, powers, out, n);
}

void rampRun (float target, float scale, const float* powers, float* out, int n) noexcept
{
    if (processorHasAvx())
        rampRunWide (target, scale, powers, out, n);
    else
        rampLoop (target, scale, powers, out, n);
}
} // namespace

void GainSmoothing::prepare (double sampleRate) noexcept
{
    // The coefficient is kept in single precision, as the voice's gains are.
    const auto coefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.006 * sampleRate)));
    pole = 1.0 - static_cast<double> (coefficient);
    auto power = 1.0;
    for (auto& p : powers)
        p = static_cast<float> (power *= pole);
    segmentPole = power;
}

GainSmoothing::Ramp::Ramp (const GainSmoothing& s, float startGain, float targetGain) noexcept
    : smoothing (s),
      target (targetGain),
      distance (static_cast<double> (startGain) - static_cast<double> (targetGain)),
      last (startGain)
{
}

GainSmoothing::StereoRamp::StereoRamp (const GainSmoothing& s, float startLeft, float startRight, float targetLeft,
                                       float targetRight) noexcept
    : leftRamp (s, startLeft, targetLeft),
      rightRamp (s, startRight, targetRight),
      same (startLeft == startRight && targetLeft == targetRight)
{
}

const float* GainSmoothing::StereoRamp::fill (int first, float* left, float* right, int n) noexcept
{
    leftRamp.fill (first, left, n);
    if (same)
        return left;
    rightRamp.fill (first, right, n);
    return right;
}

void GainSmoothing::Ramp::fill (int first, float* gains, int n) noexcept
{
    const auto end = first + n;
    for (auto i = first; i < end;)
    {
        while (segment < i / segmentLength)
        {
            segmentPower *= smoothing.segmentPole;
            ++segment;
        }

        const auto offset = i - segment * segmentLength;
        const auto count = std::min (end - i, segmentLength - offset);
        rampRun (target, static_cast<float> (distance * segmentPower), smoothing.powers.data() + offset,
                 gains + (i - first), count);
        i += count;
    }

    if (n > 0)
        last = gains[n - 1];
}
} // namespace velmora::engine
