#include "engine/samples/PcmFrameConversion.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VELMORA_DECODE_AVX2 1
#else
#define VELMORA_DECODE_AVX2 0
#endif

namespace velmora::engine
{
namespace
{
// JUCE's readers widen integer samples to 32 bits and scale them by this, the factor of its fixed to
// float conversion.
constexpr float scaleFactor = 1.0f / static_cast<float> (0x7fffffff);

inline std::int32_t widened16 (const unsigned char* p) noexcept
{
    return (std::int32_t) (std::uint32_t) ((std::uint32_t) p[0] << 16 | (std::uint32_t) p[1] << 24);
}

inline std::int32_t widened24 (const unsigned char* p) noexcept
{
    return (std::int32_t) (std::uint32_t) ((std::uint32_t) p[0] << 8 | (std::uint32_t) p[1] << 16 |
                                           (std::uint32_t) p[2] << 24);
}

template <int bytesPerSample>
inline float valueAt (const unsigned char* p) noexcept
{
    if constexpr (bytesPerSample == 2)
        return (float) widened16 (p) * scaleFactor;
    else
        return (float) widened24 (p) * scaleFactor;
}

#if VELMORA_DECODE_AVX2
// Asked once, before the first decode.
const bool hasAvx2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

std::atomic<bool> wideAllowed{ true };

// The fewest frames the vector forms take (their first and last frames are converted singly).
constexpr int minVectorFrames = 32;

/** Frames from p to the next 32-byte boundary (0 to 7). */
inline int framesToBoundary (const float* p) noexcept
{
    return (int) ((32 - (reinterpret_cast<std::uintptr_t> (p) & 31)) & 31) / (int) sizeof (float);
}

__attribute__ ((target ("avx2"))) inline __m256 scaled (__m256i widened) noexcept
{
    return _mm256_mul_ps (_mm256_cvtepi32_ps (widened), _mm256_set1_ps (scaleFactor));
}

__attribute__ ((target ("avx2"))) inline __m256i loadTwoHalves (const unsigned char* low,
                                                                const unsigned char* high) noexcept
{
    return _mm256_loadu2_m128i (reinterpret_cast<const __m128i*> (high), reinterpret_cast<const __m128i*> (low));
}

/** The two channels of eight stereo frames from f, widened; reads exactly the eight frames. */
template <int bytesPerSample>
__attribute__ ((target ("avx2"))) inline void widenStereo8 (const unsigned char* f, __m256i& left,
                                                            __m256i& right) noexcept
{
    if constexpr (bytesPerSample == 2)
    {
        // A frame is one 32-bit little-endian word: shifted left by 16 it is the left sample widened,
        // with its low half cleared the right one.
        const auto frames = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (f));
        left = _mm256_slli_epi32 (frames, 16);
        right = _mm256_and_si256 (frames, _mm256_set1_epi32 ((int) 0xffff0000u));
    }
    else
    {
        // Four frames (24 bytes) to each 128-bit half, from its first 16 bytes and the 16 from byte 8;
        // each sample's three bytes go to the top of its 32-bit lane, the lowest byte cleared.
        constexpr char z = (char) 0x80;
        const auto low = loadTwoHalves (f, f + 24);
        const auto high = loadTwoHalves (f + 8, f + 32);
        const auto leftLow = _mm256_setr_epi8 (z, 0, 1, 2, z, 6, 7, 8, z, z, z, z, z, z, z, z, //
                                               z, 0, 1, 2, z, 6, 7, 8, z, z, z, z, z, z, z, z);
        const auto leftHigh = _mm256_setr_epi8 (z, z, z, z, z, z, z, z, z, 4, 5, 6, z, 10, 11, 12, //
                                                z, z, z, z, z, z, z, z, z, 4, 5, 6, z, 10, 11, 12);
        const auto rightLow = _mm256_setr_epi8 (z, 3, 4, 5, z, 9, 10, 11, z, z, z, z, z, z, z, z, //
                                                z, 3, 4, 5, z, 9, 10, 11, z, z, z, z, z, z, z, z);
        const auto rightHigh = _mm256_setr_epi8 (z, z, z, z, z, z, z, z, z, 7, 8, 9, z, 13, 14, 15, //
                                                 z, z, z, z, z, z, z, z, z, 7, 8, 9, z, 13, 14, 15);
        left = _mm256_or_si256 (_mm256_shuffle_epi8 (low, leftLow), _mm256_shuffle_epi8 (high, leftHigh));
        right = _mm256_or_si256 (_mm256_shuffle_epi8 (low, rightLow), _mm256_shuffle_epi8 (high, rightHigh));
    }
}

/** Eight mono samples from f, widened; reads exactly the eight samples. */
template <int bytesPerSample>
__attribute__ ((target ("avx2"))) inline __m256i widenMono8 (const unsigned char* f) noexcept
{
    if constexpr (bytesPerSample == 2)
    {
        // Sign-extended and shifted: the same value as widened.
        return _mm256_slli_epi32 (_mm256_cvtepi16_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (f))), 16);
    }
    else
    {
        // Samples 0-3 from the first 16 bytes, 4-7 from the 16 from byte 8.
        constexpr char z = (char) 0x80;
        const auto order = _mm256_setr_epi8 (z, 0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, //
                                             z, 4, 5, 6, z, 7, 8, 9, z, 10, 11, 12, z, 13, 14, 15);
        return _mm256_shuffle_epi8 (loadTwoHalves (f, f + 8), order);
    }
}

