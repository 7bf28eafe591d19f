#include "engine/samples/SampleData.h"

#include "engine/samples/LinearReadPosition.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

SampleData::SampleData (juce::File fileToUse, juce::AudioBuffer<float> audio, double rate)
    : SampleData (std::move (fileToUse), SampleAudio{ std::move (audio), {} }, rate)
{
}

SampleData::SampleData (juce::File fileToUse, SampleAudio audio, double rate)
    : file (std::move (fileToUse)), memory (std::move (audio.memory)), buffer (std::move (audio.buffer)),
      sampleRate (storedSampleRate (rate)), lengthInFrames (buffer.getNumSamples()),
      numChannels (buffer.getNumChannels())
{
}

SampleData::SampleData (juce::File fileToUse, double rate, int numFrames, int channels)
    : file (std::move (fileToUse)), sampleRate (storedSampleRate (rate)), lengthInFrames (numFrames),
      numChannels (channels)
{
}

SampleData::~SampleData() = default;

void SampleData::adoptDecodedAudio (SampleAudio&& audio) noexcept
{
    jassert (audio.buffer.getNumSamples() == lengthInFrames && audio.buffer.getNumChannels() == numChannels);
    buffer = std::move (audio.buffer);
    memory = std::move (audio.memory);
}

float SampleData::getSampleValue (int channel, int frame) const noexcept
{
    if (frame < 0 || frame >= lengthInFrames || numChannels <= 0)
        return 0.0f;

    const auto clampedChannel = channel < 0 ? 0 : std::min (channel, numChannels - 1);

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
    return (std::uint64_t) buffer.getNumChannels() * (std::uint64_t) buffer.getNumSamples() * sizeof (float) +
           sizeof (SampleData);
}
} // namespace velmora::engine
