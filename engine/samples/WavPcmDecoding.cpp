#include "engine/samples/WavPcmDecoding.h"

#include "engine/samples/SampleFileInputStream.h"

#include <cstdint>
#include <cstring>
#include <vector>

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
constexpr int readBytes = 1 << 16;

// JUCE's readers widen integer samples to 32 bits and scale them by this, the factor of its fixed to
// float conversion.
constexpr float scaleFactor = 1.0f / static_cast<float> (0x7fffffff);

bool hasTag (const char* bytes, const char* tag) noexcept
{
    return std::memcmp (bytes, tag, 4) == 0;
}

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

__attribute__ ((target ("avx2"))) inline __m256 leftOf (__m256i frames, __m256 scale) noexcept
{
    return _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_slli_epi32 (frames, 16)), scale);
}

__attribute__ ((target ("avx2"))) inline __m256 rightOf (__m256i frames, __m256 scale) noexcept
{
    return _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_and_si256 (frames, _mm256_set1_epi32 ((int) 0xffff0000u))),
                          scale);
}

/** Frames from p to the next 32-byte boundary (0 to 7). */
inline int framesToBoundary (const float* p) noexcept
{
    return (int) ((32 - (reinterpret_cast<std::uintptr_t> (p) & 31)) & 31) / (int) sizeof (float);
}

/** Interleaved 16-bit stereo eight frames at a time, both channels written past the caches in whole
    aligned vectors: the channels are written once and not read again during the load, and a full
    aligned vector spares reading each line of memory before it is written. The right channel lies
    numFrames floats after the left one in the same allocation, so its boundaries generally fall on
    other frames than the left's; its values are rotated along the vector to its own boundary and
    written one vector behind. At least 32 frames. */
__attribute__ ((target ("avx2"))) void convertStereo16Avx2 (const unsigned char* bytes, int numFrames, float* left,
                                                            float* right) noexcept
{
    const auto scale = _mm256_set1_ps (scaleFactor);
    const auto frameAt = [bytes] (int i) noexcept { return bytes + (std::size_t) i * 4; };

    // The right channel's first whole vector starts `shift` frames after the left's.
    const auto leftHead = framesToBoundary (left);
    const auto shift = (framesToBoundary (right) - leftHead) & 7;

    for (int i = 0; i < leftHead; ++i)
        left[i] = (float) widened16 (frameAt (i)) * scaleFactor;

    for (int i = 0; i < leftHead + shift; ++i)
        right[i] = (float) widened16 (frameAt (i) + 2) * scaleFactor;

    // Lane j of a right vector rotated by `shift` holds frame j + shift of its eight; the block written
    // takes its first 8 - shift lanes from the previous eight frames and the rest from these.
    const auto lanes = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    const auto rotation = _mm256_and_si256 (_mm256_add_epi32 (lanes, _mm256_set1_epi32 (shift)), _mm256_set1_epi32 (7));
    const auto fromNext = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (lanes, _mm256_set1_epi32 (7 - shift)));

    int i = leftHead;
    auto frames = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (frameAt (i)));
    _mm256_stream_ps (left + i, leftOf (frames, scale));
    auto previous = _mm256_permutevar8x32_ps (rightOf (frames, scale), rotation);

    for (i += 8; i + 8 <= numFrames; i += 8)
    {
        frames = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (frameAt (i)));
        _mm256_stream_ps (left + i, leftOf (frames, scale));
        const auto current = _mm256_permutevar8x32_ps (rightOf (frames, scale), rotation);
        _mm256_stream_ps (right + i - 8 + shift, _mm256_blendv_ps (previous, current, fromNext));
        previous = current;
    }

    _mm_sfence();

    for (int k = i; k < numFrames; ++k)
        left[k] = (float) widened16 (frameAt (k)) * scaleFactor;

    for (int k = i - 8 + shift; k < numFrames; ++k)
        right[k] = (float) widened16 (frameAt (k) + 2) * scaleFactor;
}

/** 16-bit mono eight samples at a time, sign-extended (the same as widened once shifted), written past
    the caches in aligned vectors. At least 16 samples. */
__attribute__ ((target ("avx2"))) void convertMono16Avx2 (const unsigned char* bytes, int numFrames,
                                                          float* out) noexcept
{
    const auto scale = _mm256_set1_ps (scaleFactor);
    const auto head = framesToBoundary (out);
    int i = 0;

    for (; i < head; ++i)
        out[i] = (float) widened16 (bytes + (std::size_t) i * 2) * scaleFactor;

    for (; i + 8 <= numFrames; i += 8)
    {
        const auto samples =
            _mm256_cvtepi16_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes + (std::size_t) i * 2)));
        _mm256_stream_ps (out + i, _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_slli_epi32 (samples, 16)), scale));
    }

    _mm_sfence();

    for (; i < numFrames; ++i)
        out[i] = (float) widened16 (bytes + (std::size_t) i * 2) * scaleFactor;
}
#endif