/** Two-channel frames eight at a time, both channels written past the caches in whole aligned vectors
    (which spares reading each line of memory before it is written). The right channel lies numFrames
    floats after the left one in the same allocation, so its boundaries generally fall on other frames
    than the left's; its values are rotated along the vector to its own boundary and written one vector
    behind. At least minVectorFrames frames. */
template <int bytesPerSample>
__attribute__ ((target ("avx2"))) void convertStereoAvx2 (const unsigned char* bytes, int numFrames, float* left,
                                                          float* right) noexcept
{
    const auto frameAt = [bytes] (int i) noexcept { return bytes + (std::size_t) i * (2 * bytesPerSample); };

    // The right channel's first whole vector starts `shift` frames after the left's.
    const auto leftHead = framesToBoundary (left);
    const auto shift = (framesToBoundary (right) - leftHead) & 7;

    for (int i = 0; i < leftHead; ++i)
        left[i] = valueAt<bytesPerSample> (frameAt (i));

    for (int i = 0; i < leftHead + shift; ++i)
        right[i] = valueAt<bytesPerSample> (frameAt (i) + bytesPerSample);

    // Lane j of a right vector rotated by `shift` holds frame j + shift of its eight; the block written
    // takes its first 8 - shift lanes from the previous eight frames and the rest from these.
    const auto lanes = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    const auto rotation = _mm256_and_si256 (_mm256_add_epi32 (lanes, _mm256_set1_epi32 (shift)), _mm256_set1_epi32 (7));
    const auto fromNext = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (lanes, _mm256_set1_epi32 (7 - shift)));

    int i = leftHead;
    __m256i l, r;
    widenStereo8<bytesPerSample> (frameAt (i), l, r);
    _mm256_stream_ps (left + i, scaled (l));
    auto previous = _mm256_permutevar8x32_ps (scaled (r), rotation);

    for (i += 8; i + 8 <= numFrames; i += 8)
    {
        widenStereo8<bytesPerSample> (frameAt (i), l, r);
        _mm256_stream_ps (left + i, scaled (l));
        const auto current = _mm256_permutevar8x32_ps (scaled (r), rotation);
        _mm256_stream_ps (right + i - 8 + shift, _mm256_blendv_ps (previous, current, fromNext));
        previous = current;
    }

    _mm_sfence();

    for (int k = i; k < numFrames; ++k)
        left[k] = valueAt<bytesPerSample> (frameAt (k));

    for (int k = i - 8 + shift; k < numFrames; ++k)
        right[k] = valueAt<bytesPerSample> (frameAt (k) + bytesPerSample);
}

/** Mono samples eight at a time, written past the caches in aligned vectors. At least minVectorFrames. */
template <int bytesPerSample>
__attribute__ ((target ("avx2"))) void convertMonoAvx2 (const unsigned char* bytes, int numFrames, float* out) noexcept
{
    const auto sampleAt = [bytes] (int i) noexcept { return bytes + (std::size_t) i * bytesPerSample; };
    const auto head = framesToBoundary (out);
    int i = 0;

    for (; i < head; ++i)
        out[i] = valueAt<bytesPerSample> (sampleAt (i));

    for (; i + 8 <= numFrames; i += 8)
        _mm256_stream_ps (out + i, scaled (widenMono8<bytesPerSample> (sampleAt (i))));

    _mm_sfence();

    for (; i < numFrames; ++i)
        out[i] = valueAt<bytesPerSample> (sampleAt (i));
}
#endif

