#include "engine/samples/SampleData.h"

#include "engine/samples/LinearReadPosition.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velmora::engine
{
namespace
{
double storedSampleRate (double sampleRate) noexcept
{
    // Written so that NaN, which is not greater than 0 either, also falls back.
    return sampleRate > 0.0 ? sampleRate : 44100.0;
}

// Goes through the virtual getSampleValue so that a paged kind relying on this keeps its own page handling.
template <size_t numFrames>
void readFrames (const SampleData& data, const std::array<int, numFrames>& frames, std::array<float, numFrames>& left,
                 std::array<float, numFrames>& right) noexcept
{
    for (size_t i = 0; i < numFrames; ++i)
    {
        left[i] = data.getSampleValue (0, frames[i]);
        right[i] = data.getNumChannels() >= 2 ? data.getSampleValue (1, frames[i]) : left[i];
    }
}

// A value is a whole number of 1/32768 when scaling it by 32768 (exact: a power of two) gives a float
// that converts to an int16 and back unchanged. -0 would come back as +0 and is kept apart by its
// bits; NaN and the infinities fail the comparison.
bool toWholeStepsPlain (const float* values, int count, std::int16_t* steps) noexcept
{
    auto fits = true;
    for (int i = 0; i < count; ++i)
    {
        const auto scaled = values[i] * 32768.0f;
        const auto inRange = scaled >= -32768.0f && scaled <= 32767.0f;
        const auto whole = static_cast<int> (inRange ? scaled : 0.0f);
        fits &= inRange && static_cast<float> (whole) == scaled && std::bit_cast<std::uint32_t> (values[i]) != 0x80000000u;
        steps[i] = static_cast<std::int16_t> (whole);
    }
    return fits;
}

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__ ((target ("avx2"))) bool toWholeStepsAvx2 (const float* values, int count, std::int16_t* steps,
                                                          int& done) noexcept
{
    const auto scale = _mm256_set1_ps (32768.0f);
    const auto minusZero = _mm256_set1_epi32 ((int) 0x80000000u);
    auto bad = _mm256_setzero_si256();
    auto i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const auto a = _mm256_loadu_ps (values + i), b = _mm256_loadu_ps (values + i + 8);
        const auto sa = _mm256_mul_ps (a, scale), sb = _mm256_mul_ps (b, scale);
        // Out of int range the conversion gives INT_MIN, which then differs from the scaled value;
        // out of int16 range the saturating pack changes the value, which the unpacked copy shows.
        const auto ia = _mm256_cvttps_epi32 (sa), ib = _mm256_cvttps_epi32 (sb);
        const auto packed = _mm256_permute4x64_epi64 (_mm256_packs_epi32 (ia, ib), _MM_SHUFFLE (3, 1, 2, 0));
        const auto backA = _mm256_cvtepi16_epi32 (_mm256_castsi256_si128 (packed));
        const auto backB = _mm256_cvtepi16_epi32 (_mm256_extracti128_si256 (packed, 1));
        const auto wrongA = _mm256_or_si256 (
            _mm256_castps_si256 (_mm256_cmp_ps (_mm256_cvtepi32_ps (backA), sa, _CMP_NEQ_UQ)),
            _mm256_cmpeq_epi32 (_mm256_castps_si256 (a), minusZero));
        const auto wrongB = _mm256_or_si256 (
            _mm256_castps_si256 (_mm256_cmp_ps (_mm256_cvtepi32_ps (backB), sb, _CMP_NEQ_UQ)),
            _mm256_cmpeq_epi32 (_mm256_castps_si256 (b), minusZero));
        bad = _mm256_or_si256 (bad, _mm256_or_si256 (wrongA, wrongB));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (steps + i), packed);
    }
    done = i;
    return _mm256_testz_si256 (bad, bad) != 0;
}
#endif

bool toWholeSteps (const float* values, int count, std::int16_t* steps) noexcept
{
    auto done = 0;
#if defined(__GNUC__) && defined(__x86_64__)
    if (__builtin_cpu_supports ("avx2") && ! toWholeStepsAvx2 (values, count, steps, done))
        return false;
#endif
    return toWholeStepsPlain (values + done, count - done, steps + done);
}
} // namespace

SampleAudio SampleAudio::allocate (int numChannels, int numFrames) noexcept
{
    if (numChannels < 1 || numFrames < 1)
        return {};

    const auto frames = (std::size_t) numFrames;
    auto memory = SampleMemoryRecycler::shared().acquire ((std::size_t) numChannels * frames * sizeof (float));
    if (! memory)
        return {};

    // At most two channels: the pointers fit in the buffer's own room for them, so nothing is allocated.
    jassert (numChannels <= 2);
    float* channels[2] = { static_cast<float*> (memory.data()), static_cast<float*> (memory.data()) + frames };
    SampleAudio audio;
    audio.buffer.setDataToReferTo (channels, std::min (numChannels, 2), numFrames);
    audio.memory = std::move (memory);
    return audio;
}

