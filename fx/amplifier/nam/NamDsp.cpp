#include "fx/amplifier/nam/NamDsp.h"

#include <algorithm>

namespace nam
{
DSP::DSP (double expectedSampleRateToUse) noexcept : expectedSampleRate (expectedSampleRateToUse) {}

void DSP::Reset (double, int maxBufferSizeToUse)
{
    // The model runs at whatever rate the host runs; the rate it was trained at is only reported.
    maxBufferSize = std::max (1, maxBufferSizeToUse);
    prewarmInput.assign (static_cast<std::size_t> (maxBufferSize), 0.0f);
    prewarmOutput.assign (static_cast<std::size_t> (maxBufferSize), 0.0f);
    resetState (maxBufferSize);
}

void DSP::prewarm()
{
    if (maxBufferSize < 1)
        return;

    // Whole blocks of the block size, as a host would feed them: the count only matters for the LSTM,
    // whose state keeps converging, and this is the count trained-model references were made with.
    std::fill (prewarmInput.begin(), prewarmInput.end(), 0.0f);
    for (int done = 0, target = prewarmSamples(); done < target; done += maxBufferSize)
        processBlock (prewarmInput.data(), prewarmOutput.data(), maxBufferSize);
}

void DSP::process (float** input, float** output, int numFrames) noexcept
{
    if (maxBufferSize < 1 || input == nullptr || output == nullptr || input[0] == nullptr || output[0] == nullptr)
        return;

    for (int start = 0; start < numFrames; start += maxBufferSize)
    {
        const int n = std::min (maxBufferSize, numFrames - start);
        processBlock (input[0] + start, output[0] + start, n);
    }
}
} // namespace nam