// 16-bit stereo where the processor has no AVX2: four frames at a time.
void convertStereo16 (const unsigned char* bytes, int numFrames, float* left, float* right) noexcept
{
    int i = 0;

#if defined(__SSE2__)
    const auto scale = _mm_set1_ps (scaleFactor);
    const auto highHalves = _mm_set1_epi32 ((int) 0xffff0000u);

    // Aligned channels are written past the caches. An AudioBuffer's channels start 8 bytes past a
    // vector boundary (after its list of channel pointers), so the first frames up to one are converted
    // singly; the right channel lines up too when the length is a whole number of vectors.
    for (; i < numFrames && (reinterpret_cast<std::uintptr_t> (left + i) & 15) != 0; ++i)
    {
        left[i] = (float) widened16 (bytes + (std::size_t) i * 4) * scaleFactor;
        right[i] = (float) widened16 (bytes + (std::size_t) i * 4 + 2) * scaleFactor;
    }

    const auto aligned = (reinterpret_cast<std::uintptr_t> (right + i) & 15) == 0;

    if (aligned)
    {
        for (; i + 4 <= numFrames; i += 4)
        {
            const auto frames = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes + (std::size_t) i * 4));
            _mm_stream_ps (left + i, _mm_mul_ps (_mm_cvtepi32_ps (_mm_slli_epi32 (frames, 16)), scale));
            _mm_stream_ps (right + i, _mm_mul_ps (_mm_cvtepi32_ps (_mm_and_si128 (frames, highHalves)), scale));
        }

        _mm_sfence();
    }

    for (; i + 4 <= numFrames; i += 4)
    {
        const auto frames = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes + (std::size_t) i * 4));
        _mm_storeu_ps (left + i, _mm_mul_ps (_mm_cvtepi32_ps (_mm_slli_epi32 (frames, 16)), scale));
        _mm_storeu_ps (right + i, _mm_mul_ps (_mm_cvtepi32_ps (_mm_and_si128 (frames, highHalves)), scale));
    }
#endif

    for (; i < numFrames; ++i)
    {
        const auto* frame = bytes + (std::size_t) i * 4;
        left[i] = (float) widened16 (frame) * scaleFactor;
        right[i] = (float) widened16 (frame + 2) * scaleFactor;
    }
}

template <int bytesPerSample>
void convert (const unsigned char* bytes, int numFrames, int frameBytes, float* left, float* right) noexcept
{
#if VELMORA_DECODE_AVX2
    // One or two channels exactly: the vector forms read whole frames of that size.
    if (hasAvx2 && numFrames >= minVectorFrames && wideAllowed.load (std::memory_order_relaxed))
    {
        if (right != nullptr && frameBytes == 2 * bytesPerSample)
            return convertStereoAvx2<bytesPerSample> (bytes, numFrames, left, right);

        if (right == nullptr && frameBytes == bytesPerSample)
            return convertMonoAvx2<bytesPerSample> (bytes, numFrames, left);
    }
#endif

    if constexpr (bytesPerSample == 2)
        if (right != nullptr && frameBytes == 4)
            return convertStereo16 (bytes, numFrames, left, right);

    if (right == nullptr)
    {
        for (int i = 0; i < numFrames; ++i)
            left[i] = valueAt<bytesPerSample> (bytes + (std::size_t) i * (std::size_t) frameBytes);
        return;
    }

    for (int i = 0; i < numFrames; ++i)
    {
        const auto* frame = bytes + (std::size_t) i * (std::size_t) frameBytes;
        left[i] = valueAt<bytesPerSample> (frame);
        right[i] = valueAt<bytesPerSample> (frame + bytesPerSample);
    }
}
} // namespace

void convertPcmFrames (const unsigned char* bytes, int bytesPerSample, int frameBytes, int numFrames, float* left,
                       float* right) noexcept
{
    if (bytesPerSample == 2)
        convert<2> (bytes, numFrames, frameBytes, left, right);
    else
        convert<3> (bytes, numFrames, frameBytes, left, right);
}

void allowWidePcmConversion (bool allowed) noexcept
{
#if VELMORA_DECODE_AVX2
    wideAllowed.store (allowed, std::memory_order_relaxed);
#else
    (void) allowed;
#endif
}
} // namespace velmora::engine