// Interleaved 16-bit stereo, nearly every sample. A frame is one 32-bit little-endian word: shifted
// left by 16 it is the left sample widened, with its low half cleared the right one.
void convertStereo16 (const unsigned char* bytes, int numFrames, float* left, float* right) noexcept
{
#if VELMORA_DECODE_AVX2
    if (hasAvx2 && numFrames >= 32)
        return convertStereo16Avx2 (bytes, numFrames, left, right);
#endif

    int i = 0;

#if defined(__SSE2__)
    const auto scale = _mm_set1_ps (scaleFactor);
    const auto highHalves = _mm_set1_epi32 ((int) 0xffff0000u);

    // The channels are written once and not read again during the load: aligned ones are written past
    // the caches, which spares reading each line of memory before writing it. An AudioBuffer's channels
    // start 8 bytes past a vector boundary (after its list of channel pointers), so the first frames up
    // to one are converted singly; the right channel lines up too when the length is a whole number of
    // vectors.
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
    if constexpr (bytesPerSample == 2)
    {
        if (right != nullptr && frameBytes == 4)
            return convertStereo16 (bytes, numFrames, left, right);

#if VELMORA_DECODE_AVX2
        if (right == nullptr && frameBytes == 2 && hasAvx2 && numFrames >= 16)
            return convertMono16Avx2 (bytes, numFrames, left);
#endif
    }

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

std::optional<WavPcmDecoding::Layout> WavPcmDecoding::findLayout (juce::InputStream& stream,
                                                                  const juce::AudioFormatReader& reader,
                                                                  juce::int64 numFrames)
{
    if (reader.getFormatName() != "WAV file" || reader.usesFloatingPointData ||
        (reader.bitsPerSample != 16 && reader.bitsPerSample != 24) || reader.numChannels < 1 || numFrames < 1)
        return {};

    const auto total = stream.getTotalLength();
    char header[12];

    if (total < 12 || ! stream.setPosition (0) || stream.read (header, 12) != 12 || ! hasTag (header, "RIFF") ||
        ! hasTag (header + 8, "WAVE"))
        return {};

    std::optional<Layout> layout;
    juce::int64 dataLength = -1;
    auto hasFormat = false;
    juce::int64 position = 12;
    char chunk[8];

    while (position + 8 <= total && stream.setPosition (position) && stream.read (chunk, 8) == 8)
    {
        const auto length = (juce::int64) (juce::uint32) juce::ByteOrder::littleEndianInt (chunk + 4);

        if (hasTag (chunk, "fmt "))
        {
            unsigned char format[16];

            if (hasFormat || length < 16 || stream.read (format, 16) != 16)
                return {};

            const auto tag = juce::ByteOrder::littleEndianShort (format);
            const auto channels = (int) juce::ByteOrder::littleEndianShort (format + 2);
            const auto blockAlign = (int) juce::ByteOrder::littleEndianShort (format + 12);
            const auto bits = (int) juce::ByteOrder::littleEndianShort (format + 14);

            if (tag != 1 || channels != (int) reader.numChannels || bits != (int) reader.bitsPerSample ||
                blockAlign != channels * bits / 8)
                return {};

            hasFormat = true;
        }
        else if (hasTag (chunk, "data"))
        {
            if (layout.has_value())
                return {};

            layout = Layout{ position + 8, (int) reader.numChannels, (int) reader.bitsPerSample / 8 };
            dataLength = length;
        }

        position += 8 + length + (length & 1);
    }

    if (! hasFormat || ! layout.has_value())
        return {};

    const auto frameBytes = (juce::int64) layout->numChannels * layout->bytesPerSample;

    if (dataLength / frameBytes != reader.lengthInSamples || numFrames > reader.lengthInSamples ||
        layout->dataStart + numFrames * frameBytes > total)
        return {};

    return layout;
}

namespace
{
void convertFrames (const unsigned char* bytes, const WavPcmDecoding::Layout& layout, float* left, float* right,
                    int numFrames) noexcept
{
    const auto frameBytes = layout.numChannels * layout.bytesPerSample;

    if (layout.bytesPerSample == 2)
        convert<2> (bytes, numFrames, frameBytes, left, right);
    else
        convert<3> (bytes, numFrames, frameBytes, left, right);
}

float* secondChannel (juce::AudioBuffer<float>& buffer, const WavPcmDecoding::Layout& layout) noexcept
{
    return buffer.getNumChannels() >= 2 && layout.numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;
}

// A mono file in a two-channel buffer: both channels alike, as JUCE's reader fills them.
void copyMonoToSecondChannel (juce::AudioBuffer<float>& buffer, const WavPcmDecoding::Layout& layout, int numFrames)
{
    if (buffer.getNumChannels() >= 2 && layout.numChannels < 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, numFrames);
}
} // namespace

bool WavPcmDecoding::decode (juce::InputStream& stream, const Layout& layout, juce::AudioBuffer<float>& buffer,
                             int numFrames)
{
    const auto frameBytes = layout.numChannels * layout.bytesPerSample;
    const auto framesPerRead = juce::jmax (1, readBytes / frameBytes);
    std::vector<unsigned char> bytes ((std::size_t) framesPerRead * (std::size_t) frameBytes);
    auto* left = buffer.getWritePointer (0);
    auto* right = secondChannel (buffer, layout);

    if (! stream.setPosition (layout.dataStart))
        return false;

    for (int done = 0; done < numFrames;)
    {
        const auto count = juce::jmin (framesPerRead, numFrames - done);
        const auto wanted = count * frameBytes;

        if (stream.read (bytes.data(), wanted) != wanted)
            return false;

        convertFrames (bytes.data(), layout, left + done, right != nullptr ? right + done : nullptr, count);
        done += count;
    }

    copyMonoToSecondChannel (buffer, layout, numFrames);
    return true;
}

bool WavPcmDecoding::decodeMapped (const SampleFileInputStream& stream, const Layout& layout,
                                   juce::AudioBuffer<float>& buffer, int numFrames)
{
    const auto frameBytes = (juce::int64) layout.numChannels * layout.bytesPerSample;
    const auto mapping = stream.mapRange (layout.dataStart, numFrames * frameBytes);

    if (mapping.data() == nullptr)
        return false;

    convertFrames (mapping.data(), layout, buffer.getWritePointer (0), secondChannel (buffer, layout), numFrames);
    copyMonoToSecondChannel (buffer, layout, numFrames);
    return true;
}
} // namespace velmora::engine