bool SampleAudio::compactWhereExact() noexcept
{
    const auto channels = buffer.getNumChannels();
    const auto frames = buffer.getNumSamples();
    if (compactChannels > 0 || channels < 1 || channels > 2 || frames < 1)
        return false;

    auto block = SampleMemoryRecycler::shared().acquire ((std::size_t) channels * (std::size_t) frames * sizeof (std::int16_t));
    if (! block)
        return false;

    // Written as it is checked, in one pass: audio that is not all whole steps gives its block back.
    auto* values = static_cast<std::int16_t*> (block.data());
    for (int c = 0; c < channels; ++c)
        if (! toWholeSteps (buffer.getReadPointer (c), frames, values + (std::size_t) c * (std::size_t) frames))
            return false;

    compact = std::move (block);
    compactChannels = channels;
    compactFrames = frames;
    buffer = {};
    memory.reset();
    return true;
}

SampleData::SampleData (juce::File fileToUse, juce::AudioBuffer<float> audio, double rate)
    : SampleData (std::move (fileToUse), SampleAudio{ std::move (audio), {} }, rate)
{
}

SampleData::SampleData (juce::File fileToUse, SampleAudio audio, double rate)
    : file (std::move (fileToUse)), sampleRate (storedSampleRate (rate)), lengthInFrames (audio.getNumFrames()),
      numChannels (audio.getNumChannels())
{
    takeAudio (std::move (audio));
}

SampleData::SampleData (juce::File fileToUse, double rate, int numFrames, int channels)
    : file (std::move (fileToUse)), sampleRate (storedSampleRate (rate)), lengthInFrames (numFrames),
      numChannels (channels)
{
}

SampleData::~SampleData() = default;

void SampleData::adoptDecodedAudio (SampleAudio&& audio) noexcept
{
    jassert (audio.getNumFrames() == lengthInFrames && audio.getNumChannels() == numChannels);
    takeAudio (std::move (audio));
}

void SampleData::takeAudio (SampleAudio&& audio) noexcept
{
    if (audio.compactChannels > 0)
    {
        compactMemory = std::move (audio.compact);
        const auto* values = static_cast<const std::int16_t*> (compactMemory.data());
        compactChannels.left = values;
        compactChannels.right = audio.compactChannels >= 2 ? values + audio.compactFrames : values;
        return;
    }

    buffer = std::move (audio.buffer);
    memory = std::move (audio.memory);
}

float SampleData::getSampleValue (int channel, int frame) const noexcept
{
    if (frame < 0 || frame >= lengthInFrames || numChannels <= 0)
        return 0.0f;

    const auto clampedChannel = channel < 0 ? 0 : std::min (channel, numChannels - 1);

    if (compactChannels)
        return (float) (clampedChannel == 0 ? compactChannels.left : compactChannels.right)[frame] *
               CompactChannels::compactUnit;

    if (clampedChannel >= buffer.getNumChannels() || frame >= buffer.getNumSamples())
        return 0.0f;

    return buffer.getReadPointer (clampedChannel)[frame];
}

SampleFrames2 SampleData::readSampleFrames2 (std::array<int, 2> frames) const noexcept
{
    SampleFrames2 result;
    readFrames (*this, frames, result.left, result.right);
    return result;
}

SampleFrames4 SampleData::readSampleFrames4 (std::array<int, 4> frames) const noexcept
{
    SampleFrames4 result;
    readFrames (*this, frames, result.left, result.right);
    return result;
}

SampleReadSpan SampleData::acquireReadSpan (int frame) const noexcept
{
    // As an unsigned number a negative frame is far above any buffer length, so one test covers both ends.
    if ((unsigned int) frame >= (unsigned int) buffer.getNumSamples() || buffer.getNumChannels() < 1)
        return {};

    SampleReadSpan span;
    span.left = buffer.getReadPointer (0);
    span.right = buffer.getNumChannels() >= 2 ? buffer.getReadPointer (1) : span.left;
    span.startFrame = 0;
    span.endFrame = buffer.getNumSamples();
    return span;
}

float SampleData::readLinearValue (int channel, double position, int endFrame, bool loopEnabled, int loopStart,
                                   int loopEnd) const noexcept
{
    if (endFrame <= 0 || numChannels <= 0)
        return 0.0f;

    const auto neighbours = findLinearNeighbours (position, endFrame, loopEnabled, loopStart, loopEnd);
    if (! neighbours)
        return 0.0f;

    const auto s0 = getSampleValue (channel, neighbours->a);
    const auto s1 = getSampleValue (channel, neighbours->b);
    return s0 + (s1 - s0) * neighbours->frac;
}

void SampleData::primeReadPosition (int) const noexcept {}

bool SampleData::isFullyPreloaded() const noexcept
{
    return true;
}

std::uint64_t SampleData::getRetainedMemoryBytes() const noexcept
{
    if (compactChannels)
        return (std::uint64_t) numChannels * (std::uint64_t) lengthInFrames * sizeof (std::int16_t) + sizeof (SampleData);

    return (std::uint64_t) buffer.getNumChannels() * (std::uint64_t) buffer.getNumSamples() * sizeof (float) +
           sizeof (SampleData);
}
std::optional<SampleFileLoop> SampleData::getStoredLoop (const juce::AudioFormatManager& formats,
                                                         const juce::File& sampleFile) const
{
    std::call_once (storedLoopRead, [&] { storedLoop = SampleFileLoop::read (formats, sampleFile); });
    return storedLoop;
}
} // namespace velmora::engine
