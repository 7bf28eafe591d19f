#include "engine/voice/SamplerVoiceFusedKernels8.h"

#if VELMORA_VOICE_SSE2 && defined(__GNUC__) && defined(__x86_64__)
namespace velmora::engine::voice_detail
{
void interpolateFused8 (const float* l, const float* r, int offset, int limit, const double* positions, int count,
                        float volume, float* left, float* right) noexcept
{
    fused::interpolate (l, r, offset, limit, fused::ListedPositions{ positions }, count, volume, left, right);
}

void interpolateFusedRun8 (const float* l, const float* r, int offset, int limit, double origin, double step,
                           int first, int count, float volume, float* left, float* right) noexcept
{
    fused::interpolate (l, r, offset, limit, fused::SteppedPositions{ origin, step, first }, count, volume, left, right);
}

void interpolateFused8 (const std::int16_t* l, const std::int16_t* r, int limit, const double* positions, int count,
                        float volume, float* left, float* right) noexcept
{
    fused::interpolate (l, r, 0, limit, fused::ListedPositions{ positions }, count, volume, left, right);
}

void interpolateFusedRun8 (const std::int16_t* l, const std::int16_t* r, int limit, double origin, double step,
                           int first, int count, float volume, float* left, float* right) noexcept
{
    fused::interpolate (l, r, 0, limit, fused::SteppedPositions{ origin, step, first }, count, volume, left, right);
}
} // namespace velmora::engine::voice_detail
#elif VELMORA_VOICE_SSE2
namespace velmora::engine::voice_detail
{
// Never taken without AVX2; the declaration stays whole.
void interpolateFused8 (const float*, const float*, int, int, const double*, int, float, float*, float*) noexcept {}
void interpolateFused8 (const std::int16_t*, const std::int16_t*, int, const double*, int, float, float*, float*) noexcept {}
void interpolateFusedRun8 (const std::int16_t*, const std::int16_t*, int, double, double, int, int, float, float*,
                           float*) noexcept
{
}
void interpolateFusedRun8 (const float*, const float*, int, int, double, double, int, int, float, float*, float*) noexcept
{
}
} // namespace velmora::engine::voice_detail
#endif
