#include "fx/eq/EqFftAnalyzer.h"

#include <algorithm>

namespace morvik::dsp
{
namespace
{
int wrap (int index, int capacity) noexcept
{
    return ((index % capacity) + capacity) % capacity;
}
} // namespace

EqFftAnalyzer::EqFftAnalyzer (int fftOrder)
    : AnalyzerThread ("Morvik paired FFT"), fftSize (1 << fftOrder), fft (fftOrder),
      window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::blackmanHarris, true),
      beforeRing ((size_t) ringCapacity), afterRing ((size_t) ringCapacity), beforeFrame ((size_t) fftSize),
      afterFrame ((size_t) fftSize), work ((size_t) fftSize * 2), magnitudes ((size_t) fftSize),
      publishedFrame ((size_t) fftSize)
{
}

EqFftAnalyzer::~EqFftAnalyzer()
{
    stop();
}

void EqFftAnalyzer::pushSamples (const float* before, const float* after, int numSamples) noexcept
{
    if (! isEnabled() || numSamples <= 0)
        return;

    const auto length = std::min (numSamples, pushLimit);
    const auto skipped = numSamples - length; // only the newest samples are taken
    const auto write = writeIndex.load();
    auto free = wrap (readIndex.load() - write, ringCapacity);

    if (free == 0)
        free = ringCapacity;

    const auto count = std::min (length, free - 1);

    for (int i = 0; i < count; ++i)
    {
        const auto slot = (size_t) ((write + i) % ringCapacity);
        beforeRing[slot] = before[skipped + i];
        afterRing[slot] = after[skipped + i];
    }

    writeIndex.exchange ((write + count) % ringCapacity);

    if (ringCapacity - free + count >= hopGranularity)
        wakeAnalyser();
}

int EqFftAnalyzer::getPendingCount() const noexcept
{
    return wrap (writeIndex.load() - readIndex.load(), ringCapacity);
}

void EqFftAnalyzer::analyse (const std::vector<float>& frame, float* destination)
{
    std::fill (work.begin(), work.end(), 0.0f);
    std::copy (frame.begin(), frame.end(), work.begin());
    window.multiplyWithWindowingTable (work.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (work.data());
    std::copy_n (work.begin(), getNumBins(), destination);
}

void EqFftAnalyzer::publish()
{
    {
        const std::lock_guard lock (frameMutex);
        std::copy (magnitudes.begin(), magnitudes.end(), publishedFrame.begin());
    }

    callFrameCallback();
}

bool EqFftAnalyzer::analyseOnce()
{
    if (takeResetRequest())
    {
        readIndex.exchange (writeIndex.load());
        std::fill (beforeFrame.begin(), beforeFrame.end(), 0.0f);
        std::fill (afterFrame.begin(), afterFrame.end(), 0.0f);
        std::fill (magnitudes.begin(), magnitudes.end(), 0.0f);
        publish();
        return true;
    }

    const auto pending = getPendingCount();

    if (pending < hopGranularity)
        return false;

    const auto hop = pending / hopGranularity * hopGranularity;
    const auto take = std::min (hop, fftSize);
    auto read = (readIndex.load() + (hop - take)) % ringCapacity;

    for (auto* frame : { &beforeFrame, &afterFrame })
        std::move (frame->begin() + take, frame->end(), frame->begin());

    for (int i = 0; i < take; ++i)
    {
        const auto slot = (size_t) ((read + i) % ringCapacity);
        beforeFrame[(size_t) (fftSize - take + i)] = beforeRing[slot];
        afterFrame[(size_t) (fftSize - take + i)] = afterRing[slot];
    }

    read = (read + take) % ringCapacity;
    readIndex.exchange (read);

    analyse (beforeFrame, magnitudes.data());
    analyse (afterFrame, magnitudes.data() + getNumBins());
    publish();
    return true;
}

void EqFftAnalyzer::copyFrame (std::vector<float>& destination) const
{
    const std::lock_guard lock (frameMutex);
    destination.assign (publishedFrame.begin(), publishedFrame.end());
}
} // namespace morvik::dsp
