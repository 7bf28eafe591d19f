#include "engine/voice/CompactFrameConversion.h"

#include "engine/samples/SampleData.h"
#include "engine/voice/ProcessorFeatures.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VELMORA_COMPACT_AVX2 1
#else
#define VELMORA_COMPACT_AVX2 0
#endif

namespace velmora::engine::voice_detail
{
namespace
{
constexpr float unit = CompactChannels::compactUnit;

template <bool Scaled>
int convertPlain (const std::int16_t* from, int first, int count, float step, float volume, float* to) noexcept
{
    for (int i = first; i < count; ++i)
    {
        auto value = static_cast<float> (from[i]) * step;
        if constexpr (Scaled)
            value *= volume;
        to[i] = value;
    }
    return count;
}

#if defined(__SSE2__) || defined(_M_X64)
template <bool Scaled>
int convertFours (const std::int16_t* from, int count, float step, float volume, float* to) noexcept
{
    const auto scale = _mm_set1_ps (step), gain = _mm_set1_ps (volume);
    auto i = 0;
    for (; i + 4 <= count; i += 4)
    {
        // Each value into the top half of a 32-bit lane, then shifted down with its sign.
        const auto packed = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (from + i));
        const auto widened = _mm_srai_epi32 (_mm_unpacklo_epi16 (packed, packed), 16);
        auto value = _mm_mul_ps (_mm_cvtepi32_ps (widened), scale);
        if constexpr (Scaled)
            value = _mm_mul_ps (value, gain);
        _mm_storeu_ps (to + i, value);
    }
    return i;
}
#endif

#if VELMORA_COMPACT_AVX2
template <bool Scaled>
__attribute__ ((target ("avx2"))) int convertEights (const std::int16_t* from, int count, float step, float volume,
                                                     float* to) noexcept
{
    const auto scale = _mm256_set1_ps (step), gain = _mm256_set1_ps (volume);
    auto i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const auto widened = _mm256_cvtepi16_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (from + i)));
        auto value = _mm256_mul_ps (_mm256_cvtepi32_ps (widened), scale);
        if constexpr (Scaled)
            value = _mm256_mul_ps (value, gain);
        _mm256_storeu_ps (to + i, value);
    }
    return i;
}
#endif

template <bool Scaled>
void convert (const std::int16_t* from, int count, float step, float volume, float* to) noexcept
{
    auto done = 0;
#if VELMORA_COMPACT_AVX2
    if (vectorKernelsUseFma())
        done = convertEights<Scaled> (from, count, step, volume, to);
#endif
#if defined(__SSE2__) || defined(_M_X64)
    done += convertFours<Scaled> (from + done, count - done, step, volume, to + done);
#endif
    convertPlain<Scaled> (from, done, count, step, volume, to);
}
} // namespace

void convertCompactFrames (const std::int16_t* from, int count, float volume, float* to) noexcept
{
    if (count <= 0)
        return;
    if (volume == 1.0f)
        convert<false> (from, count, unit, 1.0f, to);
    else if (foldsIntoOneMultiply (unit, volume))
        convert<false> (from, count, unit * volume, 1.0f, to);
    else
        convert<true> (from, count, unit, volume, to);
}
} // namespace velmora::engine::voice_detail
