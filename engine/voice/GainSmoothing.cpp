#include "engine/voice/GainSmoothing.h"
#include "engine/voice/ProcessorFeatures.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velmora::engine
{
namespace
{
/** One segment's gains: out[k] = target + scale * powers[k], a product and a sum (never fused, so that
    every processor gets the same values). */
[[gnu::always_inline]] inline void rampLoop (float target, float scale, const float* powers, float* out, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = target + scale * powers[k];
}

using Segments = GainSmoothing::Ramp::Segments;

template <typename Run>
[[gnu::always_inline]] inline void walkSegments (const Segments& s, float* out, int n, Run&& run) noexcept
{
    run (s.target, s.scales[0], s.powers + s.offset, out, s.firstCount);
    size_t k = 1;
    for (auto done = s.firstCount; done < n; done += GainSmoothing::segmentLength)
        run (s.target, s.scales[k++], s.powers, out + done, std::min (GainSmoothing::segmentLength, n - done));
}

void rampSegmentsPlain (const Segments& s, float* out, int n) noexcept
{
    walkSegments (s, out, n, rampLoop);
}

// The wider forms are picked at run time rather than by the compiler's function clones, whose
// resolvers run before a sanitiser's runtime is ready.
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__ ((target ("avx"))) void rampSegmentsWide (const Segments& s, float* out, int n) noexcept
{
    walkSegments (s, out, n, rampLoop);
}

__attribute__ ((target ("avx512f"))) void rampSegments512 (const Segments& s, float* out, int n) noexcept
{
    walkSegments (s, out, n,
                  [] (float target, float scale, const float* powers, float* to, int count)
                      __attribute__ ((target ("avx512f")))
                  {
                      const auto targets = _mm512_set1_ps (target), scales = _mm512_set1_ps (scale);
                      for (int k = 0; k < count; k += 16)
                      {
                          const auto lanes = static_cast<__mmask16> (count - k >= 16 ? 0xffff : (1u << (count - k)) - 1u);
                          auto product = _mm512_mul_ps (scales, _mm512_maskz_loadu_ps (lanes, powers + k));
                          // Rounded before the sum, as the narrower forms round it.
                          __asm__ ("" : "+v"(product));
                          _mm512_mask_storeu_ps (to + k, lanes, _mm512_add_ps (targets, product));
                      }
                  });
}
#endif

void rampSegments (const Segments& s, float* out, int n) noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (vectorKernelsUseAvx512())
        return rampSegments512 (s, out, n);
    if (processorHasAvx())
        return rampSegmentsWide (s, out, n);
#endif
    rampSegmentsPlain (s, out, n);
}
} // namespace

namespace
{
/** The powers tables of the poles prepared so far, one per pole (so per sample rate), kept for the
    process: a ramp reads 256 bytes of its table each block, and a table all voices share stays in the
    cache where each voice's own copy would be fetched again. The lock is taken by prepare() alone. */
const float* powersSharedFor (double pole, const std::array<float, GainSmoothing::segmentLength>& powers)
{
    struct Table
    {
        double pole;
        std::array<float, GainSmoothing::segmentLength> powers;
    };
    static std::mutex lock;
    static std::array<std::unique_ptr<Table>, 16> tables;

    const std::scoped_lock held (lock);
    for (auto& table : tables)
    {
        if (table == nullptr)
            table = std::make_unique<Table> (Table{ pole, powers });
        if (table->pole == pole)
            return table->powers.data();
    }
    return nullptr;
}
} // namespace

void GainSmoothing::prepare (double sampleRate)
{
    // The coefficient is kept in single precision, as the voice's gains are.
    const auto coefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.006 * sampleRate)));
    pole = 1.0 - static_cast<double> (coefficient);
    auto power = 1.0;
    for (auto& p : powers)
        p = static_cast<float> (power *= pole);
    segmentPole = power;
    sharedPowers = powersSharedFor (pole, powers);
}

const float* GainSmoothing::StereoRamp::fill (int first, float* left, float* right, int n) noexcept
{
    leftRamp.fill (first, left, n);
    if (same)
        return left;
    rightRamp.fill (first, right, n);
    return right;
}

int GainSmoothing::Ramp::segmentsOf (int first, int n, Segments& segments) noexcept
{
    const auto firstSegment = first / segmentLength;
    segments.target = target;
    segments.powers = smoothing.sharedPowers != nullptr ? smoothing.sharedPowers : smoothing.powers.data();
    segments.offset = first - firstSegment * segmentLength;
    segments.firstCount = std::min (n, segmentLength - segments.offset);
    const auto covered = std::min (n, segments.firstCount + (Segments::maxSegments - 1) * segmentLength);
    const auto count = 1 + (covered - segments.firstCount + segmentLength - 1) / segmentLength;
    // Each segment's scale in double, as the distance is, rounded once.
    for (int k = 0; k < count; ++k)
    {
        while (segment < firstSegment + k)
        {
            segmentPower *= smoothing.segmentPole;
            ++segment;
        }
        segments.scales[(size_t) k] = static_cast<float> (distance * segmentPower);
    }
    return covered;
}

void GainSmoothing::Ramp::fill (int first, float* gains, int n) noexcept
{
    Segments segments;
    for (auto done = 0; done < n;)
    {
        const auto covered = segmentsOf (first + done, n - done, segments);
        rampSegments (segments, gains + done, covered);
        done += covered;
    }

    if (n > 0)
        last = gains[n - 1];
}
} // namespace velmora::engine
