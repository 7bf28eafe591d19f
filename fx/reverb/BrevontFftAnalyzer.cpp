#include "fx/reverb/BrevontFftAnalyzer.h"

#include <algorithm>

namespace brevont::dsp
{
BrevontFftAnalyzer::BrevontFftAnalyzer (int fftOrder)
    : AnalyzerThread ("BrevontFftAnalyzer"), fftSize (1 << fftOrder), fft (fftOrder),
      window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true), ring ((size_t) ringSize),
      frame ((size_t) fftSize), work ((size_t) fftSize * 2)
{
}

BrevontFftAnalyzer::~BrevontFftAnalyzer()
{
    stop();
}

void BrevontFftAnalyzer::pushSample (float value) noexcept
{
    if (! isEnabled())
        return;

    const auto write = writeIndex.load();
    auto free = (readIndex.load() - write + ringSize) % ringSize;

    if (free == 0)
        free = ringSize;

    if (free < 2)
        return;

    ring[(size_t) write] = value;
    writeIndex.exchange ((write + 1) % ringSize);

    // free counted the slot just written and the one that always stays free.
    if (ringSize - free + 1 >= fftSize)
        wakeAnalyser();
}

int BrevontFftAnalyzer::getPendingCount() const noexcept
{
    return (writeIndex.load() - readIndex.load() + ringSize) % ringSize;
}

void BrevontFftAnalyzer::publish (const float* values, int numValues)
{
    mailbox.write (values, numValues);
    frameReady.store (true);

    callFrameCallback();
}

bool BrevontFftAnalyzer::analyseOnce()
{
    if (takeResetRequest())
    {
        readIndex.exchange (writeIndex.load());
        std::fill (frame.begin(), frame.end(), 0.0f);
        std::fill (work.begin(), work.end(), 0.0f);
        publish (work.data(), 0);
        return true;
    }

    const auto pending = getPendingCount();

    if (pending < fftSize)
        return false;

    // Only the newest complete frame is analysed.
    auto read = (readIndex.load() + (pending / fftSize - 1) * fftSize) % ringSize;

    for (int i = 0; i < fftSize; ++i)
        frame[(size_t) i] = ring[(size_t) ((read + i) % ringSize)];

    read = (read + fftSize) % ringSize;
    readIndex.exchange (read);

    std::fill (work.begin(), work.end(), 0.0f);
    std::copy (frame.begin(), frame.end(), work.begin());
    window.multiplyWithWindowingTable (work.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (work.data());
    publish (work.data(), std::min (BrevontFftFrameMailbox::frameLength, fftSize / 2));
    return true;
}
} // namespace brevont::dsp
